// The minimum cycle basis core against its former form, cycle for cycle and in order, on a seeded
// table of graphs of every shape its shortcuts treat apart: single cycles, cacti (cycles joined at
// cut nodes, with pendant trees), grids, random sparse graphs, self-loops, several components;
// unit, integer, zero and fractional weights; with and without a chord order. Random sparse graphs
// of a thousand nodes, whose bases hold long and short cycles in one large block, check the start
// searches and their bounds where many nodes tie for the start.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/cycles/cycles.hpp"
#include "reference_minimum_cycle_basis.hpp"

namespace {

using qvx::algo::WeightedDenseEdge;
using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

struct Case {
  std::string label;
  std::uint64_t n;
  Pairs edges;
};

void add_cycle(Pairs& es, std::uint64_t& next, std::uint64_t len, std::uint64_t attach) {
  // A cycle of `len` nodes through `attach` (a node already there), the others new.
  std::uint64_t prev = attach;
  for (std::uint64_t i = 1; i < len; ++i) {
    es.emplace_back(prev, next);
    prev = next++;
  }
  es.emplace_back(prev, attach);
}

std::vector<Case> shapes(std::mt19937_64& rng) {
  std::vector<Case> out;
  for (std::uint64_t len : {1, 2, 3, 4, 5, 9, 30}) {
    Pairs es;
    std::uint64_t next = 1;
    if (len == 1) es.emplace_back(0, 0);
    else if (len == 2) es.emplace_back(0, 1), next = 2;
    else add_cycle(es, next, len, 0);
    out.push_back({"cycle " + std::to_string(len), next, es});
  }
  for (int c = 0; c < 60; ++c) {
    // A cactus with pendant trees and the odd self-loop, nodes shuffled.
    Pairs es;
    std::uint64_t next = 1;
    const int parts = 1 + static_cast<int>(rng() % 6);
    for (int p = 0; p < parts; ++p) {
      const std::uint64_t at = rng() % next;
      const std::uint64_t kind = rng() % 5;
      if (kind == 0) es.emplace_back(at, next++);           // a pendant edge
      else if (kind == 1) es.emplace_back(at, at);          // a self-loop
      else add_cycle(es, next, 3 + rng() % 6, at);          // a cycle hung at `at`
    }
    if (c % 3 == 0) {  // a chord makes one block of two cycles
      const std::uint64_t a = rng() % next, b = rng() % next;
      if (a != b) es.emplace_back(a, b);
    }
    std::vector<std::uint64_t> perm(next);
    std::iota(perm.begin(), perm.end(), 0);
    std::shuffle(perm.begin(), perm.end(), rng);
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    Pairs kept;
    for (auto [a, b] : es) {
      a = perm[a], b = perm[b];
      if (seen.insert({std::min(a, b), std::max(a, b)}).second) kept.emplace_back(a, b);
    }
    out.push_back({"cactus " + std::to_string(c), next + rng() % 3, kept});
  }
  for (std::uint64_t side : {2, 3, 4, 6, 10}) {
    Pairs es;
    for (std::uint64_t r = 0; r < side; ++r)
      for (std::uint64_t c = 0; c < side; ++c) {
        if (c + 1 < side) es.emplace_back(r * side + c, r * side + c + 1);
        if (r + 1 < side) es.emplace_back(r * side + c, (r + 1) * side + c);
      }
    out.push_back({"grid " + std::to_string(side), side * side, es});
  }
  for (int c = 0; c < 75; ++c) {
    // Small dense ones, and sparse ones of up to 60 nodes with long cycles and few chords.
    const std::uint64_t n = c < 60 ? 2 + rng() % 14 : 30 + rng() % 31;
    const std::uint64_t m = c < 60 ? rng() % (2 * n) : n + rng() % (n / 4);
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    Pairs es;
    for (std::uint64_t i = 0; i < m; ++i) {
      const std::uint64_t a = rng() % n, b = rng() % n;
      if (seen.insert({std::min(a, b), std::max(a, b)}).second) es.emplace_back(a, b);
    }
    out.push_back({"random " + std::to_string(c), n, es});
  }
  return out;
}

std::vector<WeightedDenseEdge> weighted(const Pairs& es, int scheme, std::mt19937_64& rng) {
  std::vector<WeightedDenseEdge> out;
  for (const auto& [a, b] : es) {
    double w = 1.0;
    if (scheme == 1) w = static_cast<double>(1 + rng() % 3);
    if (scheme == 2) w = static_cast<double>(rng() % 3);  // zeros among them
    if (scheme == 3) w = 0.1 * static_cast<double>(1 + rng() % 9);
    out.push_back({a, b, w});
  }
  return out;
}

TEST(MinimumCycleBasisCore, AgreesWithTheFormerCoreOnASeededTable) {
  std::mt19937_64 rng(20261217);
  int compared = 0, with_cycles = 0;
  for (const Case& c : shapes(rng))
    for (int scheme = 0; scheme < 4; ++scheme)
      for (int order = 0; order < 2; ++order) {
        const auto es = weighted(c.edges, scheme, rng);
        std::optional<std::vector<std::uint64_t>> chords;
        if (order == 1) {
          chords.emplace(es.size());
          std::iota(chords->begin(), chords->end(), 0);
          std::shuffle(chords->begin(), chords->end(), rng);
        }
        const auto got = qvx::algo::minimum_cycle_basis_core(c.n, es, chords).value;
        const auto want = mcb_reference::reference_minimum_cycle_basis_core(c.n, es, chords).value;
        EXPECT_EQ(got, want) << c.label << " weights " << scheme << " order " << order;
        ++compared;
        with_cycles += !want.empty();
      }
  EXPECT_GT(compared, 900);
  EXPECT_GT(with_cycles, 700);
}

// A random tree with a tenth as many chords again (m = 1.1 n) and a pendant path, the edges in a
// random order; node labels in growth order or shuffled, so the least node of a cycle is sometimes
// its oldest and sometimes any.
Case random_sparse(std::uint64_t n, bool shuffled, std::mt19937_64& rng) {
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  Pairs es;
  auto add = [&](std::uint64_t a, std::uint64_t b) {
    if (a != b && seen.insert({std::min(a, b), std::max(a, b)}).second) es.emplace_back(a, b);
  };
  for (std::uint64_t v = 1; v < n; ++v) add(rng() % v, v);
  while (es.size() < n - 1 + n / 10) add(rng() % n, rng() % n);
  for (std::uint64_t v = n; v < n + 20; ++v) add(v - 1, v);
  std::vector<std::uint64_t> perm(n + 20);
  std::iota(perm.begin(), perm.end(), 0);
  if (shuffled) std::shuffle(perm.begin(), perm.end(), rng);
  for (auto& [a, b] : es) a = perm[a], b = perm[b];
  std::shuffle(es.begin(), es.end(), rng);
  return {"sparse " + std::to_string(n) + (shuffled ? " shuffled" : ""), n + 20, es};
}

TEST(MinimumCycleBasisCore, AgreesWithTheFormerCoreOnLargeSparseGraphs) {
  struct Row {
    std::uint64_t n;
    bool shuffled;
    int scheme;
  };
  const Row rows[] = {{300, false, 0}, {300, false, 1}, {300, true, 0},   {300, true, 1},
                      {300, false, 2}, {300, true, 3},  {1000, false, 0}, {1000, true, 1}};
  std::mt19937_64 rng(1321);
  for (const auto [n, shuffled, scheme] : rows) {
    const Case c = random_sparse(n, shuffled, rng);
    const auto es = weighted(c.edges, scheme, rng);
    std::optional<std::vector<std::uint64_t>> chords;
    if (shuffled) {
      chords.emplace(es.size());
      std::iota(chords->begin(), chords->end(), 0);
      std::shuffle(chords->begin(), chords->end(), rng);
    }
    const auto got = qvx::algo::minimum_cycle_basis_core(c.n, es, chords).value;
    const auto want = mcb_reference::reference_minimum_cycle_basis_core(c.n, es, chords).value;
    EXPECT_EQ(got.size(), n / 10) << c.label << " weights " << scheme;
    EXPECT_EQ(got, want) << c.label << " weights " << scheme;
  }
}

// Two triangles on the chord {1, 2} (served first by the chord order), one through 0 and one
// through 3, whose weights differ by `delta`: a later start counts as lighter only by more than the
// tolerance, so the lighter triangle through 3 comes first for 1e-9 and the one through 0 for 1e-13.
TEST(MinimumCycleBasisCore, ALaterStartWinsOnlyByMoreThanTheTolerance) {
  for (const double delta : {1e-9, 1e-13}) {
    const std::vector<WeightedDenseEdge> es = {
        {0, 1, 0.5}, {0, 2, 0.5}, {1, 2, 0.5}, {1, 3, 0.5}, {2, 3, 0.5 - delta}, {3, 4, 0.5}};
    const std::vector<std::uint64_t> chords = {4, 2};
    const auto got = qvx::algo::minimum_cycle_basis_core(5, es, chords).value;
    EXPECT_EQ(got, mcb_reference::reference_minimum_cycle_basis_core(5, es, chords).value) << delta;
    ASSERT_FALSE(got.empty());
    const bool through_3 = std::find(got.front().begin(), got.front().end(), 3) != got.front().end();
    EXPECT_EQ(through_3, delta > 1e-12) << delta;
  }
}

}  // namespace
