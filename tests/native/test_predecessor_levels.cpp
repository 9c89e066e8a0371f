// The breadth-first predecessor-list search and its two cutoff rules.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/traversal/predecessor_levels.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "traversal_helpers.hpp"

namespace {

using namespace qvx::algo;
using Entry = std::pair<std::string, std::vector<std::string>>;

// Turns the flat result into (node, predecessors) pairs by name. All lists share one array, and
// pred_ends[i] is where node i's part stops, so each part starts at the previous end. For the
// diamond below the ends are 0, 1, 2, 4.
template <class Table>
std::vector<Entry> named(const Table& nodes, const PredecessorLevels& r) {
  std::vector<Entry> out;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < r.order.size(); ++i) {
    out.emplace_back(std::string(*nodes.name_at(r.order[i])), std::vector<std::string>{});
    for (auto k = begin; k < r.pred_ends[i]; ++k) out.back().second.emplace_back(*nodes.name_at(r.preds[k]));
    begin = r.pred_ends[i];
  }
  return out;
}

TEST(PredecessorLevels, DiamondOnEveryStore) {
  qvx_test::FourStores s;
  // The edge from 1 to 3 is given twice. On the multigraph stores that makes parallel edges, yet 1
  // must appear only once among the predecessors of 3.
  for (auto [u, v] : qvx_test::Pairs{{"0", "1"}, {"0", "2"}, {"1", "3"}, {"2", "3"}, {"1", "3"}}) {
    s.g.add_edge(u, v, {});
    s.d.add_edge(u, v, {});
    (void)s.mg.add_edge(u, v, std::nullopt, {});
    s.md.add_edge(u, v, std::nullopt, {});
  }
  const std::vector<Entry> want{{"0", {}}, {"1", {"0"}}, {"2", {"0"}}, {"3", {"1", "2"}}};
  EXPECT_EQ(named(s.g.node_table(), predecessor_lists(s.g, "0", std::nullopt)), want);
  EXPECT_EQ(named(s.g.node_table(), predecessor_indexed_kernel(s.g, "0", std::nullopt)), want);
  EXPECT_EQ(named(s.d.node_table(), predecessor_indexed_kernel(s.d, "0", std::nullopt)), want);
  EXPECT_EQ(named(s.mg.nodes(), predecessor_indexed_kernel(s.mg, "0", std::nullopt)), want);
  EXPECT_EQ(named(s.md.node_table(), predecessor_indexed_kernel(s.md, "0", std::nullopt)), want);
  EXPECT_EQ(predecessor_indexed_kernel(s.g, "0", std::nullopt).level, (std::vector<std::uint64_t>{0, 1, 1, 2}));
  // A source that isn't in the graph gives an empty result, not an error.
  EXPECT_TRUE(predecessor_lists(s.g, "zz", std::nullopt).order.empty());
  EXPECT_TRUE(predecessor_indexed_kernel(s.md, "zz", std::nullopt).order.empty());
}

// The two searches take different cutoff types: signed for the indexed kernel, which may be given
// a negative value, and unsigned for the list version.
struct CutoffCase {
  std::optional<std::int64_t> indexed;
  std::optional<std::uint64_t> lists;
  std::size_t indexed_nodes, lists_nodes;
};

class PredecessorCutoffs : public ::testing::TestWithParam<CutoffCase> {};

TEST_P(PredecessorCutoffs, DifferOnlyAtZero) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  for (auto [u, v] : qvx_test::Pairs{{"0", "1"}, {"1", "2"}, {"2", "3"}}) g.add_edge(u, v, {});
  const auto& c = GetParam();
  EXPECT_EQ(predecessor_indexed_kernel(g, "0", c.indexed).order.size(), c.indexed_nodes);
  EXPECT_EQ(predecessor_lists(g, "0", c.lists).order.size(), c.lists_nodes);
}

// On the path 0-1-2-3, cutoff 0 makes the indexed kernel still reach node 1, as cutoff 1 does,
// while the list version stops at the source. With -1 the indexed kernel reaches all four nodes,
// the same as with no cutoff.
INSTANTIATE_TEST_SUITE_P(Path, PredecessorCutoffs,
                         ::testing::Values(CutoffCase{0, 0, 2, 1}, CutoffCase{1, 1, 2, 2}, CutoffCase{2, 2, 3, 3},
                                           CutoffCase{-1, std::nullopt, 4, 4}, CutoffCase{std::nullopt, 99, 4, 4}));

}  // namespace
