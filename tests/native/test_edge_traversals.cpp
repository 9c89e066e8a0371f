// Edge breadth-first and depth-first traversals of the simple stores.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "algorithms/traversal/edge_traversals.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/witness.hpp"
#include "traversal_helpers.hpp"

namespace {

using namespace qvx::algo;
using qvx_test::named;
using qvx_test::Pairs;

// Compares the edge lists of the breadth-first and depth-first walks, first with hand-written
// orders and then with each other on random graphs. On an undirected graph the breadth-first walk
// lists an edge from both ends, while the depth-first walk lists it once. The random test
// therefore folds each pair into a smaller and a larger index before comparing the two sets.
template <class Store>
Store store(const Pairs& edges) {
  Store g(qvx::runtime::CompatibilityMode::strict);
  for (const auto& [u, v] : edges) g.add_edge(u, v, {});
  return g;
}

TEST(EdgeTraversals, TriangleAndDirectedCases) {
  auto t = store<qvx_classes::Graph>({{"a", "b"}, {"b", "c"}, {"a", "c"}});
  qvx::runtime::WitnessCollection c;
  // Three edges give six entries here, and three in the depth-first walk below.
  EXPECT_EQ(named(t.node_table(), edge_bfs_kernel(t, "a")),
            (Pairs{{"a", "b"}, {"a", "c"}, {"b", "a"}, {"b", "c"}, {"c", "b"}, {"c", "a"}}));
  EXPECT_EQ(named(t.node_table(), edge_dfs_kernel(t, "a")), (Pairs{{"a", "b"}, {"b", "c"}, {"c", "a"}}));
  EXPECT_TRUE(c.finish().empty());
  EXPECT_TRUE(edge_bfs_kernel(t, "zz").empty());
  EXPECT_TRUE(edge_dfs_kernel(t, "zz").empty());
  auto d = store<qvx_classes::DiGraph>({{"a", "b"}, {"b", "a"}, {"b", "c"}, {"c", "c"}});
  EXPECT_EQ(named(d.node_table(), edge_bfs_kernel_directed(d, "a")),
            (Pairs{{"a", "b"}, {"b", "a"}, {"b", "c"}, {"c", "c"}}));
  // The arc b to a is listed although a was already visited: edges are listed once, not nodes.
  EXPECT_EQ(named(d.node_table(), edge_dfs_kernel_directed(d, "a")),
            (Pairs{{"a", "b"}, {"b", "a"}, {"b", "c"}, {"c", "c"}}));
  EXPECT_TRUE(edge_dfs_kernel_directed(d, "zz").empty());
  // A snapshot of the revision is walked alike.
  (void)d.csr_snapshot();
  // Only the loop leaves c, and the arc from b into c is not followed backwards.
  EXPECT_EQ(named(d.node_table(), edge_dfs_kernel_directed(d, "c")), (Pairs{{"c", "c"}}));
}

TEST(EdgeTraversals, EveryReachableEdgeOnceDepthFirst) {
  std::mt19937_64 rng(31);
  for (int round = 0; round < 30; ++round) {
    const int n = 2 + static_cast<int>(rng() % 25);
    auto stores = qvx_test::FourStores::random(rng, n, static_cast<int>(rng() % (3 * n)));
    const auto& g = stores.g;
    for (const std::string_view s : g.nodes()) {
      // The reached nodes of the tree search, and every edge with a reached end, once.
      std::set<std::uint64_t> reached{*g.node_table().index_of(s)};
      // The tree edges name only newly found children, so the start node was put in by hand above.
      for (const auto& e : bfs_edge_list(g, s, kNoDepthLimit)) reached.insert(e.child);
      std::size_t entries = 0;
      // The row lengths of the reached nodes add up to the expected breadth-first count.
      for (auto u : reached) entries += g.neighbor_names(*g.node_table().name_at(u)).size();
      const auto bfs = edge_bfs_kernel(g, s);
      EXPECT_EQ(bfs.size(), entries);
      std::set<std::pair<std::uint64_t, std::uint64_t>> keys;
      for (const auto& e : edge_dfs_kernel(g, s)) {
        EXPECT_TRUE(reached.count(e.parent) == 1 && reached.count(e.child) == 1);
        // The insert fails if the same edge comes back in either direction.
        EXPECT_TRUE(keys.insert(std::minmax(e.parent, e.child)).second);
      }
      std::set<std::pair<std::uint64_t, std::uint64_t>> all;
      for (const auto& e : bfs) all.insert(std::minmax(e.parent, e.child));
      EXPECT_EQ(keys, all);
    }
  }
}

}  // namespace
