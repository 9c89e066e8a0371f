// Edmonds branchings, Chu-Liu-Edmonds arborescences, their enumeration and the branching plan,
// against brute force over every edge subset of small random graphs.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/trees/branchings.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/attr_value.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;

struct WEdge {
  int u, v, w;
};

// Whether the edges of `mask` form a branching (at most one in-edge per node, no cycle), and
// whether it spans (n - 1 edges).
bool is_branching(int n, const std::vector<WEdge>& edges, std::uint32_t mask) {
  std::vector<int> parent(n, -1);
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (mask >> i & 1) {
      if (edges[i].u == edges[i].v || parent[edges[i].v] != -1) return false;
      parent[edges[i].v] = edges[i].u;
    }
  for (int x = 0; x < n; ++x) {
    int y = x;
    for (int step = 0; step <= n && y != -1; ++step) y = parent[y];
    if (y != -1) return false;
  }
  return true;
}

long total(const std::vector<WEdge>& edges, std::uint32_t mask) {
  long t = 0;
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (mask >> i & 1) t += edges[i].w;
  return t;
}

std::vector<WEdge> random_edges(std::mt19937& rng, int n, int m, bool loops) {
  std::vector<WEdge> out;
  std::set<std::pair<int, int>> seen;
  std::uniform_int_distribution<int> node(0, n - 1), weight(-3, 6);
  while (static_cast<int>(out.size()) < m) {
    const int u = node(rng), v = node(rng);
    if ((u == v && !loops) || !seen.insert({u, v}).second) continue;
    out.push_back({u, v, weight(rng)});
  }
  return out;
}

std::vector<BranchingEdge> records(const std::vector<WEdge>& edges) {
  std::vector<BranchingEdge> out;
  for (std::size_t i = 0; i < edges.size(); ++i)
    out.push_back({std::to_string(edges[i].u), std::to_string(edges[i].v), 100 + i, double(edges[i].w)});
  return out;
}

std::vector<std::string> names(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(std::to_string(i));
  return out;
}

TEST(EdmondsBranching, MaximumWeightAgainstBruteForce) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + round % 5;
    const int m = std::min(n * n, 1 + static_cast<int>(rng() % 10));
    const auto edges = random_edges(rng, n, m, true);
    const auto keys = edmonds_branching_keys(names(n), records(edges));
    std::uint32_t mask = 0;
    for (std::uint64_t k : keys) mask |= 1u << (k - 100);
    ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    ASSERT_TRUE(is_branching(n, edges, mask)) << "round " << round;
    long best = 0;
    for (std::uint32_t s = 0; s < (1u << m); ++s)
      if (is_branching(n, edges, s)) best = std::max(best, total(edges, s));
    EXPECT_EQ(total(edges, mask), best) << "round " << round;
  }
}

TEST(EdmondsBranching, SmallCases) {
  // b->a outweighs a->b: only it is kept.
  EXPECT_EQ(edmonds_branching_keys({"a", "b"}, {{"a", "b", 0, 2.0}, {"b", "a", 1, 3.0}}),
            (std::vector<std::uint64_t>{1}));
  EXPECT_TRUE(edmonds_branching_keys({}, {{"a", "b", 0, 2.0}}).empty());
  // An Included edge wins over a heavier open one; an Excluded one is never taken.
  EXPECT_EQ(edmonds_branching_keys({"a", "b", "c"}, {{"a", "c", 0, 1.0, PartitionStatus::Included},
                                                     {"b", "c", 1, 9.0},
                                                     {"a", "b", 2, 5.0, PartitionStatus::Excluded}}),
            (std::vector<std::uint64_t>{0}));
  // An endpoint missing from the names joins after them; a repeated name counts once. b takes z->b
  // (met before the equal y->b), z->b and b->z close a circuit, and y->b enters it at b, replacing
  // z->b on unwinding.
  EXPECT_EQ(edmonds_branching_keys({"b", "b"}, {{"z", "b", 3, 1.0}, {"y", "b", 4, 1.0}, {"b", "z", 9, 1.0}}),
            (std::vector<std::uint64_t>{4, 9}));
  // Merged nodes never meet an input name, whatever it is.
  EXPECT_EQ(edmonds_branching_keys({"edmonds new node base name 0", "x"},
                                   {{"x", "edmonds new node base name 0", 5, 2.0},
                                    {"edmonds new node base name 0", "x", 6, 3.0},
                                    {"x", "x", 7, 9.0}}),
            (std::vector<std::uint64_t>{6}));
}

