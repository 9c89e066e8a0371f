// The row collectors: neighbour rows of the multigraph stores by name, index rows of a Graph store.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/projection_rows.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CompatibilityMode;
using qvx_classes::collect_adjacency_index_rows;
using qvx_classes::Graph;
using qvx_classes::MultiDiGraph;
using qvx_classes::MultiGraph;
using qvx_classes::NeighborRows;
using Row = std::vector<std::uint64_t>;  // the rows handed to kernels
using Names = std::vector<std::string>;

TEST(NeighborRows, MultigraphRowsInNodeOrderOneEntryPerNeighbour) {
  MultiGraph g(CompatibilityMode::strict);
  g.add_node("gone", AttrMap());
  g.add_node("a", AttrMap());
  // The removed node must leave no row behind, and node order has to start at a.
  g.remove_node("gone");
  // This edge creates b and a later one creates c, so node order is a, b, c, lonely even though b
  // is named first here.
  g.add_edge("b", "a", std::nullopt, AttrMap());
  g.add_edge("a", "b", std::nullopt, AttrMap());  // parallel: still one entry
  g.add_edge("a", "a", std::nullopt, AttrMap());
  g.add_edge("c", "a", std::nullopt, AttrMap());
  g.add_node("lonely", AttrMap());
  // Insertion alone builds a's row as b, a, c. Setting it to c, a, b lets the check tell the
  // stored row order from insertion order.
  g.set_row_orders({{"a", {"c", "a", "b"}}});
  const NeighborRows expected = {{"a", {"c", "a", "b"}}, {"b", {"a"}}, {"c", {"a"}}, {"lonely", {}}};
  EXPECT_EQ(qvx_classes::multigraph_neighbor_rows(g), expected);
}

TEST(NeighborRows, MultidigraphSuccessorThenPredecessorRows) {
  MultiDiGraph g(CompatibilityMode::strict);
  for (const char* n : {"x", "gone", "y", "z"}) g.add_node(n, AttrMap());
  g.remove_node("gone");
  g.add_edge("x", "y", std::nullopt, AttrMap());
  g.add_edge("x", "y", std::nullopt, AttrMap());
  g.add_edge("x", "z", std::nullopt, AttrMap());
  g.add_edge("z", "y", std::nullopt, AttrMap());
  g.add_edge("y", "y", std::nullopt, AttrMap());
  // Insertion gives y, z as x's successors and x, z, y as y's predecessors. Both are changed, each
  // side on its own, so rows rebuilt in insertion order would not pass.
  g.set_row_orders({{"x", {"z", "y"}}}, {{"y", {"y", "z", "x"}}});
  const auto rows = qvx_classes::multidigraph_neighbor_rows(g);
  const NeighborRows succ = {{"x", {"z", "y"}}, {"y", {"y"}}, {"z", {"y"}}};
  // x has no incoming edge and still gets its row, left empty.
  const NeighborRows pred = {{"x", {}}, {"y", {"y", "z", "x"}}, {"z", {"x"}}};
  EXPECT_EQ(rows.successors, succ);
  EXPECT_EQ(rows.predecessors, pred);
}

// Nodes 0 .. 3 on a path with a chord 0-2 and a self-loop at 3.
Graph index_graph() {
  Graph g(CompatibilityMode::strict);
  for (const char* n : {"n0", "n1", "n2", "n3"}) g.add_node(n, AttrMap());
  g.add_edge("n0", "n1", AttrMap());
  g.add_edge("n1", "n2", AttrMap());
  g.add_edge("n2", "n3", AttrMap());
  // Coming after the path, the chord puts 0 last in row 2, which reads 1, 3, 0: rows keep
  // insertion order and are not sorted.
  g.add_edge("n0", "n2", AttrMap());
  // The self-loop appears once in row 3, not once per end.
  g.add_edge("n3", "n3", AttrMap());
  return g;
}

TEST(AdjacencyIndexRows, RowsAreTheStoreRowsPaddedOrCut) {
  const Graph g = index_graph();
  const std::vector<Row> all = {{1, 2}, {0, 2}, {1, 3, 0}, {2, 3}};
  EXPECT_EQ(collect_adjacency_index_rows(g, 4), all);
  // Cutting drops whole rows only: row 1 still names node 2, whose own row is no longer there.
  EXPECT_EQ(collect_adjacency_index_rows(g, 2), (std::vector<Row>{{1, 2}, {0, 2}}));
  EXPECT_EQ(collect_adjacency_index_rows(g, 6), (std::vector<Row>{{1, 2}, {0, 2}, {1, 3, 0}, {2, 3}, {}, {}}));
  EXPECT_TRUE(collect_adjacency_index_rows(g, 0).empty());
}

TEST(AdjacencyIndexRows, HolesGiveDenseIndices) {
  Graph g = index_graph();
  ASSERT_TRUE(g.remove_node("n0"));
  // Without a hole the slots would already be dense indices, and the renumbering below would go
  // untested.
  ASSERT_TRUE(g.node_table().has_holes());
  // Old n1, n2, n3 are now 0, 1, 2; the rows keep their order without n0.
  EXPECT_EQ(collect_adjacency_index_rows(g, 3), (std::vector<Row>{{1}, {0, 2}, {1, 2}}));
  EXPECT_EQ(collect_adjacency_index_rows(g, 4), (std::vector<Row>{{1}, {0, 2}, {1, 2}, {}}));
  // n1 and n3 remain as 0 and 1. n1 has lost both neighbours, so its row is empty; n3 keeps only
  // its self-loop, now index 1.
  ASSERT_TRUE(g.remove_node("n2"));
  EXPECT_EQ(collect_adjacency_index_rows(g, 2), (std::vector<Row>{{}, {1}}));
}

// Turns the views into owned rows so that they compare by value with the collected ones.
std::vector<Row> copied(const std::vector<qvx_classes::RowSpan>& views) {
  std::vector<Row> out;
  for (auto v : views) out.emplace_back(v.begin(), v.end());
  return out;
}

// The views name the same rows as the copies, with and without holes, and without holes they point
// into the store's own rows.
TEST(AdjacencyIndexRows, ViewsMatchTheCopies) {
  Graph g = index_graph();
  const auto views = qvx_classes::dense_adjacency_rows(g);
  EXPECT_EQ(copied(views), collect_adjacency_index_rows(g, 4));
  // Equal addresses, not just equal values, show that nothing was copied.
  EXPECT_EQ(views[2].data(), g.row_table().row(2).data());
  // The removal changes the rows, so views are collected anew after it.
  ASSERT_TRUE(g.remove_node("n0"));
  EXPECT_EQ(copied(qvx_classes::dense_adjacency_rows(g)), (std::vector<Row>{{1}, {0, 2}, {1, 2}}));
  ASSERT_TRUE(g.remove_node("n2"));
  EXPECT_EQ(copied(qvx_classes::dense_adjacency_rows(g)), (std::vector<Row>{{}, {1}}));
}

}  // namespace
