// The cut-structure kernels: the simple store's and the multigraph integer rows' forms agree on the
// same graph (parallel edges count once), the searches are iterative, and the counters are those of
// a complete search.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "algorithms/components/blocks.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::CompatibilityMode;

// Builds one random graph in both stores, 30 times over, and compares the kernels on it in output
// order too, since the vectors must match element by element.
TEST(CutStructure, SimpleAndMultigraphFormsAgree) {
  std::mt19937 rng(21);
  for (int round = 0; round < 30; ++round) {
    qvx_classes::Graph g(CompatibilityMode::strict);
    qvx_classes::MultiGraph mg(CompatibilityMode::strict);
    const int n = 15;
    for (int i = 0; i < n; ++i) {
      g.add_node(std::to_string(i), {});
      mg.add_node(std::to_string(i), {});
    }
    for (int e = 0; e < 18; ++e) {
      // Both ends come from the same 15 names, so u may equal v and a self-loop then goes into
      // both stores.
      const auto u = std::to_string(rng() % n), v = std::to_string(rng() % n);
      g.add_edge(u, v, {});
      (void)mg.add_edge(u, v, std::nullopt, {});
      // About one pair in three is added again with its ends swapped, to the multigraph only, so
      // the two stores differ in parallel edges while joining the same nodes.
      if (rng() % 3 == 0) (void)mg.add_edge(v, u, std::nullopt, {});
    }
    const auto rows = mg.int_adj_rows();
    const auto names = mg.nodes_ordered();
    std::vector<std::string> from_multi;
    for (auto x : multigraph_articulation_points(names, *rows)) from_multi.emplace_back(x);
    EXPECT_EQ(tarjan_articulation_points(g).value, from_multi);
    if (g.node_table().live_count() >= 2) { EXPECT_EQ(is_biconnected_kernel(g), multigraph_is_biconnected(*rows)); }
    EXPECT_EQ(biconnected_edge_search(collect_adjacency_index_rows(g)), biconnected_edge_search(*rows));
    const LowLink s = low_link_search(g);
    // The search has to start again in each component, isolated nodes included, or this count
    // falls short.
    EXPECT_EQ(s.discovered, g.node_table().live_count());
    std::uint64_t entries = 0;
    for (const auto& r : collect_adjacency_index_rows(g)) entries += r.size();
    // Each row entry is read once: an edge between two different nodes stands in both their rows
    // and so adds 2 to the sum.
    EXPECT_EQ(s.scanned, entries);
  }
}

// The blocks as node lists: each block's nodes in the order its edges first name them, whatever
// other blocks the same node is in; on both forms of random graphs of a few sizes.
struct BlockShape {
  int n;
  int m;
  unsigned seed;
};
class BlockNodesRandom : public ::testing::TestWithParam<BlockShape> {};

TEST_P(BlockNodesRandom, NodesInFirstMentionOrderOfTheBlockEdges) {
  const BlockShape shape = GetParam();
  std::mt19937 rng(shape.seed);
  qvx_classes::Graph g(CompatibilityMode::strict);
  qvx_classes::MultiGraph mg(CompatibilityMode::strict);
  for (int i = 0; i < shape.n; ++i) {
    g.add_node(std::to_string(i), {});
    mg.add_node(std::to_string(i), {});
  }
  for (int e = 0; e < shape.m; ++e) {
    const auto u = std::to_string(rng() % shape.n), v = std::to_string(rng() % shape.n);
    g.add_edge(u, v, {});
    (void)mg.add_edge(u, v, std::nullopt, {});
  }
  // The braced list holds copies of both row sets for the whole loop, so rows does not depend on
  // the pointer int_adj_rows returned.
  for (const IndexRowVectors& rows : {collect_adjacency_index_rows(g), *mg.int_adj_rows()}) {
    std::vector<std::vector<std::uint64_t>> expected;
    for (const auto& block : biconnected_edge_search(rows)) {
      std::vector<std::uint64_t>& nodes = expected.emplace_back();
      // A fresh set for each block lets a node shared by two blocks appear in both lists: blocks
      // (0,1) and (1,2) give 0 1 and 1 2.
      std::set<std::uint64_t> seen;
      for (const auto& [a, b] : block) {
        if (seen.insert(a).second) nodes.push_back(a);
        if (seen.insert(b).second) nodes.push_back(b);
      }
    }
    EXPECT_EQ(biconnected_component_nodes(rows), expected);
  }
  // The simple store's rows read in place give what their copy gives.
  EXPECT_EQ(biconnected_edge_search(g), biconnected_edge_search(collect_adjacency_index_rows(g)));
  EXPECT_EQ(biconnected_component_nodes(g), biconnected_component_nodes(collect_adjacency_index_rows(g)));
}

// The 500-node shape has at most 480 edges, fewer than the 499 a connected graph needs, so it is
// sure to have several components.
INSTANTIATE_TEST_SUITE_P(Shapes, BlockNodesRandom,
                         ::testing::Values(BlockShape{40, 45, 1}, BlockShape{200, 260, 2}, BlockShape{300, 1500, 3},
                                           BlockShape{500, 480, 4}, BlockShape{2, 1, 5}));

TEST(CutStructure, LongPathsNeedNoCallStack) {
  qvx_classes::Graph g(CompatibilityMode::strict);
  const int n = 200000;
  for (int i = 0; i + 1 < n; ++i) g.add_edge(std::to_string(i), std::to_string(i + 1), {});
  // Each node but the two ends of the path cuts it, giving 199998; each of the 199999 edges is a
  // bridge and a block of its own.
  EXPECT_EQ(low_link_search(g).articulation.size(), static_cast<std::size_t>(n - 2));
  EXPECT_EQ(bridges_in_edge_order(g).size(), static_cast<std::size_t>(n - 1));
  EXPECT_EQ(biconnected_edge_search(collect_adjacency_index_rows(g)).size(), static_cast<std::size_t>(n - 1));
  EXPECT_TRUE(chain_decomposition_kernel(g, std::nullopt).empty());
  // A path has no cycle and so no chain. This edge closes it into a single cycle, which leaves no
  // cut node and makes exactly one chain.
  g.add_edge("0", std::to_string(n - 1), {});
  EXPECT_TRUE(is_biconnected_kernel(g));
  EXPECT_EQ(chain_decomposition_kernel(g, std::nullopt).size(), 1u);
}

TEST(CutStructure, KernelOutputsNameThemselves) {
  qvx_classes::Graph g(CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  g.add_edge("b", "c", {});
  const auto points = tarjan_articulation_points(g);
  EXPECT_EQ(points.value, std::vector<std::string>{"b"});
  EXPECT_EQ(points.algorithm, "tarjan_articulation_points");
  EXPECT_EQ(points.complexity, "O(|V| + |E|)");
  const auto bridges = tarjan_bridges(g);
  EXPECT_EQ(bridges.algorithm, "tarjan_bridges");
  ASSERT_EQ(bridges.value.size(), 2u);
  EXPECT_EQ(bridges.value[0], (NamePair{"a", "b"}));
  EXPECT_EQ(bridges.value[1], (NamePair{"b", "c"}));
  EXPECT_FALSE(is_biconnected_kernel(g));
}

}  // namespace
