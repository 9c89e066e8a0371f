/*
 * Pins down the rules for single edits of the store: how an edge key is chosen, when a pair's cell
 * is inline or a map, when the revision steps, what goes into the decision log and how slots of
 * removed nodes are reused. The tests make a few edits and then compare several views of the same
 * state, such as the edge store, the adjacency rows, the node order and the log. Many end with the
 * shared consistency check, so an edit that updates one view must update the others too.
 */
#include <gtest/gtest.h>

#include "multigraph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace mg_test;
using qvx_classes::Refusal;

// Flattens the evidence to "signal=value" strings in recorded order. Callers index into the
// result, so the order of the terms is part of what is tested.
std::vector<std::string> evidence_values(const qvx::runtime::DecisionRecord& r) {
  std::vector<std::string> out;
  for (const auto& t : r.evidence)
    out.push_back(std::string(t.signal.view()) + "=" + std::string(t.observed_value.view()));
  return out;
}

// Refers to the entry that is last at the time of the call, so fetch it again after each recorded
// edit.
const qvx::runtime::DecisionRecord& last_record(const MultiGraph& g) {
  return g.runtime_policy().decision_log().records().back();
}

TEST(MultiGraphKeys, KeylessAddsCountAndStepPastKeysInUse) {
  MultiGraph g = fresh();
  EXPECT_EQ(add(g, "a", "b"), 0u);
  EXPECT_EQ(add(g, "a", "b"), 1u);
  // Swapped endpoints share one key sequence: the pair already holds keys 0 and 1, so the count
  // gives 2.
  EXPECT_EQ(add(g, "b", "a"), 2u);
  ASSERT_TRUE(g.remove_edge("a", "b", 1));
  // Two keys left (0, 2): the count 2 is taken, so the next key is 3.
  EXPECT_EQ(add(g, "a", "b"), 3u);
  // Keys come back in insertion order, and the freed key 1 is not filled in.
  EXPECT_EQ(g.edge_keys_or_empty("b", "a"), (std::vector<std::uint64_t>{0, 2, 3}));
  EXPECT_EQ(row_keys(g, "a", "b"), (std::vector<std::uint64_t>{0, 2, 3}));
  expect_consistent(g);

  MultiGraph h = fresh();
  EXPECT_EQ(add(h, "x", "y", 5), 5u);
  // The pair holds one key, so the count proposes 1. That is free and is taken, although it is
  // smaller than the given key 5.
  EXPECT_EQ(add(h, "x", "y"), 1u);
  EXPECT_EQ(h.edge_keys_or_empty("x", "y"), (std::vector<std::uint64_t>{5, 1}));
  const auto* cell = h.edge_store().get({0, 1});
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(cell->is_inline());
  expect_consistent(h);
}

TEST(MultiGraphKeys, SinglePairStaysInlineAndMapFormNeverReverts) {
  MultiGraph g = fresh();
  add(g, "a", "b", 7, ints({{"w", 1}}));
  const auto* cell = g.edge_store().get({0, 1});
  ASSERT_NE(cell, nullptr);
  // The inline form depends on there being a single key, not on its value: 7 is kept inline just
  // as 0 would be.
  EXPECT_TRUE(cell->is_inline());
  EXPECT_TRUE(g.adjacency()[0].get(1)->is_inline());
  add(g, "a", "b", 8);
  ASSERT_TRUE(g.remove_edge("a", "b", 7));
  // The cell is looked up afresh so that the test does not rely on the earlier pointer surviving
  // the edits.
  cell = g.edge_store().get({0, 1});
  ASSERT_NE(cell, nullptr);
  // Key 8 made this a map, and it stays one with a single key left.
  EXPECT_FALSE(cell->is_inline());
  EXPECT_EQ(cell->keys(), (std::vector<std::uint64_t>{8}));
  EXPECT_EQ(row_keys(g, "b", "a"), (std::vector<std::uint64_t>{8}));
  // The row entry goes only with the last key.
  ASSERT_TRUE(g.remove_edge("a", "b", std::nullopt));
  EXPECT_FALSE(g.has_edge("a", "b"));
  EXPECT_TRUE(g.adjacency()[0].empty());
  EXPECT_TRUE(g.adjacency()[1].empty());
  expect_consistent(g);
}

