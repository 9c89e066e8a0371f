// The breadth-first tree grouped by parent and read child -> parent.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "algorithms/traversal/bfs_edges.hpp"
#include "runtime/witness.hpp"
#include "traversal_helpers.hpp"

namespace {

using namespace qvx::algo;
using qvx_test::Pairs;

// Turns the index runs back into names. A run is a half-open range of positions in edges, and its
// first edge supplies the parent for the whole group, so a run must not be empty.
template <class Table>
std::vector<std::pair<std::string, std::vector<std::string>>> named_groups(const Table& nodes,
                                                                           const SuccessorGroups& g) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (auto [b, e] : g.runs) {
    out.emplace_back(std::string(*nodes.name_at(g.edges[b].parent)), std::vector<std::string>{});
    for (auto i = b; i < e; ++i) {
      // Checks the premise of reading the parent from the first edge only: a run may not mix
      // parents.
      EXPECT_EQ(g.edges[i].parent, g.edges[b].parent);
      out.back().second.emplace_back(*nodes.name_at(g.edges[i].child));
    }
  }
  return out;
}

// Node 3 can be reached from 1 and from 2, and 1 is dequeued first, so 2 discovers nothing and
// gets no group at all. The loop on 3 adds no child.
TEST(BfsGroups, RunsOfOneParentInDiscoveryOrder) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  for (auto [u, v] : Pairs{{"0", "1"}, {"0", "2"}, {"1", "3"}, {"2", "3"}, {"3", "4"}, {"3", "3"}})
    g.add_edge(u, v, {});
  using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(named_groups(g.node_table(), bfs_successors_kernel(g, "0", kNoDepthLimit)),
            (Groups{{"0", {"1", "2"}}, {"1", {"3"}}, {"3", {"4"}}}));
  EXPECT_TRUE(bfs_successors_kernel(g, "0", 0).runs.empty());
  EXPECT_TRUE(bfs_successors_kernel(g, "zz", kNoDepthLimit).runs.empty());
  const auto& t = g.node_table();
  auto at = [&](const char* x) { return *t.index_of(x); };
  // From 3 with a limit of 1, the neighbours 1, 2 and 4 each map to 3. Keys and values are node
  // indices, child first, and the source has no entry.
  EXPECT_EQ(bfs_predecessors_kernel(g, "3", 1),
            (PredecessorMap{{at("1"), at("3")}, {at("2"), at("3")}, {at("4"), at("3")}}));
}

TEST(BfsGroups, AgreeWithTheTreeEdgesOnRandomGraphsAndKeepTheirWitness) {
  std::mt19937_64 rng(23);
  for (int round = 0; round < 30; ++round) {
    const int n = 2 + static_cast<int>(rng() % 30);
    auto stores = qvx_test::FourStores::random(rng, n, static_cast<int>(rng() % (3 * n)));
    for (const std::string_view s : stores.g.nodes()) {
      for (std::uint64_t limit : {std::uint64_t{1}, kNoDepthLimit}) {
        const auto edges = bfs_edge_list(stores.g, s, limit);
        const auto groups = bfs_successors_kernel(stores.g, s, limit);
        EXPECT_EQ(groups.edges, edges);
        // The runs must tile the edge list: each one starts where the last ended and none is
        // empty. Three edges could be split as 0 to 2 and 2 to 3, for example.
        std::size_t covered = 0;
        for (auto [b, e] : groups.runs) {
          EXPECT_EQ(b, covered);
          EXPECT_LT(b, e);
          covered = e;
        }
        // The last run has to end at the last edge, and with no edges there may be no runs.
        EXPECT_EQ(covered, edges.size());
        EXPECT_EQ(bfs_predecessors_kernel(stores.g, s, limit), predecessor_map(edges));
        EXPECT_EQ(bfs_successors_kernel_directed(stores.d, s, limit).edges, bfs_edge_list_directed(stores.d, s, limit));
        EXPECT_EQ(bfs_predecessors_kernel_directed(stores.d, s, limit),
                  predecessor_map(bfs_edge_list_directed(stores.d, s, limit)));
      }
    }
  }
  qvx::runtime::WitnessCollection c;
  (void)bfs_successors_kernel(qvx_test::FourStores{}.g, "a", kNoDepthLimit);
  // One call leaves one witness, so grouping the edges does not add a second to that of the
  // search.
  EXPECT_EQ(c.finish().size(), 1u);
}

}  // namespace
