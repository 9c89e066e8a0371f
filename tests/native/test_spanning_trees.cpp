// Spanning trees in weight order, the partition queue's tie order, the dense determinant, the
// contracted multigraph's totals and the counts, against brute force where one is cheap.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/common/partition_queue.hpp"
#include "algorithms/trees/spanning_counts.hpp"
#include "algorithms/trees/spanning_enumeration.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/error.hpp"

#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;

// Ends are node numbers from 0 to n-1. Weights are integers, so tree totals add up exactly and can
// be compared with ==.
struct WEdge {
  int u, v, w;
};

qvx_classes::Graph weighted(int n, const std::vector<WEdge>& edges) {
  qvx_classes::Graph g(CompatibilityMode::strict);
  // Adding every node first, in number order, makes a node's index in the store equal its number.
  // The tests rely on this when they look up index pairs from a tree as numbers, and it also keeps
  // nodes without edges in the graph.
  for (int i = 0; i < n; ++i) g.add_node(std::to_string(i), {});
  for (const auto& e : edges) {
    AttrMap m;
    m.insert("weight", CgseValue::from_int(e.w));
    g.add_edge(std::to_string(e.u), std::to_string(e.v), std::move(m));
  }
  return g;
}

// Every spanning tree's total, by trying every (n-1)-subset of the edges.
std::vector<long> brute_totals(int n, const std::vector<WEdge>& edges) {
  std::vector<long> out;
  const int m = static_cast<int>(edges.size());
  // The mask needs fewer than 32 edges. Callers pass at most 6 nodes and distinct pairs, so at
  // most 15 edges and 32768 subsets.
  for (std::uint32_t mask = 0; mask < (1u << m); ++mask) {
    // On n nodes, n - 1 edges without a cycle always connect everything, so the cycle check below
    // is the only other test needed.
    if (std::popcount(mask) != n - 1) continue;
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int x) {
      while (parent[x] != x) x = parent[x];
      return x;
    };
    bool tree = true;
    long total = 0;
    for (int e = 0; e < m && tree; ++e) {
      if (!(mask & (1u << e))) continue;
      const int a = find(edges[e].u), b = find(edges[e].v);
      // Both ends already share a root, so this edge closes a cycle. The assignment after it then
      // changes nothing, and the loop condition ends the subset.
      if (a == b) tree = false;
      parent[a] = b;
      total += edges[e].w;
    }
    if (tree) out.push_back(total);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(PartitionQueue, EqualKeysLeaveInTheHeapsOrder) {
  // The hole walks down by the right child on ties, so four equal keys leave as 0, 2, 1, 3 (a
  // library heap gives another order).
  PartitionQueue<int> q;
  for (int i = 0; i < 4; ++i) q.push({i, 1.0});
  // After 0 leaves, 1 and 2 tie under the hole and the right one, 2, moves up. Only 1 and 3 remain
  // after that, and 1 is the nearer to the top.
  std::vector<int> order;
  while (auto e = q.pop()) order.push_back(e->partition);
  EXPECT_EQ(order, (std::vector<int>{0, 2, 1, 3}));
  // A drained queue answers with an empty optional, which is also what ends the loop above.
  EXPECT_FALSE(q.pop().has_value());
}

TEST(PartitionQueue, SmallestKeyFirst) {
  PartitionQueue<int> q;
  std::mt19937 rng(7);
  std::vector<double> keys;
  for (int i = 0; i < 200; ++i) {
    // Only 17 values, -8 to 8, for 200 entries, so ties and negative keys are plentiful. The check
    // compares keys alone and leaves the order among ties open.
    keys.push_back(static_cast<double>(rng() % 17) - 8.0);
    q.push({i, keys.back()});
  }
  std::sort(keys.begin(), keys.end());
  std::vector<double> got;
  while (auto e = q.pop()) got.push_back(e->key);
  EXPECT_EQ(got, keys);
}

TEST(SpanningEnumeration, EveryTreeOnceInWeightOrder) {
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    const int n = 2 + static_cast<int>(rng() % 5);
    std::vector<WEdge> edges;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (rng() % 3 != 0) edges.push_back({i, j, static_cast<int>(rng() % 4) - 1});
    for (int i = 1; i < n; ++i) edges.push_back({i - 1, i, static_cast<int>(rng() % 4)});  // connected
    std::map<std::pair<int, int>, int> first;  // a parallel pair keeps its first weight in the store
    // Repeated pairs are dropped before the store is built, so the store, the brute force and
    // `first` all hold one and the same weight per pair.
    std::vector<WEdge> simple;
    for (const auto& e : edges)
      if (first.emplace(std::make_pair(e.u, e.v), e.w).second) simple.push_back(e);
    const qvx_classes::Graph g = weighted(n, simple);
    for (bool minimum : {true, false}) {
      // Six nodes have at most 6^4 = 1296 spanning trees, so the limit of 100000 never cuts the
      // list short.
      const EnumeratedTrees out = enumerate_spanning_trees(g, "weight", minimum, 100000);
      std::vector<long> totals;
      std::set<std::vector<std::pair<std::uint32_t, std::uint32_t>>> distinct;
      for (const auto& t : out.trees) {
        ASSERT_EQ(t.size(), static_cast<std::size_t>(n - 1));
        long total = 0;
        for (const auto& [a, b] : t) {
          // Tree edges come lower index first, matching the keys of `first`. The lookup throws if
          // a tree names a pair that is no edge.
          ASSERT_LT(a, b);
          total += first.at({static_cast<int>(a), static_cast<int>(b)});
        }
        totals.push_back(total);
        // Sorting a copy makes one tree listed with its edges in two orders count as a repeat.
        auto sorted = t;
        std::sort(sorted.begin(), sorted.end());
        distinct.insert(sorted);
      }
      EXPECT_EQ(distinct.size(), out.trees.size());
      std::vector<long> expected = brute_totals(n, simple);
      // Maximum mode must give the heaviest first. Only totals are compared, so trees of equal
      // weight may come in either order.
      if (!minimum) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(totals, expected) << "round " << round << " minimum " << minimum;
    }
  }
}

