// The beam, labelled and node-ordered breadth-first edge streams.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "algorithms/traversal/bfs_variants.hpp"
#include "classes/graph_store.hpp"
#include "traversal_helpers.hpp"

namespace {

using namespace qvx::algo;
using qvx_test::named;
using qvx_test::Pairs;

// Nodes go in before edges, so the list fixes the node order whatever order the edges mention them
// in.
qvx_classes::Graph graph(const Pairs& edges, const std::vector<std::string>& nodes = {}) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& [u, v] : edges) g.add_edge(u, v, {});
  return g;
}

TEST(BfsVariants, LabelledPath) {
  auto g = graph({{"a", "b"}, {"b", "c"}});
  using Rec = std::tuple<std::string, std::string, EdgeLabel>;
  std::vector<Rec> got;
  for (const auto& e : bfs_labeled_edges_kernel(g, "a"))
    got.emplace_back(*g.node_table().name_at(e.u), *g.node_table().name_at(e.v), e.label);
  constexpr auto F = EdgeLabel::Forward, N = EdgeLabel::Nontree, R = EdgeLabel::Reverse;
  // The source opens with a forward record to itself, and each node closes with a reverse record
  // to itself once its row is done. An undirected edge met again from its far end is a nontree
  // record, such as b, a.
  EXPECT_EQ(got, (std::vector<Rec>{{"a", "a", F},
                                   {"a", "b", F},
                                   {"a", "a", R},
                                   {"b", "a", N},
                                   {"b", "c", F},
                                   {"b", "b", R},
                                   {"c", "b", N},
                                   {"c", "c", R}}));
  EXPECT_TRUE(bfs_labeled_edges_kernel(g, "zz").empty());
}

TEST(BfsVariants, GenericTakesRowsInNodeOrder) {
  // The row of 1 holds 3 before 2, but the node order is 1, 2, 3, so 2 must be taken first.
  auto g = graph({{"1", "3"}, {"1", "2"}, {"3", "4"}}, {"1", "2", "3"});
  EXPECT_EQ(named(g.node_table(), generic_bfs_edges_kernel(g, "1", kNoDepthLimit)),
            (Pairs{{"1", "2"}, {"1", "3"}, {"3", "4"}}));
  EXPECT_EQ(named(g.node_table(), generic_bfs_edges_kernel(g, "1", 1)), (Pairs{{"1", "2"}, {"1", "3"}}));
  EXPECT_TRUE(generic_bfs_edges_kernel(g, "1", 0).empty());
  EXPECT_TRUE(generic_bfs_edges_kernel(g, "zz", kNoDepthLimit).empty());
}

TEST(BfsVariants, BeamAcceptsTheHighestDegreesAndRevisitsLater) {
  // Degrees are 3 for s, y and z, 2 for x and 1 for the others. With a width of 2, s keeps y and z
  // and passes over x.
  auto g = graph({{"s", "x"}, {"s", "y"}, {"s", "z"}, {"y", "y1"}, {"y", "y2"}, {"z", "z1"}, {"x", "z"}});
  Pairs got;
  for (auto [u, v] : bfs_beam_edges_kernel(g, "s", 2)) got.emplace_back(u, v);
  // x, rejected from s, is still open to z. It comes before y1 because its degree is 2 against 1,
  // and together they fill the second level, leaving out y2 and z1.
  EXPECT_EQ(got, (Pairs{{"s", "y"}, {"s", "z"}, {"z", "x"}, {"y", "y1"}}));
  EXPECT_TRUE(bfs_beam_edges_kernel(g, "s", 0).empty());
  EXPECT_TRUE(bfs_beam_edges_kernel(g, "q", 5).empty());
  // A width that no level reaches rejects nothing, so the result spans the seven nodes with six
  // edges.
  EXPECT_EQ(bfs_beam_edges_kernel(g, "s", 100).size(), 6u);
}

}  // namespace
