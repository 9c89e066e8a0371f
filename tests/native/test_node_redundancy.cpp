// The overlap kernel behind the bipartite node-redundancy coefficient.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "algorithms/bipartite/node_redundancy.hpp"
#include "classes/graph_store.hpp"
#include "classes/projection_rows.hpp"
#include "runtime/error.hpp"

namespace {

using qvx::algo::node_redundancy_overlaps;
using qvx::algo::RedundancyOverlap;
using qvx::runtime::AttrMap;
using qvx::runtime::CompatibilityMode;
using qvx_classes::Graph;
using Rows = std::vector<std::vector<std::uint64_t>>;
using Overlaps = std::vector<RedundancyOverlap>;

// Nodes are added before edges, so dense indices follow the order of `nodes`. The expected lists
// rely on this: entry i belongs to the i-th listed name.
Graph graph_of(std::initializer_list<const char*> nodes,
               std::initializer_list<std::pair<const char*, const char*>> edges) {
  Graph g(CompatibilityMode::strict);
  for (const char* n : nodes) g.add_node(n, AttrMap());
  for (const auto& [u, v] : edges) g.add_edge(u, v, AttrMap());
  return g;
}

// Each result pairs the number of neighbour pairs that share another node with the length of the
// node's row.
Overlaps overlaps_of(const Graph& g) {
  const Rows rows = qvx_classes::collect_adjacency_index_rows(g, g.node_count());
  return node_redundancy_overlaps(rows);
}

TEST(NodeRedundancyOverlaps, SmallGraphs) {
  struct Case {
    const char* what;
    Graph g;
    Overlaps expected;
  };
  std::vector<Case> cases;
  // The neighbours a and c of b meet only in b itself, which does not count, hence {0, 2}.
  cases.push_back({"path a-b-c", graph_of({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}), {{0, 1}, {0, 2}, {0, 1}}});
  // The neighbours b and d of a also meet in c, so its single pair counts: {1, 2}.
  cases.push_back({"4-cycle",
                   graph_of({"a", "b", "c", "d"}, {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "a"}}),
                   {{1, 2}, {1, 2}, {1, 2}, {1, 2}}});
  // K(2,3): each pair of the three shares the other side's second node, and so on.
  cases.push_back({"K(2,3)",
                   graph_of({"u1", "u2", "v1", "v2", "v3"},
                            {{"u1", "v1"}, {"u1", "v2"}, {"u1", "v3"}, {"u2", "v1"}, {"u2", "v2"}, {"u2", "v3"}}),
                   {{3, 3}, {3, 3}, {1, 2}, {1, 2}, {1, 2}}});
  cases.push_back(
      {"star", graph_of({"c", "x", "y", "z"}, {{"c", "x"}, {"c", "y"}, {"c", "z"}}), {{0, 3}, {0, 1}, {0, 1}, {0, 1}}});
  // A row too short to form a pair still yields an entry, so the result keeps one entry per node.
  cases.push_back({"isolated nodes", graph_of({"p", "q"}, {}), {{0, 0}, {0, 0}}});
  cases.push_back({"empty", graph_of({}, {}), {}});
  for (const Case& c : cases) EXPECT_EQ(overlaps_of(c.g), c.expected) << c.what;
}

TEST(NodeRedundancyOverlaps, HolesInTheNodeTable) {
  Graph g = graph_of({"gone", "a", "b", "c", "d"}, {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "a"}, {"gone", "a"}});
  // Removing the first node takes its edge along, so a's row is back to two entries. The rows must
  // use dense indices 0 to 3; slot numbers would run from 1 to 4, and 4 names no row.
  ASSERT_TRUE(g.remove_node("gone"));
  EXPECT_EQ(overlaps_of(g), (Overlaps{{1, 2}, {1, 2}, {1, 2}, {1, 2}}));
}

TEST(NodeRedundancyOverlaps, ARowEntryNamingNoNodeIsRefusedBeforeCounting) {
  // Two rows allow only the entries 0 and 1. Following 7 would read past the end, so it must be
  // refused as an Internal error.
  const Rows rows = {{1}, {0, 7}};
  try {
    node_redundancy_overlaps(rows);
    FAIL() << "no error";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Internal);
  }
}

// The definition read directly: pairs of row positions a < b whose neighbours u and w share a
// node x other than v (x in N(u), x in N(w)).
Overlaps by_definition(const Rows& rows) {
  // Entries index `rows` without a range check, so each must be smaller than rows.size().
  Overlaps out;
  for (std::uint64_t v = 0; v < rows.size(); ++v) {
    const auto& nv = rows[v];
    std::uint64_t count = 0;
    for (std::size_t a = 0; a < nv.size(); ++a)
      for (std::size_t b = a + 1; b < nv.size(); ++b) {
        bool shared = false;
        for (std::uint64_t x : rows[nv[a]])
          if (x != v && std::find(rows[nv[b]].begin(), rows[nv[b]].end(), x) != rows[nv[b]].end()) shared = true;
        // Adds 0 or 1 per pair, however many nodes are shared: in K(2,3), u1 and u2 share both v2
        // and v3 around v1 but count once.
        count += shared;
      }
    out.push_back({count, nv.size()});
  }
  return out;
}

TEST(NodeRedundancyOverlaps, RandomGraphsWithSelfLoopsMatchTheDefinition) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 40; ++round) {
    Graph g(CompatibilityMode::strict);
    // From 1 to 12 nodes; zero would make rng() % n undefined.
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) g.add_node(std::to_string(i), AttrMap());
    const int m = static_cast<int>(rng() % 40);
    // Ends are drawn independently, so self-loops and repeated edges occur; with n = 1 every edge
    // is a self-loop.
    for (int e = 0; e < m; ++e) g.add_edge(std::to_string(rng() % n), std::to_string(rng() % n), AttrMap());
    const Rows rows = qvx_classes::collect_adjacency_index_rows(g, g.node_count());
    // Both sides read the same rows, so the comparison does not depend on how the store orders
    // entries or lists a self-loop.
    EXPECT_EQ(node_redundancy_overlaps(rows), by_definition(rows)) << "round " << round;
  }
}

}  // namespace