TEST(SpanningEnumeration, SmallDisconnectedAndNaN) {
  // A graph without nodes has one tree, the empty one, while a limit of 0 gives none even where a
  // forest exists.
  EXPECT_EQ(enumerate_spanning_trees(weighted(0, {}), "weight", true, 5).trees.size(), 1u);
  EXPECT_TRUE(enumerate_spanning_trees(weighted(3, {{0, 1, 1}}), "weight", true, 0).trees.empty());
  const EnumeratedTrees forest = enumerate_spanning_trees(weighted(4, {{2, 3, 1}, {0, 1, 5}}), "weight", true, 5);
  ASSERT_EQ(forest.trees.size(), 1u);
  // Two separate pieces give a spanning forest instead of nothing. Its edges follow neither weight
  // (5 before 1) nor insertion order.
  EXPECT_EQ(forest.trees[0], (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {2, 3}}));
  qvx_classes::Graph g = weighted(3, {{0, 1, 1}, {1, 2, 1}});
  AttrMap nan;
  nan.insert("weight", CgseValue::from_float(std::nan("")));
  g.add_edge("0", "2", std::move(nan));
  // The path 0-1-2 would be a tree without the NaN edge, yet a single NaN weight empties the whole
  // result.
  EXPECT_TRUE(enumerate_spanning_trees(g, "weight", true, 5).trees.empty());
}

TEST(DenseDeterminant, Thresholds) {
  EXPECT_EQ(dense_determinant({}), 1.0);
  EXPECT_EQ(dense_determinant({{0.0, 1.0}, {0.0, 2.0}}), 0.0);
  EXPECT_EQ(dense_determinant({{0.0, 1.0}, {1.0, 0.0}}), -1.0);  // a row swap negates
  EXPECT_EQ(dense_determinant({{1e-7, 0.0}, {0.0, 1e-7}}), 0.0);   // 1e-14 is below the threshold
  // Expanding along the first row: 2 * (4 - 1) - 1 * (2 - 0) = 4.
  EXPECT_EQ(dense_determinant({{2.0, 1.0, 0.0}, {1.0, 2.0, 1.0}, {0.0, 1.0, 2.0}}), 4.0);
  // NaN must come through and not be taken for a pivot below the threshold, which would give 0.
  EXPECT_TRUE(std::isnan(dense_determinant({{std::nan(""), 1.0}, {1.0, 1.0}})));
}

