// The MultiGraph store tells its listener which node slots were freed (the binding keeps live node
// dicts by slot, and the store hands freed slots to the next nodes) and when every edge went.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "classes/store_listener.hpp"
#include "multigraph_store_test_util.hpp"

namespace {

using mg_test::fresh;
using qvx_classes::MultiGraph;

struct Recorder final : qvx_classes::StoreListener {
  void edge_removed(std::size_t, std::size_t) noexcept override { ++edge_calls; }
  void edges_cleared() noexcept override { ++clears; }
  void node_removed(std::uint64_t slot) noexcept override { slots.push_back(slot); }
  void slots_compacted(const std::vector<std::uint64_t>&) noexcept override { ++compactions; }
  std::vector<std::uint64_t> slots;
  int edge_calls = 0, clears = 0, compactions = 0;
};

std::uint64_t slot(const MultiGraph& g, std::string_view n) { return *g.node_table().slot_of(n); }

TEST(MultiGraphStoreListener, RemovedNodesReportTheirSlotsWhichTheNextNodesReuse) {
  MultiGraph g = fresh();
  Recorder r;
  g.set_listener(&r);
  for (const char* n : {"a", "b", "c", "d"}) g.add_node(n, {});
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(g.add_edge("a", "b", std::nullopt, {})));
  const std::uint64_t sb = slot(g, "b"), sc = slot(g, "c"), sd = slot(g, "d");
  EXPECT_TRUE(g.remove_node("b"));
  EXPECT_FALSE(g.remove_node("b"));  // absent: no report
  EXPECT_EQ(r.slots, std::vector<std::uint64_t>({sb}));
  EXPECT_EQ(g.remove_nodes_from({"d", "zz", "c", "d"}), 2u);
  EXPECT_EQ(r.slots, std::vector<std::uint64_t>({sb, sd, sc}));
  EXPECT_EQ(r.compactions, 0);
  // The freed slots go to new nodes: whatever the owner kept there had to go with the old ones.
  g.add_node("e", {});
  g.add_node("f", {});
  g.add_node("g", {});
  std::vector<std::uint64_t> reused = {slot(g, "e"), slot(g, "f"), slot(g, "g")};
  std::sort(reused.begin(), reused.end());
  std::vector<std::uint64_t> freed = {sb, sc, sd};
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(reused, freed);
}

TEST(MultiGraphStoreListener, ClearingEdgesIsReportedOnceAndOnlyWhenThereWereEdges) {
  MultiGraph g = fresh();
  Recorder r;
  g.set_listener(&r);
  g.clear_edges();
  EXPECT_EQ(r.clears, 0);
  g.add_edge("a", "b", std::nullopt, {});
  g.add_edge("a", "b", std::nullopt, {});
  g.clear_edges();
  EXPECT_EQ(r.clears, 1);
  EXPECT_EQ(g.edge_count(), 0u);
  EXPECT_TRUE(r.slots.empty());
}

}  // namespace
