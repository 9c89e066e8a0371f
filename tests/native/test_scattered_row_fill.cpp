// The grouped row fill of the distinct-edge batches against pushing every entry at once, and the
// batches that take it (pairs jumping about a large table: random graphs) against the index batch
// pair by pair: rows in slot order, edge store order, orientations, revision, records, lookups.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/bucketed_row_fill.hpp"
#include "classes/detail/staged_pair_walk.hpp"
#include "classes/graph_store_distinct_edges.hpp"
#include "graph_store_test_util.hpp"

namespace {

using namespace graph_store_test;
using qvx_classes::Row;
using qvx_classes::SlotPair;
using IndexPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

std::vector<std::vector<std::uint32_t>> slot_rows(const Graph& g) {
  std::vector<std::vector<std::uint32_t>> out;
  for (const Row& r : g.adj_indices()) out.emplace_back(r.begin(), r.end());
  return out;
}

// Rows preloaded with a few entries (some past their inline room), then entries for random rows in
// a seeded order: every row ends as the direct pushes leave it, over many flushes and over one.
TEST(ScatteredRowFill, GroupedFillKeepsEachRowsArrivalOrder) {
  struct Case {
    std::size_t rows, entries, expected;
  };
  const std::vector<Case> cases = {{1, 10, 10}, {70, 3000, 3000}, {5000, 40000, 37}, {100000, 300000, 300000},
                                   {100000, 300000, 1000}, {40000, 2500000, 2500000}};
  for (std::uint32_t seed = 0; seed < cases.size() * 3; ++seed) {
    const Case c = cases[seed % cases.size()];
    std::mt19937 rng(seed);
    std::vector<Row> direct(c.rows), grouped(c.rows);
    for (std::size_t r = 0; r < c.rows; ++r)
      for (std::uint32_t k = rng() % 7; k > 0; --k) {
        const std::uint32_t v = rng();
        direct[r].push_back(v);
        grouped[r].push_back(v);
      }
    // A skewed pick (a third to the first rows) so that some ranges get far more than others.
    qvx_classes::detail::BucketedRowFill fill(grouped, c.expected);
    for (std::size_t i = 0; i < c.entries; ++i) {
      const std::uint32_t r = static_cast<std::uint32_t>(rng() % 3 == 0 ? rng() % std::min<std::size_t>(c.rows, 50) : rng() % c.rows);
      const std::uint32_t v = static_cast<std::uint32_t>(i);
      direct[r].push_back(v);
      fill.add(r, v);
    }
    fill.finish();
    for (std::size_t r = 0; r < c.rows; ++r)
      ASSERT_TRUE(std::equal(direct[r].begin(), direct[r].end(), grouped[r].begin(), grouped[r].end()))
          << "seed " << seed << " row " << r;
  }
}

TEST(ScatteredRowFill, LocalityTellsRandomPairsFromWalks) {
  std::mt19937 rng(3);
  auto scattered = [](const IndexPairs& pairs) {
    qvx_classes::detail::PairLocality loc;
    for (const auto& [a, b] : pairs) loc.see(a, b);
    return loc.scattered();
  };
  const std::uint64_t n = 100000;
  IndexPairs path, grid, tree, random, star;
  for (std::uint64_t i = 0; i + 1 < n; ++i) path.emplace_back(i, i + 1);
  for (std::uint64_t i = 0; i + 300 < n; ++i) {
    grid.emplace_back(i, i + 1);
    grid.emplace_back(i, i + 300);
  }
  for (std::uint64_t c = 1; c < n; ++c) tree.emplace_back((c - 1) / 3, c);
  for (std::uint64_t c = 1; c < n; ++c) star.emplace_back(0, c);
  for (std::uint64_t i = 0; i < n; ++i) random.emplace_back(rng() % n, rng() % n);
  EXPECT_FALSE(scattered(path));
  EXPECT_FALSE(scattered(grid));
  EXPECT_FALSE(scattered(tree));
  EXPECT_FALSE(scattered(star));
  EXPECT_TRUE(scattered(random));
}

// Distinct pairs over n nodes: random ones (self-loops among them), or a walk interleaved with
// random ones, or one endpoint counting up (the gap pass of G(n, p), the attachment of a growing
// graph).
IndexPairs scattered_pairs(std::mt19937& rng, std::uint64_t n, std::size_t m, int shape) {
  IndexPairs out;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  auto offer = [&](std::uint64_t a, std::uint64_t b) {
    if (out.size() < m && seen.insert({std::min(a, b), std::max(a, b)}).second) out.emplace_back(a, b);
  };
  for (std::size_t i = 0; out.size() < m && i < 8 * m; ++i) {
    const std::uint64_t a = rng() % n;
    if (shape == 0) offer(a, rng() % 11 == 0 ? a : rng() % n);
    if (shape == 1) i % 2 ? offer(i / 2 % n, (i / 2 + 1) % n) : offer(a, rng() % n);
    if (shape == 2) {
      const std::uint64_t v = 1 + (i * n) / (8 * m);
      offer(v, rng() % v);
    }
  }
  return out;
}

// Lowers the size from which the batches group their row fill, for the test's lifetime.
struct GroupedFillFrom {
  std::size_t saved = qvx_classes::detail::grouped_fill_min_bytes;
  explicit GroupedFillFrom(std::size_t bytes) { qvx_classes::detail::grouped_fill_min_bytes = bytes; }
  ~GroupedFillFrom() { qvx_classes::detail::grouped_fill_min_bytes = saved; }
};

// Lowers the size from which the batches hold pairs back for their hints, for the test's lifetime.
struct StagedFillFrom {
  std::size_t saved = qvx_classes::detail::staged_fill_min_bytes;
  explicit StagedFillFrom(std::size_t bytes) { qvx_classes::detail::staged_fill_min_bytes = bytes; }
  ~StagedFillFrom() { qvx_classes::detail::staged_fill_min_bytes = saved; }
};

// The held-back walk hands every pair to place in arrival order, each hinted twice before, for
// walks shorter than, as long as and longer than what it holds back.
TEST(ScatteredRowFill, StagedWalkPlacesEveryPairInOrderAfterItsHints) {
  for (const std::size_t count : {0, 1, 15, 16, 17, 31, 32, 33, 64, 1000}) {
    IndexPairs pairs;
    for (std::size_t i = 0; i < count; ++i) pairs.emplace_back(i, 3 * i + 1);
    std::vector<std::tuple<char, std::uint64_t, std::uint64_t>> events;
    qvx_classes::detail::staged_pair_walk(
        [&](auto&& emit) {
          for (const auto& [a, b] : pairs) emit(a, b);
        },
        [&](std::uint64_t a, std::uint64_t b) { events.emplace_back('f', a, b); },
        [&](std::uint64_t a, std::uint64_t b) { events.emplace_back('n', a, b); },
        [&](std::uint64_t a, std::uint64_t b) { events.emplace_back('p', a, b); });
    std::vector<std::uint64_t> placed, far;
    std::vector<std::size_t> far_at(count), near_at(count, events.size()), placed_at(count);
    for (std::size_t e = 0; e < events.size(); ++e) {
      const auto [kind, i, partner] = events[e];
      ASSERT_EQ(partner, 3 * i + 1) << count;
      if (kind == 'f') far.push_back(i), far_at[i] = e;
      if (kind == 'n') near_at[i] = e;
      if (kind == 'p') placed.push_back(i), placed_at[i] = e;
    }
    std::vector<std::uint64_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    ASSERT_EQ(placed, order) << count;
    ASSERT_EQ(far, order) << count;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_LT(far_at[i], placed_at[i]) << count << " " << i;
      // Every pair but the last ones (the walk ends before their second hint) is hinted in between.
      if (i + 16 < count) {
        EXPECT_TRUE(far_at[i] < near_at[i] && near_at[i] < placed_at[i]) << count << " " << i;
      }
    }
  }
}

