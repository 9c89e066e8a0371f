// The unit-capacity flow engine of the disjoint paths: arc pairs, the bound, the failures, the
// decomposition order, reuse of one network for many pairs; and the kernels' key paths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "algorithms/connectivity/pair_counts.hpp"
#include "algorithms/connectivity/unit_paths.hpp"
#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo;
using store_builders::digraph;
using store_builders::graph;

std::vector<IndexArc> both_ways(const std::vector<IndexArc>& edges) {
  std::vector<IndexArc> arcs;
  for (const auto& [u, v] : edges) {
    arcs.emplace_back(u, v);
    if (u != v) arcs.emplace_back(v, u);
  }
  return arcs;
}

TEST(UnitFlowNetwork, FailuresAndTheirOrder) {
  // An isolated node equal to itself has bound 0: NoPath before SameNode.
  const std::vector<IndexArc> arcs{{0, 1}};
  UnitFlowNetwork net(3, arcs);
  EXPECT_EQ(net.paths(2, 2).failure, DisjointPathsFailure::NoPath);
  EXPECT_EQ(net.paths(1, 0).failure, DisjointPathsFailure::NoPath);  // in-degree of 0 is 0
  const std::vector<IndexArc> loop{{0, 0}};
  UnitFlowNetwork with_loop(1, loop);
  EXPECT_EQ(with_loop.paths(0, 0).failure, DisjointPathsFailure::SameNode);
  EXPECT_EQ(with_loop.count(0, 0), 0u);
  // A positive bound without any flow.
  const std::vector<IndexArc> apart{{0, 1}, {2, 3}};
  UnitFlowNetwork split(4, apart);
  EXPECT_EQ(split.paths(0, 3).failure, DisjointPathsFailure::NoPath);
}

TEST(UnitFlowNetwork, DecompositionOrder) {
  // s=0 a=1 b=2 c=3 d=4 e=5 t=6: the walk leaves c by its last flow successor.
  const auto arcs = both_ways({{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}, {3, 5}, {4, 6}, {5, 6}});
  UnitFlowNetwork net(7, arcs);
  const IndexPaths found = net.paths(0, 6);
  ASSERT_EQ(found.failure, DisjointPathsFailure::None);
  EXPECT_EQ(found.paths, (std::vector<IndexPath>{{0, 1, 3, 5, 6}, {0, 2, 3, 4, 6}}));
  // The direct edge stands where t is among s's partners.
  const auto direct = both_ways({{0, 2}, {0, 1}, {2, 1}});
  UnitFlowNetwork tri(3, direct);
  EXPECT_EQ(tri.paths(0, 1).paths, (std::vector<IndexPath>{{0, 2, 1}, {0, 1}}));
}

TEST(UnitFlowNetwork, OppositeArcsShareOnePairAndParallelArcsTakeTheirOwn) {
  // Directed 0 -> 1 and 1 -> 0 share a pair: one unit either way.
  const std::vector<IndexArc> opposite{{0, 1}, {1, 0}};
  UnitFlowNetwork a(2, opposite);
  EXPECT_EQ(a.count(0, 1), 1u);
  EXPECT_EQ(a.count(1, 0), 1u);
  // Two parallel directed arcs and one back: 1 -> 0 takes the first pair, the second stays one-way.
  const std::vector<IndexArc> parallel{{0, 1}, {0, 1}, {1, 0}};
  UnitFlowNetwork b(2, parallel);
  EXPECT_EQ(b.count(0, 1), 2u);
  EXPECT_EQ(b.count(1, 0), 1u);
  // Undirected parallel edges: each both ways.
  const auto doubled = both_ways({{0, 1}, {0, 1}, {1, 2}});
  UnitFlowNetwork c(3, doubled);
  EXPECT_EQ(c.paths(0, 1).paths, (std::vector<IndexPath>{{0, 1}, {0, 1}}));
  EXPECT_EQ(c.count(0, 2), 1u);
  EXPECT_EQ(c.count(2, 0), 1u);
}

