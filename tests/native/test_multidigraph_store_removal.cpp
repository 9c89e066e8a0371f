// The MultiDiGraph store's bulk node removal: both roads (edge-store pass and row walk) against
// one-by-one removal, row order of the survivors, revision steps and what the listener hears.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/store_listener.hpp"
#include "multidigraph_store_test_util.hpp"

namespace {

using namespace multidigraph_store_test;

struct Recorder final : qvx_classes::StoreListener {
  void edge_removed(std::size_t, std::size_t) noexcept override {}
  void edges_cleared() noexcept override { ++clears; }
  void node_removed(std::uint64_t slot) noexcept override { slots.push_back(slot); }
  void slots_compacted(const std::vector<std::uint64_t>&) noexcept override { ++compactions; }
  std::vector<std::uint64_t> slots;
  int clears = 0, compactions = 0;
};

// A ring of n nodes with parallel edges both ways and a self-loop at every node.
MultiDiGraph ring(int n) {
  MultiDiGraph g(CompatibilityMode::strict);
  for (int i = 0; i < n; ++i) {
    const std::string a = std::to_string(i), b = std::to_string((i + 1) % n);
    add(g, a, b);
    add(g, a, b);
    add(g, b, a);
    add(g, a, a);
  }
  return g;
}

void expect_same(const MultiDiGraph& a, const MultiDiGraph& b) {
  EXPECT_EQ(walk(a), walk(b));
  EXPECT_EQ(node_names(a), node_names(b));
  EXPECT_EQ(a.edge_count(), b.edge_count());
  for (const auto& n : node_names(a)) {
    EXPECT_EQ(succ(a, n), succ(b, n)) << n;
    EXPECT_EQ(pred(a, n), pred(b, n)) << n;
  }
}

TEST(MultiDiGraphStoreRemoval, BulkEqualsOneByOneOnBothRoads) {
  // One doomed node of twelve walks rows; eight of twelve take the edge-store pass.
  for (const std::vector<std::string_view>& doomed :
       {std::vector<std::string_view>{"3"}, std::vector<std::string_view>{"0", "1"},
        std::vector<std::string_view>{"0", "2", "4", "6", "8", "10", "11", "1"}}) {
    MultiDiGraph bulk = ring(12), single = ring(12);
    const std::uint64_t r0 = bulk.revision();
    EXPECT_EQ(bulk.remove_nodes_from(doomed), doomed.size());
    EXPECT_EQ(bulk.revision(), r0 + doomed.size());
    for (auto n : doomed) single.remove_node(n);
    expect_same(bulk, single);
    expect_consistent(bulk);
  }
}

TEST(MultiDiGraphStoreRemoval, SurvivingRowsKeepTheirOrder) {
  MultiDiGraph g(CompatibilityMode::strict);
  for (const char* v : {"e", "a", "d", "b", "c"}) {
    add(g, "hub", v);
    add(g, v, "hub");
  }
  EXPECT_EQ(g.remove_nodes_from({"a", "b", "zz", "a"}), 2u);
  EXPECT_EQ(succ(g, "hub"), (Names{"e", "d", "c"}));
  EXPECT_EQ(pred(g, "hub"), (Names{"e", "d", "c"}));
  EXPECT_EQ(g.edge_count(), 6u);
  expect_consistent(g);
}

TEST(MultiDiGraphStoreRemoval, NothingToRemoveChangesNothing) {
  MultiDiGraph g = ring(3);
  const std::uint64_t r0 = g.revision();
  EXPECT_EQ(g.remove_nodes_from({"zz"}), 0u);
  EXPECT_EQ(g.revision(), r0);
  EXPECT_EQ(g.edge_count(), 12u);
}

TEST(MultiDiGraphStoreRemoval, ListenerHearsRemovedSlotsCompactionAndClearing) {
  MultiDiGraph g = ring(6);
  Recorder r;
  g.set_listener(&r);
  const std::uint64_t s1 = *g.node_table().slot_of("1"), s4 = *g.node_table().slot_of("4");
  g.remove_nodes_from({"1", "4"});
  EXPECT_EQ(r.slots, (std::vector<std::uint64_t>{s1, s4}));
  EXPECT_EQ(r.compactions, 0);
  g.remove_node("0");
  g.remove_nodes_from({"2"});
  EXPECT_EQ(r.slots.size(), 4u);
  EXPECT_EQ(r.compactions, 1);  // holes outnumbered the two live nodes
  EXPECT_EQ(node_names(g), (Names{"3", "5"}));
  g.clear_edges();
  EXPECT_EQ(r.clears, 1);
  g.clear_edges();  // nothing left to clear: no word
  EXPECT_EQ(r.clears, 1);
  expect_consistent(g);
}

}  // namespace
