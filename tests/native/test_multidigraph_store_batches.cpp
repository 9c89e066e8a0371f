// Batch inserts of the MultiDiGraph store: one summary record per call, revision steps including
// merges that change existing values, and the fresh bulk build by positions.

#include <gtest/gtest.h>

#include "multidigraph_store_test_util.hpp"

namespace {

using namespace multidigraph_store_test;
using Item = MultiDiGraph::KeyedEdgeItem;
using IndexItem = MultiDiGraph::IndexKeyedEdgeItem;

// Checks how far each kind of batch moves the revision, always relative to the state after the two
// add_node calls. A batch that creates nothing and changes nothing leaves it alone, a changed
// value adds one step, and each new node adds one.
TEST(MultiDiGraphStoreBatches, ExtendNodes) {
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_node("a", attrs({{"x", CgseValue::from_int(1)}}));
  g.add_node("b", {});
  const std::size_t records = record_count(g);
  const std::uint64_t rev = g.revision();

  // Only existing names, nothing changed: no record, no revision step.
  EXPECT_FALSE(g.extend_nodes_with_attrs_unrecorded(std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(record_count(g), records);

  // A merge that changes a value is a change even without new nodes.
  std::vector<std::pair<std::string, AttrMap>> merge;
  // "a" already holds x = 1, so this merge overwrites it with 2. The return value stays false
  // because it reports new nodes, not changed values; the revision is what shows the change, and
  // no record is written.
  merge.emplace_back("a", attrs({{"x", CgseValue::from_int(2)}}));
  EXPECT_FALSE(g.extend_nodes_with_attrs_unrecorded(std::move(merge)));
  EXPECT_EQ(*g.node_attrs("a"), attrs({{"x", CgseValue::from_int(2)}}));
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(record_count(g), records);

  // Two of the three names are new. The revision goes from rev + 1 to rev + 3, and
  // batch_node_count is 2 rather than the 3 names passed. The known "a" in the middle keeps its
  // place, so "c" and "d" are appended after "b".
  EXPECT_TRUE(g.extend_nodes_with_attrs_unrecorded(std::vector<std::string>{"c", "a", "d"}));
  EXPECT_EQ(g.revision(), rev + 3);
  EXPECT_EQ(op_of(last_record(g)), "extend_nodes_with_attrs_unrecorded");
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_node_count", "2"}}));
  EXPECT_EQ(node_names(g), (Names{"a", "b", "c", "d"}));
  EXPECT_EQ(succ(g, "c"), Names{});
  expect_consistent(g);
}

TEST(MultiDiGraphStoreBatches, ExtendKeyedEdges) {
  MultiDiGraph g(CompatibilityMode::strict);
  // An empty batch creates nothing and leaves no record, so the record checked further down can
  // come only from the real batch.
  EXPECT_EQ(g.extend_keyed_edges_with_attrs_unrecorded({}).first, 0u);
  EXPECT_EQ(record_count(g), 0u);

  std::vector<Item> items;
  // Four items make three edges. The second repeats the pair and key of the first, so its
  // attributes are merged into that edge, and both w and c are found on key 4 afterwards.
  items.push_back({"a", "b", 4, attrs({{"w", CgseValue::from_int(1)}})});
  items.push_back({"a", "b", 4, attrs({{"c", CgseValue::from_int(2)}})});
  items.push_back({"s", "s", 0, {}});
  items.push_back({"a", "b", 1, {}});
  const auto [count, action] = g.extend_keyed_edges_with_attrs_unrecorded(std::move(items));
  EXPECT_EQ(count, 3u);
  EXPECT_TRUE(action);
  // The batch creates three nodes as well as three edges, yet the revision ends at 3 and not 6:
  // endpoints created along the way add no steps on top.
  EXPECT_EQ(g.revision(), 3u);  // merges alongside creations need no step of their own
  EXPECT_EQ(g.node_count(), 3u);
  EXPECT_EQ(*g.edge_attrs("a", "b", 4), attrs({{"w", CgseValue::from_int(1)}, {"c", CgseValue::from_int(2)}}));
  // Keys of a pair come out in the order they were added, 4 before 1, not sorted by number.
  EXPECT_EQ(walk(g), (Arcs{{"a", "b", 4}, {"a", "b", 1}, {"s", "s", 0}}));
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "3"}}));
  expect_consistent(g);

  // Merges into existing keys that change values advance the revision once, without a record.
  const std::size_t records = record_count(g);
  // One item changes w from 1 to 9 and the other changes nothing. The call returns 0 since no edge
  // is created, and the revision goes from 3 to 4. Sending w = 9 again below finds an equal value
  // and leaves it at 4.
  std::vector<Item> again;
  again.push_back({"a", "b", 4, attrs({{"w", CgseValue::from_int(9)}})});
  again.push_back({"s", "s", 0, {}});
  EXPECT_EQ(g.extend_keyed_edges_with_attrs_unrecorded(std::move(again)).first, 0u);
  EXPECT_EQ(g.revision(), 4u);
  EXPECT_EQ(record_count(g), records);
  std::vector<Item> same;
  same.push_back({"a", "b", 4, attrs({{"w", CgseValue::from_int(9)}})});
  g.extend_keyed_edges_with_attrs_unrecorded(std::move(same));
  EXPECT_EQ(g.revision(), 4u);
}