TEST(MultiGraphAddEdge, RecordsAndRevisionSteps) {
  MultiGraph g = fresh();
  add(g, "u", "v");
  EXPECT_EQ(g.revision(), 3u);  // two endpoints and the edge
  const auto& r = last_record(g);
  EXPECT_EQ(r.operation.view(), "add_edge");
  EXPECT_DOUBLE_EQ(r.incompatibility_probability, 0.08);
  // No attributes were passed, yet edge_attr_count is 1: it counts the keys the pair holds after
  // the add.
  EXPECT_EQ(evidence_values(r), (std::vector<std::string>{"edge_key=0", "edge_attr_count=1", "left_autocreated=true",
                                                          "right_autocreated=true"}));
  EXPECT_EQ(r.evidence[0].log_likelihood_ratio, -2.0);
  EXPECT_EQ(r.evidence[2].log_likelihood_ratio, -1.25);

  add(g, "u", "v", std::nullopt, ints({{"w", 9}, {"x", 1}, {"y", 2}}));
  // Both endpoints exist by now, so only the new edge steps the revision, from 3 to 4.
  EXPECT_EQ(g.revision(), 4u);
  EXPECT_EQ(evidence_values(last_record(g))[1],
            "edge_attr_count=2");  // parallel edges, not attributes

  // An existing key with equal values: no revision step, still a record.
  const auto records = g.runtime_policy().decision_log().records().size();
  add(g, "u", "v", 1, ints({{"w", 9}}));
  EXPECT_EQ(g.revision(), 4u);
  EXPECT_EQ(g.runtime_policy().decision_log().records().size(), records + 1);
  // A changed value steps it and merges.
  add(g, "v", "u", 1, ints({{"w", 10}}));
  EXPECT_EQ(g.revision(), 5u);
  EXPECT_EQ(g.edge_attrs("u", "v", 1)->get("w")->as_int(), 10);
  // The add merges: w is overwritten while x and y from the first call stay.
  EXPECT_EQ(g.edge_attrs("u", "v", 1)->size(), 3u);
  EXPECT_EQ(g.edge_count(), 2u);

  MultiGraph s = fresh();
  add(s, "a", "a");
  // A self-loop on a new node creates one node and one edge, so the revision is 2 rather than 3,
  // though the right endpoint is still reported as autocreated.
  EXPECT_EQ(s.revision(), 2u);
  EXPECT_DOUBLE_EQ(last_record(s).incompatibility_probability, 0.22);
  EXPECT_EQ(evidence_values(last_record(s))[3], "right_autocreated=true");
  expect_consistent(g);
  expect_consistent(s);
}

TEST(MultiGraphAddEdge, IncompatibleMetadataIsRefusedAndChangesNothing) {
  struct Case {
    const char* key;
    bool refused;
  } cases[] = {{"__qvx_incompatible", true}, {"__qvx_incompatible_x", true}, {"__qvx_incompatibl", false}};
  for (const Case& c : cases) {
    MultiGraph g = fresh();
    AttrMap a;
    a.insert(c.key, CgseValue::from_int(1));
    auto r = g.add_edge("a", "b", std::nullopt, std::move(a));
    EXPECT_EQ(std::holds_alternative<Refusal>(r), c.refused) << c.key;
    // One record is written whether the edge is accepted or refused.
    EXPECT_EQ(g.runtime_policy().decision_log().records().size(), 1u);
    if (!c.refused) continue;
    EXPECT_EQ(std::get<Refusal>(r).display(), "operation `add_edge` failed closed: incompatible edge metadata");
    // Refusal comes before the endpoints are created, so neither a nor b may be left behind.
    EXPECT_EQ(g.number_of_nodes(), 0u);
    EXPECT_EQ(g.revision(), 0u);
    const auto& rec = last_record(g);
    EXPECT_EQ(rec.action, qvx::runtime::DecisionAction::fail_closed);
    EXPECT_EQ(evidence_values(rec), (std::vector<std::string>{"unknown_incompatible_feature=true"}));
  }
}

