// The breadth-first layers kernels.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "algorithms/traversal/bfs_layers.hpp"
#include "runtime/witness.hpp"
#include "traversal_helpers.hpp"

namespace {

using namespace qvx::algo;
using Layers = std::vector<std::vector<std::string>>;

// Layers lie end to end in entries, and ends holds the position just past each one. For entries c,
// a, b, d with ends 2, 3, 4 the layers are c a, then b, then d.
template <class Table>
Layers named_layers(const Table& nodes, const BfsLayers& l) {
  Layers out;
  std::size_t begin = 0;
  for (auto end : l.ends) {
    // Ends must rise strictly, which rules out empty layers.
    EXPECT_LT(begin, end);
    out.emplace_back();
    for (auto i = begin; i < end; ++i) out.back().emplace_back(*nodes.name_at(l.entries[i].child));
    begin = end;
  }
  // No entry may be left over after the last layer.
  EXPECT_EQ(begin, l.entries.size());
  return out;
}

TEST(BfsLayers, SourcesParentsAndLimits) {
  qvx_classes::DiGraph d(qvx::runtime::CompatibilityMode::strict);
  for (auto [u, v] : qvx_test::Pairs{{"a", "b"}, {"c", "b"}, {"b", "d"}, {"d", "a"}}) d.add_edge(u, v, {});
  // zz is not in the graph and is skipped, and the second c counts once, so layer 0 is c, a in the
  // order given.
  const std::vector<std::string_view> both{"c", "a", "zz", "c"};
  qvx::runtime::WitnessCollection w;
  const auto l = bfs_layers_kernel_directed(d, both);
  // The layers kernel leaves no witness even though a collection is open around it.
  EXPECT_TRUE(w.finish().empty());
  EXPECT_EQ(named_layers(d.node_table(), l), (Layers{{"c", "a"}, {"b"}, {"d"}}));
  // Sources are their own parents; b's parent is c, first in layer 0.
  EXPECT_EQ(l.entries[0].parent, l.entries[0].child);
  EXPECT_EQ(l.entries[2].parent, *d.node_table().index_of("c"));
  // The limit counts layers including the sources: 2 gives the sources and one step beyond, where
  // a depth limit of 2 on the edge kernels would go two steps.
  EXPECT_EQ(named_layers(d.node_table(), bfs_layers_kernel_directed(d, both, 2)), (Layers{{"c", "a"}, {"b"}}));
  EXPECT_TRUE(bfs_layers_kernel_directed(d, both, 0).ends.empty());
  // When no source is in the graph there is not even a layer 0.
  EXPECT_TRUE(bfs_layers_kernel_directed(d, std::vector<std::string_view>{"zz"}).ends.empty());
}

TEST(BfsLayers, AgreeWithTheTreeEdgesOnRandomGraphs) {
  std::mt19937_64 rng(41);
  for (int round = 0; round < 30; ++round) {
    const int n = 2 + static_cast<int>(rng() % 40);
    auto stores = qvx_test::FourStores::random(rng, n, static_cast<int>(rng() % (3 * n)));
    for (const std::string_view s : stores.g.nodes()) {
      const std::vector<std::string_view> one{s};
      // One source: the layers hold the source, then the tree edges' children in discovery order.
      auto flat = [](const BfsLayers& l) {
        // Skips the source's own entry, which has no counterpart among the tree edges. This needs
        // at least one entry, which holds because s is a node of the store.
        TreeEdges out(l.entries.begin() + 1, l.entries.end());
        return out;
      };
      EXPECT_EQ(flat(bfs_layers_kernel(stores.g, one)), bfs_edge_list(stores.g, s, kNoDepthLimit));
      EXPECT_EQ(flat(bfs_layers_kernel_directed(stores.d, one)), bfs_edge_list_directed(stores.d, s, kNoDepthLimit));
    }
  }
}

}  // namespace