TEST(ContractedMultigraph, Totals) {
  const std::vector<std::uint32_t> rank{0, 1, 2, 3};
  EXPECT_EQ(contracted_spanning_total({{0}, {}}, true), 1.0);
  EXPECT_EQ(contracted_spanning_total({{}, {}}, true), 0.0);
  // An entry holds both ends, the summed weight and the number of parallel edges: here three edges
  // weighing 5 together, so the unweighted total is 3 and the weighted one 5.
  const ContractedMultigraph two{{0, 1}, {{0, 1, 5.0, 3}}};
  EXPECT_EQ(contracted_spanning_total(two, false), 3.0);
  EXPECT_EQ(contracted_spanning_total(two, true), 5.0);
  // Node 2 has no edge, so nothing spans all three nodes.
  EXPECT_EQ(contracted_spanning_total({{0, 1, 2}, {{0, 1, 1.0, 1}}}, false), 0.0);
  // A triangle 0-1 (x2), 0-2, 1-2: contracting 2 into 0 joins 0-2 into 0-1; 1-2 becomes 0-1 too.
  const ContractedMultigraph tri{{0, 1, 2}, {{0, 1, 2.0, 2}, {0, 2, 3.0, 1}, {1, 2, 4.0, 1}}};
  // Each tree leaves out one side of the triangle: 2*1 + 2*1 + 1*1 = 5.
  EXPECT_EQ(contracted_spanning_total(tri, false), 5.0);
  const ContractedMultigraph c = contract_pair(tri, 0, 2, rank);
  EXPECT_EQ(c.nodes, (std::vector<std::uint32_t>{0, 1}));
  ASSERT_EQ(c.edges.size(), 1u);
  // 2.0 from 0-1 plus 4.0 from the former 1-2, with multiplicity 2 + 1 = 3. The 3.0 of 0-2 is not
  // in the sum, since both its ends are now node 0.
  EXPECT_EQ(c.edges[0].weight_sum, 6.0);
  EXPECT_EQ(c.edges[0].multiplicity, 3u);
  EXPECT_EQ(contract_pair(tri, 1, 3, rank).edges.size(), 3u);  // 3 is no node: a copy
}

TEST(ContractedMultigraph, MatrixBeyondMemoryIsRefused) {
  ContractedMultigraph path;
  // A dense matrix of doubles with about this many rows needs some 9.7 terabytes. The refusal has
  // to arrive as the library's own error, as the handler below catches nothing else.
  const std::uint32_t k = 1'100'000;
  for (std::uint32_t i = 0; i < k; ++i) path.nodes.push_back(i);
  for (std::uint32_t i = 0; i + 1 < k; ++i) path.edges.push_back({i, i + 1, 1.0, 1});
  try {
    (void)contracted_spanning_total(path, false);
    FAIL() << "no refusal";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
  }
}

TEST(SpanningCounts, AgainstBruteForce) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    const int n = 2 + static_cast<int>(rng() % 5);
    // No connecting path is added here, so some rounds can be disconnected and expect a count of
    // 0.
    std::vector<WEdge> edges;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (rng() % 2 == 0) edges.push_back({i, j, 1});
    const qvx_classes::Graph g = weighted(n, edges);
    const double count = number_of_spanning_trees_kernel(g, std::nullopt).value;
    // The kernel returns a floating-point value, hence a tolerance instead of equality.
    EXPECT_NEAR(count, static_cast<double>(brute_totals(n, edges).size()), 1e-9) << "round " << round;
  }
}

TEST(SpanningCounts, UnusableWeightReported) {
  qvx_classes::Graph g(CompatibilityMode::strict);
  AttrMap m;
  m.insert("weight", CgseValue::from_string("abc"));
  g.add_edge("b", "a", std::move(m));
  const SpanningCount c = number_of_spanning_trees_kernel(g, "weight");
  // A weight that is no number is reported in the result, with the edge's ends, and not thrown.
  // Without a weight name the same graph counts normally.
  ASSERT_TRUE(c.unusable.has_value());
  EXPECT_EQ(c.unusable->u, "a");  // in key order, as read
  EXPECT_EQ(c.unusable->v, "b");
  EXPECT_FALSE(number_of_spanning_trees_kernel(g, std::nullopt).unusable.has_value());
  const qvx_classes::DiGraph d = store_builders::digraph({{"a", "b"}, {"b", "c"}});
  // On a -> b -> c only a reaches every node, so it roots the single arborescence. Root c reaches
  // nothing else, and z, which is no node, also gives 0 and no error.
  EXPECT_EQ(number_of_spanning_arborescences_kernel(d, "a", std::nullopt).value, 1.0);
  EXPECT_EQ(number_of_spanning_arborescences_kernel(d, "c", std::nullopt).value, 0.0);
  EXPECT_EQ(number_of_spanning_arborescences_kernel(d, "z", std::nullopt).value, 0.0);
}

}  // namespace