TEST(MultiGraphRemoveEdge, KeylessTakesLastKeyAndSelfLoopTouchesRowOnce) {
  MultiGraph g = fresh();
  add(g, "a", "b", 4);
  add(g, "a", "b", 2);
  add(g, "a", "a");
  add(g, "a", "a");
  EXPECT_FALSE(g.remove_edge("a", "zz", std::nullopt));
  EXPECT_FALSE(g.remove_edge("a", "b", 9));
  const auto rev = g.revision();
  // Keyless removal takes the key added last, not the largest: 2 goes and 4 stays.
  ASSERT_TRUE(g.remove_edge("b", "a", std::nullopt));
  EXPECT_EQ(g.edge_keys_or_empty("a", "b"), (std::vector<std::uint64_t>{4}));
  EXPECT_EQ(g.revision(), rev + 1);
  ASSERT_TRUE(g.remove_edge("a", "a", 0));
  EXPECT_EQ(g.edge_keys_or_empty("a", "a"), (std::vector<std::uint64_t>{1}));
  ASSERT_TRUE(g.remove_edge("a", "a", std::nullopt));
  EXPECT_FALSE(g.has_edge("a", "a"));
  EXPECT_EQ(g.number_of_selfloops(), 0u);
  expect_consistent(g);
}

TEST(MultiGraphInsertUnrecorded, OnlyAPairsFirstEdge) {
  MultiGraph g = fresh();
  auto r = g.insert_keyed_edge_unrecorded("a", "b", 7, ints({{"w", 1}}));
  EXPECT_TRUE(r.inserted);
  // Unlike add_edge, this steps once for the edge and not for the two endpoints it creates.
  EXPECT_EQ(g.revision(), 1u);
  EXPECT_EQ(g.edge_count(), 1u);
  r = g.insert_keyed_edge_unrecorded("b", "a", 8, {});
  EXPECT_FALSE(r.inserted);
  // The pair already has an edge, so nothing is stored. The key returned is the caller's 8, not
  // the stored 7.
  EXPECT_EQ(r.key, 8u);
  EXPECT_EQ(g.revision(), 1u);
  EXPECT_TRUE(g.runtime_policy().decision_log().records().empty());
  expect_consistent(g);
}

TEST(MultiGraphNodes, AddNodeRecordsAndStepsOnlyOnChange) {
  MultiGraph g = fresh();
  g.add_node("a", ints({{"x", 1}}));
  EXPECT_EQ(g.revision(), 1u);
  g.add_node("a", ints({{"x", 1}}));
  EXPECT_EQ(g.revision(), 1u);
  g.add_node("a", ints({{"y", 2}}));
  EXPECT_EQ(g.revision(), 2u);
  const auto& recs = g.runtime_policy().decision_log().records();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(evidence_values(recs[0]), (std::vector<std::string>{"node_preexisting=false", "attrs_count=1"}));
  // The count is the node's total after merging, x and y, although the call passed only y. The
  // unchanged second add was recorded too.
  EXPECT_EQ(evidence_values(recs[2]), (std::vector<std::string>{"node_preexisting=true", "attrs_count=2"}));
}

TEST(MultiGraphNodes, SlotReuseAndOrder) {
  MultiGraph g = fresh();
  for (const char* n : {"a", "b", "c", "d"}) g.add_node(n, {});
  add(g, "a", "b");
  add(g, "b", "c", 3);
  add(g, "b", "b");
  // Slots are noted before the removals, because the names cannot be looked up afterwards.
  const auto slot_b = *g.nodes().slot_of("b");
  const auto slot_c = *g.nodes().slot_of("c");
  ASSERT_TRUE(g.remove_node("b"));
  EXPECT_FALSE(g.remove_node("b"));
  EXPECT_EQ(g.edge_count(), 0u);
  ASSERT_TRUE(g.remove_node("c"));
  expect_consistent(g);
  g.add_node("e", ints({{"k", 1}}));
  g.add_node("f", {});
  // The last freed slot is reused first.
  EXPECT_EQ(*g.nodes().slot_of("e"), slot_c);
  EXPECT_EQ(*g.nodes().slot_of("f"), slot_b);
  // Order follows insertion, not slot position: f sits in b's old slot but still comes last. The
  // dense index counts live nodes in this order, which makes f number 3.
  EXPECT_EQ(names(g.nodes_ordered()), (std::vector<std::string>{"a", "d", "e", "f"}));
  EXPECT_EQ(g.node_index_of("f"), 3u);
  EXPECT_EQ(g.node_at(2), std::optional<std::string_view>("e"));
  EXPECT_EQ(g.node_attrs("f")->size(), 0u);
  add(g, "f", "a");
  EXPECT_EQ(g.edges_ordered().size(), 1u);
  expect_consistent(g);
}

