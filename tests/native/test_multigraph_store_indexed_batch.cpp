// The indexed keyed batches of the multigraph store: endpoints by dense index (existing nodes, then
// the new names), keys given, chosen as a keyless add_edge chooses them, or taken from an earlier item.

#include <gtest/gtest.h>

#include "multigraph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace mg_test;
using Item = MultiGraph::IndexKeyedEdgeItem;
using Rule = MultiGraph::KeyRule;

const auto& last_record(const MultiGraph& g) { return g.runtime_policy().decision_log().records().back(); }
std::size_t record_count(const MultiGraph& g) { return g.runtime_policy().decision_log().records().size(); }

// Indices 0 and 1 are the held nodes a and b; 2 and 3 are the new names c and d, in the order
// given.
TEST(MultiGraphIndexedBatch, KeysChosenGivenAndRepeated) {
  MultiGraph g = fresh();
  add(g, "a", "b", 0);
  add(g, "a", "b", 2);
  const auto r0 = g.revision();
  std::vector<Item> items;
  items.push_back({0, 1, 0, Rule::Choose, {}});  // a-b holds {0, 2}: the count 2 is taken, so 3
  // The reversed pair is the same a-b edge set, now {0, 2, 3}: the count 3 is taken, so the key is
  // 4.
  items.push_back({1, 0, 0, Rule::Choose, {}});
  items.push_back({2, 0, 0, Rule::Choose, ints({{"w", 1}})});  // the new node c
  // Under SameAs the third field is the position of an earlier item, not a key: items[2] was given
  // key 0, so this one gets key 0 too.
  items.push_back({2, 0, 2, Rule::SameAs, ints({{"w", 5}})});  // the same edge again: merges
  items.push_back({3, 3, 9, Rule::Given, {}});          // the new node d, a self-loop
  std::vector<std::uint64_t> keys;
  // Five items make four new edges, as the merge isn't counted, but the keys handed back still
  // have one entry per item.
  EXPECT_EQ(g.extend_keyed_edges_by_index_unrecorded({"c", "d"}, std::move(items), keys), 4u);
  EXPECT_EQ(keys, (std::vector<std::uint64_t>{3, 4, 0, 0, 9}));
  EXPECT_EQ(names(g.nodes_ordered()), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(row_keys(g, "a", "b"), (std::vector<std::uint64_t>{0, 2, 3, 4}));
  ASSERT_NE(g.edge_attrs("a", "c", 0), nullptr);
  EXPECT_EQ(*g.edge_attrs("a", "c", 0), ints({{"w", 5}}));
  // One step for each new edge; the merge and the two new nodes add none here, unlike the fresh
  // build below.
  EXPECT_EQ(g.revision(), r0 + 4);
  EXPECT_EQ(last_record(g).operation.view(), "extend_keyed_edges_with_attrs_unrecorded");
  expect_consistent(g);
}

// The held a-b edge has key 0, so the given key 0 merges: no new edge is counted and no record is
// written, yet the changed map still moves the revision by one.
TEST(MultiGraphIndexedBatch, OnlyMergesStepTheRevisionOnce) {
  MultiGraph g = fresh();
  add(g, "a", "b", std::nullopt, ints({{"w", 1}}));
  const auto r0 = g.revision();
  const auto n0 = record_count(g);
  std::vector<Item> items{{0, 1, 0, Rule::Given, ints({{"w", 2}})}};
  std::vector<std::uint64_t> keys;
  EXPECT_EQ(g.extend_keyed_edges_by_index_unrecorded({}, std::move(items), keys), 0u);
  EXPECT_EQ(g.revision(), r0 + 1);
  EXPECT_EQ(record_count(g), n0);
}

TEST(MultiGraphIndexedBatch, AfterRemovalsIndicesFollowNodeOrder) {
  MultiGraph g = fresh();
  for (const char* n : {"a", "b", "c"}) g.add_node(n, {});
  ASSERT_TRUE(g.remove_node("a"));  // b and c now sit at dense 0 and 1; "d" reuses a's slot
  // An index is a position in node order, not a slot. With two nodes held, index 2 is the first
  // new name, d, though d takes slot 0; read as slots, the first item would join d to c.
  std::vector<Item> items{{0, 2, 0, Rule::Choose, {}}, {1, 2, 0, Rule::Choose, {}}};
  std::vector<std::uint64_t> keys;
  EXPECT_EQ(g.extend_keyed_edges_by_index_unrecorded({"d"}, std::move(items), keys), 2u);
  EXPECT_EQ(names(g.nodes_ordered()), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(row_keys(g, "d", "b"), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(row_keys(g, "d", "c"), (std::vector<std::uint64_t>{0}));
  expect_consistent(g);
}

TEST(MultiGraphIndexedBatch, FreshBuildRecordsNodesAndEdges) {
  MultiGraph g = fresh();
  std::vector<Item> items{{0, 1, 0, Rule::Choose, {}}, {1, 0, 0, Rule::Choose, {}}, {2, 2, 0, Rule::Choose, {}}};
  std::vector<std::uint64_t> keys;
  EXPECT_EQ(g.extend_fresh_index_keyed_edges_with_attrs_unrecorded({"x", "y", "z"}, std::move(items), keys), 3u);
  // x-y gets 0, y-x is the same pair and gets 1, and the self-loop on z starts again at 0.
  EXPECT_EQ(keys, (std::vector<std::uint64_t>{0, 1, 0}));
  // Three new nodes and three new edges each count one step.
  EXPECT_EQ(g.revision(), 6u);
  const auto& r = last_record(g);
  EXPECT_EQ(r.operation.view(), "extend_fresh_index_keyed_edges_with_attrs_unrecorded");
  ASSERT_EQ(r.evidence.size(), 2u);
  EXPECT_EQ(r.evidence[0].signal.view(), "batch_node_count");
  EXPECT_EQ(r.evidence[0].observed_value.view(), "3");
  EXPECT_EQ(r.evidence[1].signal.view(), "batch_edge_count");
  EXPECT_EQ(r.evidence[1].observed_value.view(), "3");
  expect_consistent(g);
  // Only on a store without nodes or edges.
  std::vector<Item> more{{0, 1, 0, Rule::Choose, {}}};
  EXPECT_THROW(g.extend_fresh_index_keyed_edges_with_attrs_unrecorded({}, std::move(more), keys), qvx::Error);
}

TEST(MultiGraphIndexedBatch, ANameTheStoreHoldsIsAnInternalFailure) {
  MultiGraph g = fresh();
  g.add_node("a", {});
  std::vector<std::uint64_t> keys;
  // The item list is empty, so the throw comes from the repeated name alone.
  EXPECT_THROW(g.extend_keyed_edges_by_index_unrecorded({"a"}, {}, keys), qvx::Error);
}

}  // namespace