qvx_classes::DiGraph store(int n, const std::vector<WEdge>& edges) {
  qvx_classes::DiGraph g(CompatibilityMode::strict);
  for (int i = 0; i < n; ++i) g.add_node(std::to_string(i), {});
  for (const auto& e : edges) {
    AttrMap m;
    m.insert("weight", CgseValue::from_int(e.w));
    g.add_edge(std::to_string(e.u), std::to_string(e.v), std::move(m));
  }
  return g;
}

// Every spanning arborescence as its mask, by brute force.
std::vector<std::uint32_t> all_arborescences(int n, const std::vector<WEdge>& edges) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t s = 0; s < (1u << edges.size()); ++s)
    if (std::popcount(s) == n - 1 && is_branching(n, edges, s)) out.push_back(s);
  return out;
}

TEST(SpanningArborescence, OptimumAgainstBruteForce) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + round % 4;
    const int m = std::min(n * (n - 1), 1 + static_cast<int>(rng() % 10));
    const auto edges = random_edges(rng, n, m, false);
    const auto g = store(n, edges);
    const auto all = all_arborescences(n, edges);
    for (bool minimum : {true, false}) {
      const auto r = spanning_arborescence_kernel(g, "weight", {}, minimum);
      ASSERT_EQ(r.has_value(), !all.empty()) << "round " << round;
      if (!r) continue;
      long want = minimum ? std::numeric_limits<long>::max() : std::numeric_limits<long>::min();
      for (std::uint32_t s : all) want = minimum ? std::min(want, total(edges, s)) : std::max(want, total(edges, s));
      EXPECT_EQ(r->value.total, double(want)) << "round " << round;
      EXPECT_EQ(r->value.edges.size(), std::size_t(n - 1));
    }
  }
}

TEST(SpanningArborescence, PartitionAndTheMendedTransform) {
  // Nodes r, a, c, b: the branching {b->c, c->a} must not beat the only arborescence.
  qvx_classes::DiGraph g(CompatibilityMode::strict);
  for (const char* x : {"r", "a", "c", "b"}) g.add_node(x, {});
  auto add = [&](const char* u, const char* v, int w) {
    AttrMap m;
    m.insert("weight", CgseValue::from_int(w));
    g.add_edge(u, v, std::move(m));
  };
  add("r", "a", 10);
  add("c", "a", 0);
  add("b", "c", 0);
  add("a", "c", 10);
  add("c", "b", 10);
  const auto r = spanning_arborescence_kernel(g, "weight", {}, true);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value.total, 30.0);
  EXPECT_EQ(r->algorithm, "chu_liu_edmonds_minimum_spanning_arborescence");
  // Keeping out an edge it needs leaves none; forced edges closing a cycle leave none.
  EXPECT_FALSE(spanning_arborescence_kernel(g, "weight", {{{"r", "a"}, PartitionStatus::Excluded}}, true));
  EXPECT_FALSE(spanning_arborescence_kernel(
      g, "weight", {{{"a", "c"}, PartitionStatus::Included}, {{"c", "a"}, PartitionStatus::Included}}, false));
  EXPECT_FALSE(spanning_arborescence_kernel(qvx_classes::DiGraph(CompatibilityMode::strict), "weight", {}, true));
}

