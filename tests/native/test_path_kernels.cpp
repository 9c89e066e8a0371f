// The path kernels on small stores: the undirected edge list in adjacency order, the directed
// spur searches of Yen's algorithm, and Bellman-Ford's tie band and negative cycles.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/paths/all_paths.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx::algo::IndexPath;
using qvx::runtime::CompatibilityMode;
using Edges = std::vector<std::pair<std::string, std::string>>;

// Nodes "0", "1", ... first, so dense index i is node "i"; then the edges in order.
template <class Store>
Store make(const Edges& edges, int nodes = 0) {
  // Without a node count, nodes get their dense indices in the order the edges first mention them.
  Store g(CompatibilityMode::strict);
  for (int i = 0; i < nodes; ++i) g.add_node(std::to_string(i), {});
  for (const auto& [u, v] : edges) g.add_edge(u, v, {});
  return g;
}

TEST(UndirectedEdgesInAdjacencyOrder, EachEdgeOnceFromItsEarlierEnd) {
  // node order a, b, c, d; b's row: a, c, b (self-loop), d
  const auto g = make<qvx_classes::Graph>({{"a", "b"}, {"c", "b"}, {"b", "b"}, {"d", "b"}, {"c", "a"}});
  // The rows are walked in node order and an edge already given from its other end is skipped, so
  // the edge added as c, b comes out as (b, c) and c's own row adds nothing.
  const Edges expected = {{"a", "b"}, {"a", "c"}, {"b", "c"}, {"b", "b"}, {"b", "d"}};
  EXPECT_EQ(qvx::algo::undirected_edges_in_adjacency_order(g), expected);
}

TEST(ShortestSimplePaths, DirectedSearchKeepsDirections) {
  // 0 -> 1 -> 3, 0 -> 2 -> 3, and 3 -> 0 which an undirected search would also take
  const Edges edges = {{"0", "1"}, {"1", "3"}, {"0", "2"}, {"2", "3"}, {"3", "0"}};
  // The count of 4 matters: from the edges alone the order would be 0, 1, 3, 2, and dense index 3
  // would be node "2".
  const auto d = make<qvx_classes::DiGraph>(edges, 4);
  const auto u = make<qvx_classes::Graph>(edges, 4);
  const std::vector<IndexPath> directed = {{0, 1, 3}, {0, 2, 3}};
  // Without directions, 3 -> 0 is also an edge from 0 to 3, so a path of one hop comes before the
  // two of two hops.
  const std::vector<IndexPath> undirected = {{0, 3}, {0, 1, 3}, {0, 2, 3}};
  EXPECT_EQ(qvx::algo::shortest_simple_paths_directed(d, 0, 3, {}), directed);
  EXPECT_EQ(qvx::algo::shortest_simple_paths_kernel(u, 0, 3, {}), undirected);
  // When source and target are the same node, the answer is one path holding just that node, not
  // an empty list.
  EXPECT_EQ(qvx::algo::shortest_simple_paths_directed(d, 3, 3, {}), (std::vector<IndexPath>{{3}}));
}

TEST(BellmanFordPaths, TieBandAndCycles) {
  const auto d = make<qvx_classes::DiGraph>({{"a", "b"}, {"b", "c"}, {"a", "c"}, {"c", "a"}});
  struct Case {
    const char* what;
    double ab, bc, ac, ca;
    bool cycle;
    std::vector<IndexPath> paths;
  };
  // The way through b costs 1 - 2 = -1, and ac is set against it: 5e-13 more still ties, 2e-12
  // more does not. With ca = 0.5 the round trip a, b, c, a costs -0.5, a negative cycle, so no
  // paths are returned. With ca = 1 it costs 0, which must neither count as negative nor repeat a
  // path.
  const Case cases[] = {
      {"two shortest, edge-list order", 1, -2, -1, 5, false, {{0, 2}, {0, 1, 2}}},
      {"within 1e-12", 1, -2, -1 + 5e-13, 5, false, {{0, 2}, {0, 1, 2}}},
      {"beyond 1e-12", 1, -2, -1 + 2e-12, 5, false, {{0, 1, 2}}},
      {"negative cycle through c -> a", 1, -2, -1, 0.5, true, {}},
      {"cancelling cycle, each path once", 1, -2, 5, 1, false, {{0, 1, 2}}},
  };
  for (const Case& k : cases) {
    const qvx::algo::EdgeWeightFn w = [&](std::uint64_t u, std::uint64_t v) {
      if (u == 0 && v == 1) return k.ab;
      if (u == 1 && v == 2) return k.bc;
      if (u == 0 && v == 2) return k.ac;
      // The one arc left is c -> a.
      return k.ca;
    };
    const auto out = qvx::algo::all_shortest_paths_bellman_ford_directed(d, 0, 2, w);
    EXPECT_EQ(out.negative_cycle, k.cycle) << k.what;
    EXPECT_EQ(out.paths, k.paths) << k.what;
  }
}

TEST(BellmanFordPaths, NegativeUndirectedEdgeIsACycleOnlyInTheSourcesComponent) {
  const auto g = make<qvx_classes::Graph>({{"a", "b"}, {"x", "y"}});
  // Going x, y, x costs -1 - 1 = -2, so a negative undirected edge is itself a negative cycle. A
  // round trip over a-b stays above zero, and a search from a never reaches x.
  const qvx::algo::EdgeWeightFn w = [](std::uint64_t u, std::uint64_t) { return u == 0 ? 2.0 : -1.0; };
  const auto from_a = qvx::algo::all_shortest_paths_bellman_ford(g, 0, 1, w);
  EXPECT_FALSE(from_a.negative_cycle);
  EXPECT_EQ(from_a.paths, (std::vector<IndexPath>{{0, 1}}));
  EXPECT_TRUE(qvx::algo::all_shortest_paths_bellman_ford(g, 2, 3, w).negative_cycle);
}

}  // namespace