TEST(ScatteredRowFill, ScatteredDistinctEdgesMatchTheIndexBatch) {
  for (const bool grouped : {true, false}) {
    // The grouped fill from any size, or (never grouped) the held-back walk from any size.
    const GroupedFillFrom lowered(grouped ? 0 : ~std::size_t{0});
    const StagedFillFrom staged(grouped ? qvx_classes::detail::staged_fill_min_bytes : 0);
    struct Case {
      std::uint64_t n;
      std::size_t m;
      std::size_t before;  // edges placed first by the index batch
    };
    const std::vector<Case> cases = {{40000, 40000, 0}, {70000, 300000, 0}, {33000, 600000, 0},
                                     {50000, 90000, 5000}, {40000, 40000, 40}};
    // The held-back walk over the first ten seeds: every case, shape and name kind still met.
    for (std::uint32_t seed = 1; seed <= (grouped ? 15u : 10u); ++seed) {
      const Case c = cases[seed % cases.size()];
      const int shape = static_cast<int>(seed % 3);
      const bool named = seed % 4 == 0, holes = seed % 5 == 2, each = seed % 2 == 1;
      const std::string what = std::string(grouped ? "grouped" : "staged") + " seed " + std::to_string(seed);
      std::mt19937 rng(seed);
      Graph distinct(CompatibilityMode::strict), batch(CompatibilityMode::strict);
      for (Graph* g : {&distinct, &batch}) {
        std::mt19937 start(seed);
        const std::uint64_t total = c.n + (holes ? 2 : 0);
        if (named) {
          Names names;
          for (std::uint64_t i = 0; i < total; ++i) names.push_back(i % 2 ? std::to_string(i * 3) : "w" + std::to_string(i));
          std::shuffle(names.begin(), names.end(), start);
          g->extend_nodes_unrecorded(std::move(names));
        } else {
          g->extend_nodes_unrecorded(total);
        }
        if (holes) {
          g->remove_node(std::string(node_names(*g)[3]));
          g->remove_node(std::string(node_names(*g)[total / 3]));
        }
      }
      IndexPairs pairs = scattered_pairs(rng, c.n, c.m + c.before, shape);
      const IndexPairs first(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(std::min(c.before, pairs.size())));
      pairs.erase(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(first.size()));
      if (!first.empty()) {
        distinct.extend_index_edges_unrecorded(first);
        batch.extend_index_edges_unrecorded(first);
      }
      distinct.extend_distinct_index_edges(
          pairs.size(),
          [&](auto&& emit) {
            for (const auto& [a, b] : pairs) emit(a, b);
          },
          each);
      if (each)
        batch.extend_index_edges_each_recorded(pairs);
      else
        batch.extend_index_edges_unrecorded(pairs);
      ASSERT_EQ(slot_rows(distinct), slot_rows(batch)) << what;
      ASSERT_EQ(store_order(distinct), store_order(batch)) << what;
      ASSERT_EQ(distinct.edge_order(), batch.edge_order()) << what;
      EXPECT_EQ(node_names(distinct), node_names(batch)) << what;
      EXPECT_EQ(distinct.revision(), batch.revision()) << what;
      const auto ra = distinct.runtime_policy().decision_log().records(), rb = batch.runtime_policy().decision_log().records();
      ASSERT_EQ(ra.size(), rb.size()) << what;
      EXPECT_EQ(ra.back().operation.view(), rb.back().operation.view()) << what;
      EXPECT_EQ(ra.back().rationale.view(), rb.back().rationale.view()) << what;
      EXPECT_EQ(distinct.runtime_policy().decision_log().retired_records(),
                batch.runtime_policy().decision_log().retired_records())
          << what;
      EXPECT_EQ(distinct.dense_degrees(), batch.dense_degrees()) << what;
      for (std::size_t p = 0; p < batch.edge_count(); p += 7) {
        const SlotPair k = batch.edge_store().key_at_position(p);
        ASSERT_EQ(distinct.edge_position_slots(k.second, k.first), p) << what;
      }
    }
    }
  }

  // The orientation of a new edge between integer nodes compares their decimal texts by value:
  // random slot pairs of every digit count (and the same value scaled by powers of ten) against the
  // texts themselves.
  TEST(ScatteredRowFill, IdentitySlotsSortAsTheirTexts) {
    Graph g(CompatibilityMode::strict);
    const std::uint64_t n = 2000001;
    g.extend_nodes_unrecorded(n);
    std::mt19937_64 rng(11);
    for (int i = 0; i < 200000; ++i) {
      const std::uint64_t s = rng() % (std::uint64_t{1} << (rng() % 22));
      std::uint64_t t = rng() % (std::uint64_t{1} << (rng() % 22));
      if (i % 4 == 0) t = s * (i % 8 == 0 ? 10 : 100) + rng() % 3;
      if (s >= n || t >= n) continue;
      ASSERT_EQ(g.node_table().slot_name_sorts_at_or_before(s, t), std::to_string(s) <= std::to_string(t)) << s << " " << t;
  }
}

}  // namespace
