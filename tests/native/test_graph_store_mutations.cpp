/*
 * Checks what graph mutations do to the stored contents, the revision and the policy's decision
 * records. Tests read the revision or record count before a call and compare afterwards, which
 * tells a no-op from a real change. add_node and add_edge leave a record even when nothing
 * changes, and a refused edge leaves a record and nothing else. A removal can leave a hole, which
 * the next node insertion compacts away. The last test compares would_refuse_edge with what
 * add_edge then does.
 */
#include <gtest/gtest.h>

#include "classes/fail_closed.hpp"
#include "graph_store_test_util.hpp"

namespace {

using namespace graph_store_test;
using qvx::runtime::DecisionAction;
using qvx_classes::FailClosed;

// Slots are a=0, b=1, c=2, so removing c frees the last slot, while removing a or b leaves a hole.
Graph path_abc() {
  Graph g(CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  g.add_edge("b", "c", {});
  return g;
}

TEST(GraphStoreMutations, AddEdgeRevisionStepsAndEvidence) {
  struct Case {
    const char* label;
    bool remove_middle_first;
    const char* u;
    const char* v;
    // One step for each node created, one for the edge and one for a compaction: 2+1=3 for a new
    // pair, 1+1=2 for a self-loop, 1+2+1=4 when a hole comes first.
    std::uint64_t step;
    double x;
    Pairs evidence;
  };
  const std::vector<Case> cases = {
      {"two new endpoints", false, "a", "b", 3, 0.08,
       {{"self_loop", "false"}, {"edge_attr_count", "0"}, {"left_autocreated", "true"}, {"right_autocreated", "true"}}},
      {"self-loop", false, "a", "a", 2, 0.22,
       {{"self_loop", "true"}, {"edge_attr_count", "0"}, {"left_autocreated", "true"}, {"right_autocreated", "true"}}},
      // The hole left by the removal is compacted first: one more step than on a hole-free table.
      {"after remove_node left a hole", true, "x", "y", 4, 0.08,
       {{"self_loop", "false"}, {"edge_attr_count", "0"}, {"left_autocreated", "true"}, {"right_autocreated", "true"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Graph g(CompatibilityMode::strict);
    if (c.remove_middle_first) {
      g = path_abc();
      ASSERT_TRUE(g.remove_node("b"));
      ASSERT_TRUE(g.node_table().has_holes());
    }
    const std::uint64_t before = g.revision();
    g.add_edge(c.u, c.v, {});
    EXPECT_EQ(g.revision() - before, c.step);
    EXPECT_FALSE(g.node_table().has_holes());
    const auto& r = last_record(g);
    EXPECT_EQ(r.operation.view(), "add_edge");
    EXPECT_EQ(r.action, DecisionAction::allow);
    EXPECT_DOUBLE_EQ(r.incompatibility_probability, c.x);
    EXPECT_EQ(evidence(r), c.evidence);
  }
  Graph loop(CompatibilityMode::strict);
  loop.add_edge("a", "a", {});
  EXPECT_EQ(row(loop, "a"), Names{"a"});
  // A self-loop adds two to the degree but is a single row entry and a single neighbour.
  EXPECT_EQ(loop.degree("a"), 2u);
  EXPECT_EQ(loop.degree_at(0), 2u);
  EXPECT_EQ(loop.neighbor_count("a"), 1u);
}

TEST(GraphStoreMutations, IncompatibleMetadataIsRefusedAndChangesNothing) {
  Graph g(CompatibilityMode::hardened);
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(1)}}));
  const std::uint64_t rev = g.revision();
  const std::size_t records = record_count(g);
  // The exact key and a longer one are both refused, on an existing edge and on two absent nodes.
  // Two keys times two pairs give the 4 extra records checked below.
  for (const char* key : {"__qvx_incompatible", "__qvx_incompatible_x"}) {
    for (auto [u, v] : std::vector<std::pair<const char*, const char*>>{{"a", "b"}, {"c", "d"}}) {
      try {
        g.add_edge(u, v, attrs({{"w", CgseValue::from_int(5)}, {key, CgseValue::from_bool(true)}}));
        FAIL() << "accepted " << key;
      } catch (const FailClosed& e) {
        EXPECT_STREQ(e.what(), "operation `add_edge` failed closed: incompatible edge metadata");
        EXPECT_EQ(e.operation(), "add_edge");
        EXPECT_EQ(e.reason(), "incompatible edge metadata");
      }
      const auto& r = last_record(g);
      EXPECT_EQ(r.action, DecisionAction::fail_closed);
      EXPECT_EQ(evidence(r), (Pairs{{"unknown_incompatible_feature", "true"}}));
    }
  }
  EXPECT_EQ(record_count(g), records + 4);
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(node_names(g), (Names{"a", "b"}));
  EXPECT_EQ(canonical(g), (Pairs{{"a", "b"}}));
  // The ordinary w=5 stood ahead of the bad key in the same map, yet 1 is still stored: a refusal
  // must come before any part of the map is merged.
  EXPECT_EQ(g.edge_attrs("a", "b")->get("w")->as_int(), 1);

  // One letter short of the prefix is an ordinary attribute.
  g.add_edge("a", "b", attrs({{"__qvx_incompatibl", CgseValue::from_int(1)}}));
  EXPECT_EQ(g.revision(), rev + 1);
}

TEST(GraphStoreMutations, AddNodeRecordsAndMerges) {
  Graph g(CompatibilityMode::strict);
  g.add_node("a", attrs({{"x", CgseValue::from_int(1)}, {"y", CgseValue::from_int(2)}}));
  EXPECT_EQ(g.revision(), 1u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"node_preexisting", "false"}, {"attrs_count", "2"}}));
  g.add_node("a", {});
  EXPECT_EQ(g.revision(), 1u);
  // attrs_count is the size of the stored map after the merge, so an empty argument still reports
  // 2.
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"node_preexisting", "true"}, {"attrs_count", "2"}}));
  g.add_node("a", attrs({{"x", CgseValue::from_int(1)}}));
  EXPECT_EQ(g.revision(), 1u);
  // Int 1 and Float 1.0 are different values.
  g.add_node("a", attrs({{"x", CgseValue::from_float(1.0)}, {"z", CgseValue::from_int(3)}}));
  // Replacing x and adding z in one call is a single step. x keeps its place at entry 0 and z is
  // appended.
  EXPECT_EQ(g.revision(), 2u);
  const AttrMap* m = g.node_attrs("a");
  ASSERT_EQ(m->size(), 3u);
  EXPECT_EQ(m->entry(0).key(), "x");
  EXPECT_TRUE(m->entry(0).value().is_float());
  EXPECT_EQ(m->entry(2).key(), "z");
  EXPECT_EQ(record_count(g), 4u);
}

