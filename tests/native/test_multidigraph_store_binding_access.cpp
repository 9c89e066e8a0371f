// The reads and the insertion the binding makes of the MultiDiGraph store: key lists and counts of
// a pair, the gate asked before anything changes, and the unrecorded first edge of a fresh pair.

#include <gtest/gtest.h>

#include <string>

#include "classes/fail_closed.hpp"
#include "multidigraph_store_test_util.hpp"

namespace {

using namespace multidigraph_store_test;
using qvx_classes::PairLookup;

TEST(MultiDiGraphBindingAccess, PairKeysAndCountsByNameAndDenseIndex) {
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", std::nullopt, {});
  g.add_edge("a", "b", 7, {});
  g.add_edge("b", "a", std::nullopt, {});
  EXPECT_EQ(g.edge_keys_or_empty("a", "b"), (Keys{0, 7}));
  EXPECT_EQ(g.edge_keys_or_empty("b", "a"), (Keys{0}));
  EXPECT_EQ(g.edge_keys_or_empty("a", "a"), Keys{});
  EXPECT_EQ(g.edge_keys_or_empty("a", "zz"), Keys{});
  EXPECT_EQ(g.pair_key_count("a", "b"), 2u);
  EXPECT_EQ(g.pair_key_count("b", "a"), 1u);
  EXPECT_EQ(g.pair_key_count("zz", "a"), 0u);
  EXPECT_EQ(g.pair_key_count_dense(0, 1), 2u);
  EXPECT_EQ(g.pair_key_count_dense(1, 1), 0u);
  EXPECT_EQ(g.pair_key_count_dense(0, 9), 0u);
  EXPECT_TRUE(g.pair_has_key_dense(0, 1, 7));
  EXPECT_FALSE(g.pair_has_key_dense(0, 1, 1));
  EXPECT_FALSE(g.pair_has_key_dense(1, 0, 7));
  EXPECT_FALSE(g.pair_has_key_dense(0, 9, 0));
  // With a hole in the node table the dense indices are still those of the live nodes.
  g.add_edge("c", "a", 3, {});
  g.add_node("x", {});
  ASSERT_TRUE(g.remove_node("x"));
  ASSERT_TRUE(g.remove_node("b"));
  EXPECT_EQ(g.pair_key_count_dense(1, 0), 1u);  // c -> a
  EXPECT_TRUE(g.pair_has_key_dense(1, 0, 3));
  EXPECT_EQ(g.pair_key_count_dense(0, 1), 0u);
  g.add_edge("a", "b", std::nullopt, {});
  g.add_edge("a", "b", 7, {});
  g.add_edge("b", "a", std::nullopt, {});
  expect_consistent(g);
  EXPECT_EQ(g.node_at(2), std::optional<std::string_view>("b"));
  EXPECT_EQ(g.pair_key_count_dense(0, 2), 2u);
  EXPECT_EQ(g.node_at(1), std::optional<std::string_view>("c"));
  EXPECT_EQ(g.node_at(3), std::nullopt);
}

TEST(MultiDiGraphBindingAccess, GateIsAskedWithoutChangingTheStore) {
  MultiDiGraph g(CompatibilityMode::strict);
  AttrMap bad = attrs({{"__qvx_incompatible_x", CgseValue::from_int(1)}});
  EXPECT_TRUE(g.would_refuse_edge("a", "b", bad));
  EXPECT_FALSE(g.would_refuse_edge("a", "b", attrs({{"w", CgseValue::from_int(1)}})));
  EXPECT_EQ(g.node_count(), 0u);
  EXPECT_EQ(record_count(g), 0u);
  // The store's own add_edge refuses the same edge, with its record and without a node.
  EXPECT_THROW(g.add_edge("a", "b", std::nullopt, std::move(bad)), qvx_classes::FailClosed);
  EXPECT_EQ(g.node_count(), 0u);
  EXPECT_EQ(record_count(g), 1u);
}

TEST(MultiDiGraphBindingAccess, UnrecordedInsertTakesOnlyAFreshPair) {
  MultiDiGraph g(CompatibilityMode::strict);
  const auto r0 = g.revision();
  const auto first = g.insert_keyed_edge_unrecorded("u", "v", 9, attrs({{"w", CgseValue::from_int(2)}}));
  EXPECT_TRUE(first.inserted);
  EXPECT_EQ(first.key, 9u);
  EXPECT_GT(g.revision(), r0);
  EXPECT_EQ(record_count(g), 0u);
  EXPECT_EQ(walk(g), (Arcs{{"u", "v", 9}}));
  EXPECT_EQ(succ(g, "u"), (Names{"v"}));
  EXPECT_EQ(pred(g, "v"), (Names{"u"}));
  EXPECT_EQ(pred_keys(g, "v", "u"), (Keys{9}));
  ASSERT_NE(g.edge_attrs("u", "v", 9), nullptr);
  EXPECT_EQ(g.edge_count(), 1u);
  // A pair that has an edge is left as it is.
  const auto r1 = g.revision();
  const auto second = g.insert_keyed_edge_unrecorded("u", "v", 3, {});
  EXPECT_FALSE(second.inserted);
  EXPECT_EQ(g.revision(), r1);
  EXPECT_EQ(walk(g), (Arcs{{"u", "v", 9}}));
  // The reverse pair is fresh; a self-loop creates its node once.
  EXPECT_TRUE(g.insert_keyed_edge_unrecorded("v", "u", 0, {}).inserted);
  EXPECT_TRUE(g.insert_keyed_edge_unrecorded("s", "s", 4, {}).inserted);
  EXPECT_EQ(node_names(g), (Names{"u", "v", "s"}));
  EXPECT_EQ(succ(g, "s"), (Names{"s"}));
  EXPECT_EQ(g.edge_count(), 3u);
  expect_consistent(g);
}

TEST(MultiDiGraphBindingAccess, UnrecordedInsertKeepsACurrentPairIndexExact) {
  MultiDiGraph g(CompatibilityMode::strict);
  for (int i = 0; i < 10; ++i) g.add_edge("s" + std::to_string(i), "t" + std::to_string(i), std::nullopt, {});
  while (!g.pair_index_current()) g.dense_pair_lookup(0, 1);
  ASSERT_TRUE(g.insert_keyed_edge_unrecorded("t0", "s0", 5, {}).inserted);
  EXPECT_TRUE(g.pair_index_current());
  const auto hit = g.dense_pair_lookup(1, 0);
  ASSERT_EQ(hit.kind, PairLookup::Kind::Present);
  EXPECT_EQ(g.edge_attrs_dense(1, 0, 5), g.edge_attrs("t0", "s0", 5));
  // New endpoints enter the index with their dense positions.
  ASSERT_TRUE(g.insert_keyed_edge_unrecorded("s0", "fresh", 0, {}).inserted);
  EXPECT_EQ(g.pair_key_count_dense(0, 20), 1u);
  EXPECT_TRUE(g.has_edge_dense(0, 20));
  expect_consistent(g);
}

}  // namespace