// The fresh build takes endpoints as positions in the list of names. It works on an empty store;
// one that already holds a node is left untouched and the call returns 0 instead of throwing.
TEST(MultiDiGraphStoreBatches, FreshIndexBuild) {
  MultiDiGraph busy(CompatibilityMode::strict);
  busy.add_node("x", {});
  const std::uint64_t rev = busy.revision();
  std::vector<IndexItem> one;
  one.push_back({0, 0, 0, {}});
  EXPECT_EQ(busy.extend_fresh_index_keyed_edges_with_attrs_unrecorded({"a"}, std::move(one)), 0u);
  EXPECT_EQ(busy.revision(), rev);
  EXPECT_EQ(node_names(busy), Names{"x"});

  MultiDiGraph empty_edges(CompatibilityMode::strict);
  // Names without edges are still built: the 0 returned counts edges, while the three nodes give
  // three revision steps and a record.
  EXPECT_EQ(empty_edges.extend_fresh_index_keyed_edges_with_attrs_unrecorded({"a", "b", "c"}, {}), 0u);
  EXPECT_EQ(empty_edges.revision(), 3u);
  EXPECT_EQ(evidence(last_record(empty_edges)), (Pairs{{"batch_node_count", "3"}, {"batch_edge_count", "0"}}));

  MultiDiGraph g(CompatibilityMode::strict);
  std::vector<IndexItem> items;
  // Positions 2 and 0 stand for "b" and "a", so this is b -> a with key 7. The third item names
  // the same edge again and its w = 2 replaces the 1, leaving two edges from four items.
  items.push_back({2, 0, 7, attrs({{"w", CgseValue::from_int(1)}})});
  items.push_back({0, 3, 0, {}});  // position equal to the number of names: skipped
  items.push_back({2, 0, 7, attrs({{"w", CgseValue::from_int(2)}})});
  items.push_back({1, 1, 0, {}});  // "a" repeated: the same node
  EXPECT_EQ(g.extend_fresh_index_keyed_edges_with_attrs_unrecorded({"a", "a", "b"}, std::move(items)), 2u);
  EXPECT_EQ(node_names(g), (Names{"a", "b"}));
  // The walk follows node order, so the loop on "a" comes first although its item was the last one
  // given.
  EXPECT_EQ(walk(g), (Arcs{{"a", "a", 0}, {"b", "a", 7}}));
  EXPECT_EQ(*g.edge_attrs("b", "a", 7), attrs({{"w", CgseValue::from_int(2)}}));
  // Three names and two created edges give 5. The repeated "a" counts here and in
  // batch_node_count, even though the store ends up with two nodes.
  EXPECT_EQ(g.revision(), 5u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_node_count", "3"}, {"batch_edge_count", "2"}}));
  expect_consistent(g);
}

}  // namespace