TEST(GraphStoreMutations, ExistingEdgeMergeStepsOnlyOnChange) {
  Graph g(CompatibilityMode::strict);
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(2)}}));
  const std::uint64_t rev = g.revision();
  // Endpoints are unordered, so b-a finds the a-b edge. Neither an empty map nor an equal value
  // moves the revision.
  g.add_edge("b", "a", {});
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(2)}}));
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(evidence(last_record(g)),
            (Pairs{{"self_loop", "false"}, {"edge_attr_count", "1"}, {"left_autocreated", "false"}, {"right_autocreated", "false"}}));
  g.add_edge("a", "b", attrs({{"c", CgseValue::from_string("red")}}));
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(g.edge_attrs("b", "a")->entry(1).key(), "c");
  EXPECT_EQ(g.edge_count(), 1u);
  EXPECT_EQ(row(g, "a"), Names{"b"});
}

TEST(GraphStoreMutations, RemoveNodeLeavesHoleOnlyInsideTheTable) {
  Graph g = path_abc();
  const std::uint64_t rev = g.revision();
  EXPECT_FALSE(g.remove_node("zz"));
  EXPECT_EQ(g.revision(), rev);
  ASSERT_TRUE(g.remove_node("c"));  // last slot, no holes: popped
  EXPECT_FALSE(g.node_table().has_holes());
  EXPECT_EQ(g.adj_indices().size(), 2u);
  EXPECT_EQ(g.revision(), rev + 1);

  Graph h = path_abc();
  h.add_edge("a", "a", {});
  ASSERT_TRUE(h.remove_node("a"));  // takes two edges, one step
  EXPECT_EQ(h.node_table().slot_count(), 3u);
  // Tables indexed by slot keep an emptied entry for the hole, so the slots of b and c stay valid
  // until compaction.
  EXPECT_TRUE(h.node_attr_maps()[0].empty());
  EXPECT_TRUE(h.adj_indices()[0].empty());
  EXPECT_EQ(canonical(h), (Pairs{{"b", "c"}}));
  EXPECT_EQ(h.edge_order().size(), 1u);
  EXPECT_EQ(row(h, "b"), Names{"c"});
  h.add_node("d", {});
  EXPECT_FALSE(h.node_table().has_holes());
  EXPECT_EQ(node_names(h), (Names{"b", "c", "d"}));
}