TEST(UnitFlowNetwork, OneNetworkServesManyPairs) {
  // K4: every pair 3, whatever ran before on the same network.
  const auto arcs = both_ways({{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}});
  UnitFlowNetwork net(4, arcs);
  for (int round = 0; round < 2; ++round)
    for (std::uint64_t s = 0; s < 4; ++s)
      for (std::uint64_t t = 0; t < 4; ++t)
        if (s != t) { EXPECT_EQ(net.count(s, t), 3u) << s << " " << t; }
  EXPECT_EQ(net.paths(3, 0).paths.size(), 3u);
}

TEST(DisjointPathKernels, KeysAndSplitPaths) {
  const auto g = graph({{"s", "a"}, {"s", "b"}, {"a", "c"}, {"b", "c"}, {"c", "d"}, {"c", "e"}, {"d", "t"}, {"e", "t"}},
                       {"s", "a", "b", "c", "d", "e", "t"});
  const KeyPaths edge = edge_disjoint_paths_kernel(g, "s", "t");
  EXPECT_EQ(edge.paths, (std::vector<KeyPath>{{"s", "a", "c", "e", "t"}, {"s", "b", "c", "d", "t"}}));
  const KeyPaths node = node_disjoint_paths_kernel(g, "s", "t");
  ASSERT_EQ(node.paths.size(), 1u);
  EXPECT_EQ(node.paths[0].front(), "s");
  EXPECT_EQ(node.paths[0].back(), "t");
  EXPECT_EQ(node.paths[0].size(), 5u);
  EXPECT_EQ(edge_disjoint_paths_kernel(g, "s", "q").failure, DisjointPathsFailure::NodeMissing);
  EXPECT_EQ(node_disjoint_paths_kernel(g, "q", "t").failure, DisjointPathsFailure::NodeMissing);
  EXPECT_EQ(node_disjoint_paths_kernel(g, "c", "c").failure, DisjointPathsFailure::SameNode);

  const auto d = digraph({{"a", "b"}, {"b", "c"}, {"a", "c"}});
  EXPECT_EQ(node_disjoint_paths_directed(d, "a", "c").paths, (std::vector<KeyPath>{{"a", "b", "c"}, {"a", "c"}}));
  EXPECT_EQ(node_disjoint_paths_directed(d, "c", "a").failure, DisjointPathsFailure::NoPath);
  EXPECT_EQ(node_disjoint_paths_directed(d, "a", "a").failure, DisjointPathsFailure::NoPath);
}

TEST(PairCounts, ApproximateCountsAndSubset) {
  const auto c4 = graph({{"0", "1"}, {"1", "2"}, {"2", "3"}, {"3", "0"}});
  EXPECT_EQ(approx_local_node_connectivity_kernel(c4, 0, 2, std::nullopt), 2u);
  EXPECT_EQ(approx_local_node_connectivity_kernel(c4, 0, 2, 1), 1u);
  EXPECT_EQ(approx_local_node_connectivity_kernel(c4, 0, 0, std::nullopt), 0u);
  const std::vector<std::uint64_t> nodes{0, 2, 0};
  const std::vector<PairCount> subset = all_pairs_node_connectivity_subset(c4, nodes);
  ASSERT_EQ(subset.size(), 6u);
  EXPECT_EQ(subset[0].count, 2u);
  EXPECT_EQ(subset[2].count, 0u);  // (0, 0)
  const std::vector<PairCount> all = all_pairs_node_connectivity_kernel(c4);
  ASSERT_EQ(all.size(), 12u);
  for (const PairCount& p : all) EXPECT_EQ(p.count, 2u);
  EXPECT_EQ(all[0].u, 0u);
  EXPECT_EQ(all[1].u, 1u);
  EXPECT_DOUBLE_EQ(average_node_connectivity_kernel(c4), 2.0);
}

}  // namespace
