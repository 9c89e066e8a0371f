// Indexed keyed batches of the MultiDiGraph store: endpoints by dense index (existing nodes below
// the node count, new names after), keys given, chosen as a keyless add_edge chooses them or taken
// from an earlier item, ordered pairs, one record, and the fresh integer-prefix build.

#include <gtest/gtest.h>

#include "multidigraph_store_test_util.hpp"

namespace {

using namespace multidigraph_store_test;
using Item = MultiDiGraph::IndexKeyedEdgeItem;
using Rule = MultiDiGraph::KeyRule;

// Builds one batch item. What key means depends on the rule: the key itself for Given, the
// position of an earlier item in the same batch for SameAs, and for Choose the tests pass 0, which
// does not decide the result.
Item item(std::uint64_t u, std::uint64_t v, std::uint64_t key, Rule rule, AttrMap a = {}) {
  Item it{u, v, key, std::move(a)};
  it.rule = rule;
  return it;
}

// Five items go into a store that already holds a -> b. Indices 0 and 1 are the existing "a" and
// "b"; index 2 equals the old node count and so means the first new name, "c".
TEST(MultiDiGraphStoreIndexedBatch, KeysFollowTheirRulesPerDirection) {
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", 0, {});
  g.add_edge("a", "b", 2, {});
  const std::uint64_t rev = g.revision();
  std::vector<Item> items;
  // The choice starts at the number of keys held and steps up past those in use. With {0, 2} it
  // tries 2, which is taken, and gets 3; with {0, 2, 3} it tries 3 and gets 4.
  items.push_back(item(0, 1, 0, Rule::Choose));                                    // a -> b holds {0, 2}: 3
  items.push_back(item(0, 1, 0, Rule::Choose));                                    // then 4
  items.push_back(item(1, 0, 0, Rule::Choose));                                    // b -> a: its own keys
  items.push_back(item(2, 0, 9, Rule::Given, attrs({{"w", CgseValue::from_int(1)}})));  // "c" is new
  // The 3 refers to the item at position 3, counted from zero, which is c -> a with key 9. This
  // item therefore lands on the same edge and merges c into it instead of creating a fifth edge.
  items.push_back(item(2, 0, 3, Rule::SameAs, attrs({{"c", CgseValue::from_int(2)}})));
  std::vector<std::uint64_t> keys;
  EXPECT_EQ(g.extend_keyed_edges_by_index_unrecorded({"c"}, std::move(items), keys), 4u);
  // One key is reported per item, in item order, including the merged one. That is why 9 appears
  // twice while the call returns 4.
  EXPECT_EQ(keys, (std::vector<std::uint64_t>{3, 4, 0, 9, 9}));
  EXPECT_EQ(node_names(g), (Names{"a", "b", "c"}));
  EXPECT_EQ(*g.edge_attrs("c", "a", 9), attrs({{"w", CgseValue::from_int(1)}, {"c", CgseValue::from_int(2)}}));
  EXPECT_EQ(g.edge_attrs("a", "c", 9), nullptr);
  // The record carries the name of the keyed batch, not that of the indexed method called here.
  EXPECT_EQ(op_of(last_record(g)), "extend_keyed_edges_with_attrs_unrecorded");
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "4"}}));
  EXPECT_GT(g.revision(), rev);
  expect_consistent(g);
}

// The fresh build follows the same key choice, starting from pairs without keys: x -> y gets 0 and
// then 1, and y -> x starts again at 0 because each direction has its own keys.
TEST(MultiDiGraphStoreIndexedBatch, FreshBuildReportsKeys) {
  MultiDiGraph g(CompatibilityMode::strict);
  std::vector<Item> items;
  items.push_back(item(0, 1, 0, Rule::Choose));
  items.push_back(item(0, 1, 0, Rule::Choose));
  items.push_back(item(1, 0, 0, Rule::Choose));
  std::vector<std::uint64_t> keys;
  EXPECT_EQ(g.extend_fresh_index_keyed_edges_with_attrs_unrecorded({"x", "y"}, std::move(items), keys), 3u);
  EXPECT_EQ(keys, (std::vector<std::uint64_t>{0, 1, 0}));
  EXPECT_EQ(walk(g), (Arcs{{"x", "y", 0}, {"x", "y", 1}, {"y", "x", 0}}));
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_node_count", "2"}, {"batch_edge_count", "3"}}));
  expect_consistent(g);
}

TEST(MultiDiGraphStoreIndexedBatch, FreshIntegerPrefix) {
  MultiDiGraph g(CompatibilityMode::strict);
  // The nodes are named after the integers below 3, and each triple is source, target and key. The
  // third triple repeats the first and adds nothing, so three nodes and three edges give revision
  // 6.
  g.extend_fresh_int_prefix_keyed_edges_unrecorded(3, {{0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 4}});
  EXPECT_EQ(node_names(g), (Names{"0", "1", "2"}));
  EXPECT_EQ(walk(g), (Arcs{{"0", "1", 0}, {"1", "0", 0}, {"2", "2", 4}}));
  EXPECT_EQ(g.edge_count(), 3u);
  EXPECT_EQ(op_of(last_record(g)), "extend_fresh_int_prefix_keyed_edges_unrecorded");
  EXPECT_EQ(g.revision(), 6u);
  expect_consistent(g);
  // A store that already has nodes is refused with an exception here, even for an empty edge list,
  // unlike the fresh build by names, which returns 0.
  EXPECT_THROW(g.extend_fresh_int_prefix_keyed_edges_unrecorded(1, {}), qvx::Error);
}

}  // namespace