TEST(GraphStoreMutations, RemoveEdgeSwapsTheLastEntryIn) {
  Graph g(CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  g.add_edge("b", "c", {});
  g.add_edge("c", "d", {});
  const std::uint64_t rev = g.revision();
  // Here both nodes exist without an edge between them; in the next call one node is unknown. Both
  // return false and cost no step.
  EXPECT_FALSE(g.remove_edge("a", "c"));
  EXPECT_FALSE(g.remove_edge("a", "zz"));
  EXPECT_EQ(g.revision(), rev);
  ASSERT_TRUE(g.remove_edge("b", "a"));
  EXPECT_EQ(g.revision(), rev + 1);
  // The removed edge held position 0, so the last one, c-d, moves there and b-c stays at 1.
  // Removal therefore does not keep insertion order.
  EXPECT_EQ(store_order(g), (Pairs{{"c", "d"}, {"b", "c"}}));
  EXPECT_EQ(row(g, "b"), Names{"c"});
  EXPECT_TRUE(row(g, "a").empty());
}

TEST(GraphStoreMutations, ClearReplaceAndDefaults) {
  Graph g(CompatibilityMode::strict);
  g.clear_edges();
  EXPECT_EQ(g.revision(), 0u);
  g.add_node("a", attrs({{"x", CgseValue::from_int(1)}, {"y", CgseValue::from_int(2)}}));
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(1)}}));
  std::uint64_t rev = g.revision();

  // Maps are compared without regard to key order, so the same pairs rearranged succeed as a
  // no-op.
  EXPECT_TRUE(g.replace_node_attrs("a", attrs({{"y", CgseValue::from_int(2)}, {"x", CgseValue::from_int(1)}})));
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(g.node_attrs("a")->entry(0).key(), "x");  // stored order kept
  // Replacing drops keys absent from the new map, leaving a with y=3 only. The defaults count of 3
  // further down depends on this.
  EXPECT_TRUE(g.replace_node_attrs("a", attrs({{"y", CgseValue::from_int(3)}})));
  // EXPECT_EQ evaluates each argument once, so ++rev moves the running expectation by exactly one.
  EXPECT_EQ(g.revision(), ++rev);
  EXPECT_FALSE(g.replace_node_attrs("zz", {}));
  EXPECT_FALSE(g.replace_edge_attrs("a", "zz", {}));
  EXPECT_TRUE(g.replace_edge_attrs("b", "a", {}));
  EXPECT_EQ(g.revision(), ++rev);

  const std::size_t records = record_count(g);
  EXPECT_TRUE(g.apply_node_defaults(attrs({{"y", CgseValue::from_int(0)}, {"k", CgseValue::from_int(0)}})));
  EXPECT_EQ(g.revision(), ++rev);  // "k" went to a and b, "y" to b only
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"defaults_applied", "3"}}));
  // Both nodes have y by now, so nothing is applied and no record is written; the count stays one
  // above the saved value.
  EXPECT_FALSE(g.apply_node_defaults(attrs({{"y", CgseValue::from_int(0)}})));
  EXPECT_EQ(record_count(g), records + 1);
  // Replacing the edge's map with an empty one removed w, so this default has a gap to fill.
  EXPECT_TRUE(g.apply_edge_defaults(attrs({{"w", CgseValue::from_int(7)}})));
  EXPECT_EQ(last_record(g).operation.view(), "apply_edge_defaults");
  EXPECT_EQ(g.revision(), ++rev);

  g.clear_edges();
  EXPECT_EQ(g.revision(), ++rev);
  EXPECT_EQ(g.edge_count(), 0u);
  EXPECT_TRUE(row(g, "a").empty());
  EXPECT_EQ(g.node_count(), 2u);
  EXPECT_FALSE(g.apply_edge_defaults(attrs({{"w", CgseValue::from_int(7)}})));
}

}  // namespace

namespace {

// would_refuse_edge must answer exactly as add_edge decides, for both the attribute rule and the
// policy's losses (self-loops are observed at a higher probability).
TEST(GraphStoreMutations, WouldRefuseEdgeAgreesWithAddEdge) {
  struct Case {
    const char* label;
    qvx::runtime::LossMatrix losses;
    bool with_bad_key;
    bool self_loop;
    bool refused;
  };
  // Losses of 1000, 0, 0 refuse plain edges and loops alike. Losses of 5, 1, 1 separate them: a
  // loop, observed at 0.22, is refused, while a plain edge at 0.08 is admitted.
  const std::vector<Case> cases = {
      {"preset, plain", {}, false, false, false},
      {"preset, incompatible key", {}, true, false, true},
      {"refusing losses, plain", {1000.0, 0.0, 0.0}, false, false, true},
      {"refusing losses, self-loop", {1000.0, 0.0, 0.0}, false, true, true},
      {"self-loops only refused", {5.0, 1.0, 1.0}, false, true, true},
      {"self-loops only refused, plain", {5.0, 1.0, 1.0}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Rows with a default matrix build the graph from the mode alone, so they run on the preset
    // losses rather than on an explicit matrix.
    Graph g = c.losses == qvx::runtime::LossMatrix{}
                  ? Graph(CompatibilityMode::strict)
                  : Graph::with_policy(qvx::runtime::RuntimePolicy(CompatibilityMode::strict, {}, {}, {}, c.losses));
    auto a = c.with_bad_key ? attrs({{"__qvx_incompatible", CgseValue::from_bool(true)}}) : attrs({});
    const char* v = c.self_loop ? "a" : "b";
    // Asked before add_edge, since a successful insert would change the graph the question is
    // about.
    const bool predicted = g.would_refuse_edge("a", v, a);
    bool refused = false;
    try {
      g.add_edge("a", v, a);
    } catch (const FailClosed&) {
      refused = true;
    }
    EXPECT_EQ(predicted, c.refused);
    EXPECT_EQ(refused, c.refused);
  }
}

}  // namespace