TEST(MultiGraphNodes, BatchRemovalByNames) {
  MultiGraph g = fresh();
  add(g, "a", "b");
  add(g, "b", "c");
  add(g, "c", "c");
  add(g, "c", "d", 4);
  add(g, "a", "d");
  const auto rev = g.revision();
  // The unknown "zz" and the repeated "b" are skipped, so two removals are reported. The revision
  // steps once per removed node, with no extra steps for the four edges that go with them.
  EXPECT_EQ(g.remove_nodes_from({"b", "c", "zz", "b"}), 2u);
  EXPECT_EQ(g.revision(), rev + 2);
  EXPECT_EQ(names(g.nodes_ordered()), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(g.edge_count(), 1u);
  EXPECT_EQ(names(*g.neighbors("d")), (std::vector<std::string>{"a"}));
  expect_consistent(g);
}

TEST(MultiGraphEdits, ClearEdgesAndAttributePushes) {
  MultiGraph g = fresh();
  g.add_node("n", {});
  const auto r0 = g.revision();
  // Nothing to clear means no step.
  g.clear_edges();
  EXPECT_EQ(g.revision(), r0);
  add(g, "n", "m", 0, ints({{"w", 1}}));
  const auto r1 = g.revision();
  // True means the edge was found, not that anything changed; equal values leave the revision
  // alone.
  EXPECT_TRUE(g.replace_edge_attrs("m", "n", 0, ints({{"w", 1}})));
  EXPECT_EQ(g.revision(), r1);
  EXPECT_TRUE(g.replace_edge_attrs("m", "n", 0, ints({{"v", 2}})));
  EXPECT_EQ(g.revision(), r1 + 1);
  // Replacing drops w, where add_edge would have kept it by merging.
  EXPECT_EQ(g.edge_attrs("n", "m", 0)->get("w"), nullptr);
  EXPECT_FALSE(g.replace_edge_attrs("m", "n", 5, {}));
  EXPECT_FALSE(g.replace_node_attrs("zz", {}));
  EXPECT_TRUE(g.replace_node_attrs("n", ints({{"a", 1}})));
  EXPECT_EQ(g.revision(), r1 + 2);
  g.clear_edges();
  EXPECT_EQ(g.revision(), r1 + 3);
  EXPECT_EQ(g.number_of_nodes(), 2u);
  EXPECT_FALSE(g.has_edge("n", "m"));
  expect_consistent(g);
}

TEST(MultiGraphStore, HandedPolicyJudgesAndRecords) {
  qvx::runtime::RuntimePolicy p(CompatibilityMode::hardened);
  p.record_decision(qvx::runtime::RecordText::fixed("earlier"), 0.0, false, {});
  MultiGraph g = MultiGraph::with_policy(std::move(p));
  EXPECT_EQ(g.mode(), CompatibilityMode::hardened);
  add(g, "a", "b");
  // The handed policy keeps its earlier record, and the add appends to the same log. A clone takes
  // over the mode but starts with an empty log.
  EXPECT_EQ(g.runtime_policy().decision_log().records().size(), 2u);
  EXPECT_EQ(g.runtime_policy().decision_log().records().back().mode, CompatibilityMode::hardened);
  MultiGraph c = g.clone();
  EXPECT_EQ(c.mode(), CompatibilityMode::hardened);
  EXPECT_TRUE(c.runtime_policy().decision_log().records().empty());
}

TEST(MultiGraphStore, CloneIsDeepWithFreshPolicy) {
  MultiGraph g = fresh();
  add(g, "a", "b", std::nullopt, ints({{"w", 1}}));
  // Removing a and then adding c exercises slot reuse before the copy, so the clone has to match
  // the free list and node order as well as the edges.
  g.remove_node("a");
  add(g, "c", "b");
  MultiGraph c = g.clone();
  EXPECT_EQ(c.revision(), g.revision());
  EXPECT_TRUE(c.runtime_policy().decision_log().records().empty());
  EXPECT_EQ(c.nodes().free_slots(), g.nodes().free_slots());
  EXPECT_EQ(names(c.nodes_ordered()), names(g.nodes_ordered()));
  // A parallel edge added to the clone must not reach the source, which stays at one edge.
  add(c, "c", "b");
  EXPECT_EQ(g.edge_count(), 1u);
  EXPECT_EQ(c.edge_count(), 2u);
  expect_consistent(c);
}

}  // namespace
