// Two-colouring in discovery order and the complete / complete bipartite shape tests.

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "algorithms/structure/structure_certificates.hpp"
#include "graph_store_test_util.hpp"

namespace {

using namespace graph_store_test;
using qvx::algo::bipartite_discovery_colouring;
using qvx::algo::complete_bipartite_part_sizes;
using qvx::algo::is_complete_simple_structure;
using Parts = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
using Order = std::vector<std::uint64_t>;
using Colours = std::vector<std::int8_t>;

// Adds the listed nodes before the edges, so a node's place in the list is its index in the
// expected vectors. An edge may name a node not listed; add_edge then creates it, which is why
// many cases pass an empty node list.
Graph graph_of(std::initializer_list<const char*> nodes,
               std::initializer_list<std::pair<const char*, const char*>> edges) {
  Graph g(CompatibilityMode::strict);
  for (const char* n : nodes) g.add_node(n, AttrMap());
  for (const auto& [u, v] : edges) g.add_edge(u, v, AttrMap());
  return g;
}

// The nodes are named "0", "1" and so on, which the edits to single edges below rely on.
Graph complete(std::uint64_t n) { return Graph::complete_graph(CompatibilityMode::strict, n); }

TEST(BipartiteDiscoveryColouring, OrderAndColours) {
  // Path a - b - c with an isolated node in front: a first (1), b (0), c (1), the isolated one last.
  auto c = bipartite_discovery_colouring(graph_of({"z", "a", "b", "c"}, {{"a", "b"}, {"b", "c"}}));
  ASSERT_TRUE(c.bipartite);
  // order holds node indices, while colour is indexed by node and not by position in order. Here z
  // has index 0, so it is last in order yet its colour 0 is the first entry of colour.
  EXPECT_EQ(c.order, (Order{1, 2, 3, 0}));
  EXPECT_EQ(c.colour, (Colours{0, 1, 0, 1}));
  // The stack takes the last pushed first: the star's leaves in row order, then the leaf's leaf.
  c = bipartite_discovery_colouring(graph_of({"c", "x", "y", "w"}, {{"c", "x"}, {"c", "y"}, {"y", "w"}}));
  ASSERT_TRUE(c.bipartite);
  // A node enters order when it is coloured, not when it is popped: x and y are both recorded
  // while c is expanded. Recording at the pop would give c, y, w, x instead.
  EXPECT_EQ(c.order, (Order{0, 1, 2, 3}));
  EXPECT_EQ(c.colour, (Colours{1, 0, 0, 1}));
  // A second component starts at colour 1 again.
  c = bipartite_discovery_colouring(graph_of({"a", "b", "c", "d"}, {{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(c.colour, (Colours{1, 0, 1, 0}));
  EXPECT_TRUE(bipartite_discovery_colouring(graph_of({}, {})).order.empty());
}

TEST(BipartiteDiscoveryColouring, OddCyclesAndSelfLoopsFail) {
  // With a at 1, both b and c get 0, and the edge between them then joins equal colours.
  EXPECT_FALSE(bipartite_discovery_colouring(graph_of({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}, {"c", "a"}})).bipartite);
  EXPECT_FALSE(bipartite_discovery_colouring(graph_of({"a"}, {{"a", "a"}})).bipartite);
  // An even cycle passes: a and c fall on one side, b and d on the other.
  EXPECT_TRUE(bipartite_discovery_colouring(graph_of({}, {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "a"}})).bipartite);
}

TEST(BipartiteDiscoveryColouring, HolesInTheNodeTable) {
  // The node removed below sits between a and b, so the later nodes keep table slots that no
  // longer match their rank among the live nodes.
  Graph g = graph_of({"a", "gone", "b", "c"}, {{"a", "b"}, {"b", "c"}, {"gone", "c"}});
  g.remove_node("gone");
  // Guards the premise: if removal compacted the table, the checks below would pass without
  // meeting a hole.
  ASSERT_TRUE(g.node_table().has_holes());
  auto c = bipartite_discovery_colouring(g);
  ASSERT_TRUE(c.bipartite);
  // Results use dense indices that skip the hole: b is in slot 2 of the table but is reported as
  // 1, and c as 2.
  EXPECT_EQ(c.order, (Order{0, 1, 2}));
  EXPECT_EQ(c.colour, (Colours{1, 0, 1}));
}

TEST(CompleteStructure, Shapes) {
  // The empty graph does not count as complete, while a single node without edges does.
  EXPECT_FALSE(is_complete_simple_structure(graph_of({}, {})));
  EXPECT_TRUE(is_complete_simple_structure(graph_of({"a"}, {})));
  EXPECT_TRUE(is_complete_simple_structure(complete(5)));
  Graph loop = complete(4);
  loop.add_edge("0", "0", AttrMap());
  EXPECT_FALSE(is_complete_simple_structure(loop));
  Graph missing = complete(4);
  missing.remove_edge("0", "1");
  EXPECT_FALSE(is_complete_simple_structure(missing));
  // As many edges as K3 but one a self-loop.
  EXPECT_FALSE(is_complete_simple_structure(graph_of({"a", "b", "c"}, {{"a", "a"}, {"a", "b"}, {"b", "c"}})));
  // Removing x also takes the edge x - a with it. Two nodes and one edge remain, which is K2, so
  // the test must count live nodes and not table slots.
  Graph holes = graph_of({"x", "a", "b"}, {{"a", "b"}, {"x", "a"}});
  holes.remove_node("x");
  EXPECT_TRUE(is_complete_simple_structure(holes));
}

TEST(CompleteBipartiteParts, Shapes) {
  // The first size is that of the part holding the node at index 0. Here c comes first, giving 1
  // and 3; the next case lists x first and the same star gives 3 and 1.
  EXPECT_EQ(complete_bipartite_part_sizes(graph_of({"c"}, {{"c", "x"}, {"c", "y"}, {"c", "z"}})), (Parts{{1, 3}}));
  EXPECT_EQ(complete_bipartite_part_sizes(graph_of({"x", "c"}, {{"c", "x"}, {"c", "y"}, {"c", "z"}})),
            (Parts{{3, 1}}));
  // The parts are a, b and x, y, z, and all 2 * 3 = 6 edges are present. The order in which the
  // edges are given does not matter.
  EXPECT_EQ(complete_bipartite_part_sizes(graph_of({}, {{"a", "x"}, {"a", "y"}, {"b", "x"}, {"b", "y"}, {"b", "z"},
                                                         {"a", "z"}})),
            (Parts{{2, 3}}));
  // Bipartite with the right edge count but not complete: a path of four nodes has 3 edges, 2 * 2 = 4.
  EXPECT_EQ(complete_bipartite_part_sizes(graph_of({}, {{"a", "b"}, {"b", "c"}, {"c", "d"}})), Parts{});
  // Two disjoint edges: not connected.
  EXPECT_EQ(complete_bipartite_part_sizes(graph_of({}, {{"a", "b"}, {"c", "d"}})), Parts{});
  // A single node leaves the other part empty, and that is refused, as are two nodes without an
  // edge.
  EXPECT_EQ(complete_bipartite_part_sizes(graph_of({"a"}, {})), Parts{});
  EXPECT_EQ(complete_bipartite_part_sizes(graph_of({"a", "b"}, {})), Parts{});
  EXPECT_EQ(complete_bipartite_part_sizes(graph_of({}, {{"a", "b"}, {"b", "c"}, {"c", "a"}})), Parts{});
  EXPECT_EQ(complete_bipartite_part_sizes(graph_of({}, {{"a", "b"}, {"b", "b"}})), Parts{});
  // The smallest accepted shape: one edge, 1 * 1.
  EXPECT_EQ(complete_bipartite_part_sizes(graph_of({}, {{"a", "b"}})), (Parts{{1, 1}}));
}

TEST(StoredEdgeMaps, KeyLookup) {
  Graph g = graph_of({}, {{"a", "b"}, {"b", "c"}});
  // Edges without attributes must give false; one edge holding the key is enough for true.
  EXPECT_FALSE(qvx::algo::any_stored_edge_map_has(g, "w"));
  g.add_edge("b", "c", attrs({{"w", CgseValue::from_int(2)}}));
  EXPECT_TRUE(qvx::algo::any_stored_edge_map_has(g, "w"));
  // The whole key must match, so a stored "w" does not answer for "weight".
  EXPECT_FALSE(qvx::algo::any_stored_edge_map_has(g, "weight"));
}

}  // namespace

namespace {

using qvx::algo::row_intersection_positions;
using Positions = std::vector<std::size_t>;

// The result gives positions in the first row of the members also found in the second, leaving out
// the two nodes passed last.
TEST(RowIntersectionPositions, PositionsInScanOrderWithoutTheSkippedNodes) {
  const qvx_classes::Row scan{7, 3, 0, 5, 9, 2};
  const qvx_classes::Row other{2, 9, 4, 3, 7};
  // The common members are 7, 3, 9 and 2 at positions 0, 1, 4 and 5. Skipping 7 drops position 0;
  // naming the same node twice skips just that one.
  EXPECT_EQ(row_intersection_positions(scan, other, 10, 7, 7), (Positions{1, 4, 5}));
  EXPECT_EQ(row_intersection_positions(scan, other, 10, 9, 3), (Positions{0, 5}));
  // With the rows swapped, positions refer to the other row. Node 0 is not in it, so the skip
  // removes nothing and only 4, at position 2, is missing.
  EXPECT_EQ(row_intersection_positions(other, scan, 10, 0, 0), (Positions{0, 1, 3, 4}));
  EXPECT_TRUE(row_intersection_positions({}, other, 10, 0, 0).empty());
  // The scratch is left clear: a later call with disjoint rows finds nothing.
  EXPECT_TRUE(row_intersection_positions(qvx_classes::Row{2, 9}, qvx_classes::Row{1, 4}, 10, 0, 0)
                  .empty());
  // The third argument is an exclusive bound on node indices, so a row holding 10 with a bound of
  // 10 throws.
  EXPECT_THROW(row_intersection_positions(scan, qvx_classes::Row{10}, 10, 0, 0), qvx::Error);
}

}  // namespace
