/*
 * Checks the operations that change a directed graph in place: adding and removing nodes and
 * edges, clearing edges, replacing attributes and applying defaults. An add first puts its
 * decision to the runtime policy, which logs a record and may refuse by throwing FailClosed; only
 * then do nodes, rows and edge store change. The revision moves only when the graph does, while a
 * repeated add still leaves a record, so tests save the revision or record count beforehand and
 * compare the difference. Edges live in the successor rows, the predecessor rows and the edge
 * store, which have to stay in agreement.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "classes/fail_closed.hpp"
#include "digraph_store_test_util.hpp"

namespace {

using namespace digraph_store_test;
using qvx::runtime::DecisionAction;
using qvx::runtime::RuntimePolicy;
using qvx_classes::FailClosed;
using qvx_classes::Row;

TEST(DiGraphStoreMutations, SelfLoopOnEmptyStore) {
  DiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "a", {});
  // One step for the node and one for the edge. The single node is both ends, so it is created
  // once even though the record marks source and target as autocreated.
  EXPECT_EQ(g.revision(), 2u);
  EXPECT_EQ(g.succ_rows().row(0), (Row{0}));
  EXPECT_EQ(g.pred_rows().row(0), (Row{0}));
  const auto& r = last_record(g);
  EXPECT_EQ(op_of(r), "add_edge");
  EXPECT_DOUBLE_EQ(r.incompatibility_probability, 0.22);
  EXPECT_EQ(evidence(r), (Pairs{{"self_loop", "true"},
                                {"edge_attr_count", "0"},
                                {"source_autocreated", "true"},
                                {"target_autocreated", "true"}}));
  // A self-loop counts once going out and once coming in.
  EXPECT_EQ(g.degree("a"), 2u);
}

TEST(DiGraphStoreMutations, OppositeArcsAreTwoEdges) {
  DiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"self_loop", "false"},
                                             {"edge_attr_count", "0"},
                                             {"source_autocreated", "true"},
                                             {"target_autocreated", "true"}}));
  g.add_edge("b", "a", attrs({{"w", CgseValue::from_int(1)}}));
  EXPECT_EQ(g.edge_count(), 2u);
  EXPECT_EQ(succ(g, "a"), (Names{"b"}));
  EXPECT_EQ(succ(g, "b"), (Names{"a"}));
  // The count describes the edge just added, not its opposite, which has no attributes.
  EXPECT_EQ(evidence(last_record(g))[1], (std::pair<std::string, std::string>{"edge_attr_count", "1"}));
  EXPECT_EQ(evidence(last_record(g))[2].second, "false");
  // The first call takes three steps (a, b, edge). The second finds both nodes present and takes
  // one.
  EXPECT_EQ(g.revision(), 4u);
}

TEST(DiGraphStoreMutations, ReAddingAnEdgeRecordsAndStepsOnlyOnChange) {
  DiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(1)}, {"x", CgseValue::from_int(2)}}));
  const std::uint64_t rev = g.revision();
  const std::size_t records = record_count(g);
  // Attributes are merged, not replaced: w is already 1 and x is untouched, so nothing changes and
  // the revision stays. The call is still logged, and its edge_attr_count of 2 is the size of the
  // merged map, not of the argument.
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(1)}}));
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(record_count(g), records + 1);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"self_loop", "false"},
                                             {"edge_attr_count", "2"},
                                             {"source_autocreated", "false"},
                                             {"target_autocreated", "false"}}));
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_float(NAN)}}));
  EXPECT_EQ(g.revision(), rev + 1);
}

TEST(DiGraphStoreMutations, IncompatibleKeysAreRefusedBeforeAnythingChanges) {
  struct Case {
    const char* key;
    bool refused;
  };
  // The match is on the prefix: the exact word and a longer key are refused, while a key one
  // letter short passes as ordinary metadata.
  for (const Case& c :
       {Case{"__qvx_incompatible", true}, Case{"__qvx_incompatible_x", true}, Case{"__qvx_incompatibl", false}}) {
    DiGraph g(CompatibilityMode::strict);
    AttrMap m = attrs({{c.key, CgseValue::from_int(1)}});
    if (!c.refused) {
      g.add_edge("a", "b", std::move(m));
      EXPECT_EQ(g.edge_count(), 1u) << c.key;
      continue;
    }
    try {
      g.add_edge("a", "b", std::move(m));
      FAIL() << c.key;
    } catch (const FailClosed& e) {
      EXPECT_STREQ(e.what(), "operation `add_edge` failed closed: incompatible edge metadata");
    }
    // The refusal comes before the endpoints are created, so neither a nor b is left behind. The
    // log is the one thing that grows.
    EXPECT_EQ(g.node_count(), 0u);
    EXPECT_EQ(g.revision(), 0u);
    const auto& r = last_record(g);
    EXPECT_EQ(r.action, DecisionAction::fail_closed);
    EXPECT_EQ(evidence(r), (Pairs{{"unknown_incompatible_feature", "true"}}));
    EXPECT_DOUBLE_EQ(r.evidence[0].log_likelihood_ratio, 12.0);
  }
}

TEST(DiGraphStoreMutations, PolicyLossesCanRefuseAnOrdinaryEdge) {
  // With these losses refusal is the cheaper choice even for a plain edge, so the throw does not
  // depend on the key check; the evidence below still says false.
  RuntimePolicy p(CompatibilityMode::strict, {}, {}, {}, qvx::runtime::LossMatrix{1000.0, 0.0, 0.0});
  DiGraph g = DiGraph::with_policy(std::move(p));
  EXPECT_THROW(g.add_edge("a", "b", {}), FailClosed);
  EXPECT_EQ(g.node_count(), 0u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"unknown_incompatible_feature", "false"}}));
}

TEST(DiGraphStoreMutations, AddNodeMergesAndRecords) {
  DiGraph g(CompatibilityMode::strict);
  g.add_node("a", attrs({{"k", CgseValue::from_int(1)}}));
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"node_preexisting", "false"}, {"attrs_count", "1"}}));
  // A repeated add with nothing new takes no step but is logged, and attrs_count reports what the
  // node holds after the merge (1), not what was passed (0).
  g.add_node("a", {});
  EXPECT_EQ(g.revision(), 1u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"node_preexisting", "true"}, {"attrs_count", "1"}}));
  g.add_node("a", attrs({{"j", CgseValue::from_int(2)}}));
  EXPECT_EQ(g.revision(), 2u);
  EXPECT_EQ(evidence(last_record(g))[1].second, "2");
}

TEST(DiGraphStoreMutations, RemoveEdgeUsesSwapRemoval) {
  DiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  g.add_edge("b", "c", {});
  g.add_edge("c", "a", {});
  const std::uint64_t rev = g.revision();
  // Direction matters: (a, b) exists but (b, a) does not. A missing edge or an unknown node gives
  // false and takes no step.
  EXPECT_FALSE(g.remove_edge("b", "a"));
  EXPECT_FALSE(g.remove_edge("a", "zz"));
  EXPECT_EQ(g.revision(), rev);
  EXPECT_TRUE(g.remove_edge("a", "b"));
  // The last edge (c, a) fills position 0 left by (a, b), so removal need not shift the rest, but
  // store order is no longer insertion order.
  EXPECT_EQ(store_order(g), (Pairs{{"c", "a"}, {"b", "c"}}));
  EXPECT_EQ(succ(g, "a"), Names{});
  EXPECT_EQ(pred(g, "b"), Names{});
  EXPECT_EQ(g.revision(), rev + 1);
}

TEST(DiGraphStoreMutations, RemoveNodeDropsEveryIncidentEdgeOnce) {
  DiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c", "d"}) g.add_node(n, {});
  g.add_edge("a", "b", {});
  // The self-loop is listed in both of b's rows, so a removal that walks each row in turn must not
  // take it out twice.
  g.add_edge("b", "b", {});
  g.add_edge("c", "b", {});
  g.add_edge("b", "d", {});
  g.add_edge("a", "c", {});
  g.add_edge("c", "d", {});
  g.add_edge("d", "a", {});
  const std::uint64_t rev = g.revision();
  EXPECT_TRUE(g.remove_node("b"));
  // Four of the seven edges touch b, yet node and edges go as one step.
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(g.edge_count(), 3u);
  EXPECT_EQ(succ(g, "a"), (Names{"c"}));
  EXPECT_EQ(succ(g, "c"), (Names{"d"}));
  EXPECT_EQ(pred(g, "d"), (Names{"c"}));
  EXPECT_EQ(walk(g), (Pairs{{"a", "c"}, {"c", "d"}, {"d", "a"}}));
  EXPECT_TRUE(g.node_table().has_holes());
  EXPECT_FALSE(g.remove_node("b"));

  // A hole is compacted away by the next add_node (+1) before it adds (+1).
  const std::uint64_t r2 = g.revision();
  g.add_node("e", {});
  EXPECT_EQ(g.revision(), r2 + 2);
  EXPECT_FALSE(g.node_table().has_holes());

  // The node in the last slot of a hole-free table is popped.
  EXPECT_TRUE(g.remove_node("e"));
  EXPECT_FALSE(g.node_table().has_holes());
  EXPECT_EQ(g.succ_rows().size(), 3u);
  EXPECT_EQ(g.pred_rows().size(), 3u);
  EXPECT_EQ(g.node_attr_maps().size(), 3u);
}

TEST(DiGraphStoreMutations, ClearEdgesKeepsNodes) {
  DiGraph g(CompatibilityMode::strict);
  g.add_node("z", {});
  const std::uint64_t r0 = g.revision();
  // With no edges there is nothing to clear, so the revision stays. Below, two edges go in a
  // single step.
  g.clear_edges();
  EXPECT_EQ(g.revision(), r0);
  g.add_edge("a", "b", {});
  g.add_edge("b", "a", {});
  const std::uint64_t r1 = g.revision();
  g.clear_edges();
  EXPECT_EQ(g.revision(), r1 + 1);
  EXPECT_EQ(g.edge_count(), 0u);
  EXPECT_EQ(g.node_count(), 3u);
  EXPECT_EQ(succ(g, "a"), Names{});
  EXPECT_EQ(pred(g, "a"), Names{});
}

TEST(DiGraphStoreMutations, ReplaceComparesByMapEquality) {
  DiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", attrs({{"a", CgseValue::from_int(1)}, {"b", CgseValue::from_int(2)}}));
  const std::uint64_t rev = g.revision();
  // True means that the edge exists, not that it changed. Maps are equal whatever their key order,
  // so the old map is kept along with its order, and a is still the first key.
  EXPECT_TRUE(g.replace_edge_attrs("a", "b", attrs({{"b", CgseValue::from_int(2)}, {"a", CgseValue::from_int(1)}})));
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(g.edge_attrs("a", "b")->begin()->key(), "a");
  EXPECT_FALSE(g.replace_edge_attrs("b", "a", {}));
  EXPECT_FALSE(g.replace_node_attrs("q", {}));

  g.replace_edge_attrs("a", "b", attrs({{"a", CgseValue::from_float(NAN)}}));
  const std::uint64_t r2 = g.revision();
  // NaN is not equal to itself, so replacing it with another NaN counts as a change and takes a
  // step.
  EXPECT_TRUE(g.replace_edge_attrs("a", "b", attrs({{"a", CgseValue::from_float(NAN)}})));
  EXPECT_EQ(g.revision(), r2 + 1);

  EXPECT_TRUE(g.replace_node_attrs("a", attrs({{"k", CgseValue::from_int(1)}})));
  EXPECT_EQ(g.revision(), r2 + 2);
}

TEST(DiGraphStoreMutations, DefaultsCountAttributesAdded) {
  DiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  g.add_edge("b", "c", attrs({{"w", CgseValue::from_int(5)}}));
  const std::uint64_t rev = g.revision();
  const std::size_t records = record_count(g);
  // Empty defaults return early, without a record. Otherwise the result tells whether at least one
  // attribute was added.
  EXPECT_FALSE(g.apply_edge_defaults({}));
  EXPECT_EQ(record_count(g), records);
  EXPECT_TRUE(g.apply_edge_defaults(attrs({{"w", CgseValue::from_int(1)}})));
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(op_of(last_record(g)), "apply_edge_defaults");
  // Only (a, b) lacks w, so one attribute is added; (b, c) keeps its 5, since defaults never
  // overwrite.
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"defaults_applied", "1"}}));
  EXPECT_EQ(*g.edge_attrs("a", "b")->get("w"), CgseValue::from_int(1));
  EXPECT_EQ(*g.edge_attrs("b", "c")->get("w"), CgseValue::from_int(5));
  EXPECT_FALSE(g.apply_edge_defaults(attrs({{"w", CgseValue::from_int(1)}})));

  g.remove_node("a");  // the hole is skipped
  EXPECT_TRUE(g.apply_node_defaults(attrs({{"c", CgseValue::from_int(0)}, {"d", CgseValue::from_int(0)}})));
  EXPECT_EQ(op_of(last_record(g)), "apply_node_defaults");
  // The count is of attributes, not nodes: b and c are the live nodes and each gains two, giving
  // 4.
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"defaults_applied", "4"}}));
}

}  // namespace