TEST(SpanningArborescence, EnumerationIsEveryArborescenceInOrder) {
  std::mt19937 rng(5);
  for (int round = 0; round < 120; ++round) {
    const int n = 2 + round % 4;
    const int m = std::min(n * (n - 1), 1 + static_cast<int>(rng() % 9));
    const auto edges = random_edges(rng, n, m, false);
    const auto g = store(n, edges);
    const auto all = all_arborescences(n, edges);
    const bool minimum = round % 2 == 0;
    const auto got = enumerate_spanning_arborescences(g, "weight", minimum, 1000, {}, {});
    ASSERT_EQ(got.arborescences.size(), all.size()) << "round " << round;
    std::set<std::uint32_t> seen;
    std::vector<long> totals;
    for (const auto& a : got.arborescences) {
      std::uint32_t mask = 0;
      for (const auto& [u, v] : a)
        for (std::size_t i = 0; i < edges.size(); ++i)
          if (edges[i].u == int(u) && edges[i].v == int(v)) mask |= 1u << i;
      seen.insert(mask);
      totals.push_back(total(edges, mask));
    }
    EXPECT_EQ(seen, std::set<std::uint32_t>(all.begin(), all.end())) << "round " << round;
    if (!minimum) std::reverse(totals.begin(), totals.end());
    EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end())) << "round " << round;
  }
}

// The plan applied: the branching keys, then per step the circuit's keys in and the removed one out.
std::set<std::uint64_t> applied(const BranchingPlan& p) {
  std::set<std::uint64_t> s(p.branching_keys.begin(), p.branching_keys.end());
  for (const UnwindStep& step : p.steps) {
    s.insert(step.circuit_keys.begin(), step.circuit_keys.end());
    s.erase(step.removed_key);
  }
  return s;
}

TEST(BranchingPlan, AppliedPlanIsAMaximumBranching) {
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + round % 5;
    const int m = std::min(n * n, 1 + static_cast<int>(rng() % 10));
    const auto edges = random_edges(rng, n, m, true);
    std::vector<PlanEdge> plan_edges;
    for (const auto& e : edges) plan_edges.push_back({std::uint64_t(e.u) * 3, std::uint64_t(e.v) * 3, double(e.w)});
    const auto r = rodozezu_maximum_branching_plan_kernel(plan_edges);
    ASSERT_TRUE(r.plan.has_value());
    std::uint32_t mask = 0;
    for (std::uint64_t k : applied(*r.plan)) mask |= 1u << k;
    ASSERT_TRUE(is_branching(n, edges, mask)) << "round " << round;
    long best = 0;
    for (std::uint32_t s = 0; s < (1u << m); ++s)
      if (is_branching(n, edges, s)) best = std::max(best, total(edges, s));
    EXPECT_EQ(total(edges, mask), best) << "round " << round;
  }
}

TEST(BranchingPlan, MergedIdsNeverWrap) {
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  // A circuit needs a merged id above the largest endpoint: none is left.
  const auto r = rodozezu_maximum_branching_plan_kernel({{top, 0, 1.0}, {0, top, 2.0}});
  EXPECT_FALSE(r.plan.has_value());
  EXPECT_EQ(r.error, BranchingPlanError::MergedIdOverflow);
  // One id is left: the first circuit takes it, a second circuit finds none.
  const auto one = rodozezu_maximum_branching_plan_kernel({{top - 1, 0, 1.0}, {0, top - 1, 2.0}});
  ASSERT_TRUE(one.plan.has_value());
  EXPECT_EQ(one.plan->steps.size(), 1u);
  const auto two =
      rodozezu_maximum_branching_plan_kernel({{top - 1, 0, 1.0}, {0, top - 1, 2.0}, {5, 6, 1.0}, {6, 5, 1.0}});
  EXPECT_EQ(two.error, BranchingPlanError::MergedIdOverflow);
  // Without a circuit the largest id is fine.
  const auto none = rodozezu_maximum_branching_plan_kernel({{top, 0, 1.0}});
  ASSERT_TRUE(none.plan.has_value());
  EXPECT_EQ(none.plan->branching_keys, (std::vector<std::uint64_t>{0}));
}

}  // namespace
