/*
 * Exercises whole-store operations on a directed graph: swapping the policy, compacting node
 * slots, cloning, induced copies, reversal and merging into an undirected Graph. The tests build
 * small graphs by name, in several cases removing a node so that slot numbers and node positions
 * differ, then read the result by name and through the raw rows and edge store. Two orders are
 * kept apart: store_order follows edge store positions, while walk goes source by source along the
 * successor rows. Revision and decision records are carried over, reset or advanced depending on
 * the operation, so both are checked.
 */
#include <gtest/gtest.h>

#include "digraph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace digraph_store_test;
using qvx::runtime::RuntimePolicy;
using qvx_classes::Graph;
using qvx_classes::Row;
using qvx_classes::SlotPair;

constexpr std::uint64_t kMax = ~std::uint64_t{0};

TEST(DiGraphStoreModel, NewWithPolicyAndSetPolicy) {
  DiGraph g(CompatibilityMode::hardened);
  EXPECT_EQ(g.mode(), CompatibilityMode::hardened);
  EXPECT_EQ(g.revision(), 0u);
  EXPECT_EQ(record_count(g), 0u);

  RuntimePolicy p(CompatibilityMode::hardened);
  p.record_decision(qvx::runtime::RecordText::fixed("earlier"), 0.0, false, {});
  // The policy comes in with its log, so the record made before the store existed is still
  // counted.
  DiGraph w = DiGraph::with_policy(std::move(p));
  EXPECT_EQ(record_count(w), 1u);
  w.add_edge("a", "b", {});
  const std::uint64_t rev = w.revision();
  // Replacing the policy swaps mode and log together: the earlier records go, but the graph and
  // its revision stay, because no graph data changed.
  w.set_runtime_policy(RuntimePolicy(CompatibilityMode::strict));
  EXPECT_EQ(w.mode(), CompatibilityMode::strict);
  EXPECT_EQ(w.revision(), rev);
  EXPECT_EQ(record_count(w), 0u);
  EXPECT_EQ(walk(w), (Pairs{{"a", "b"}}));
}

TEST(DiGraphStoreModel, CompactionRenumbersSlotsAndKeepsOrders) {
  DiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c"}) g.add_node(n, {});
  g.add_edge("b", "c", {});
  g.add_edge("a", "c", attrs({{"w", CgseValue::from_int(3)}}));
  g.add_edge("c", "a", {});
  // Removing b empties slot 1 between a (0) and c (2). Its edge (b, c) was at position 0, so the
  // last edge (c, a) moves there and the store reads (c, a), (a, c).
  g.remove_node("b");
  ASSERT_TRUE(g.node_table().has_holes());
  // The argument counts live nodes, not slots: index 1 is c, which still sits in slot 2.
  EXPECT_EQ(g.out_degree_at(1), 1u);  // c
  const std::uint64_t rev = g.revision();
  const Pairs before = store_order(g);

  g.compact_nodes();
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_FALSE(g.node_table().has_holes());
  EXPECT_EQ(*g.node_table().slot_of("a"), 0u);
  EXPECT_EQ(*g.node_table().slot_of("c"), 1u);
  // Rows hold slot numbers, so compaction must rewrite their contents as well as move them: the
  // target c was 2 and is now 1.
  EXPECT_EQ(g.succ_rows().row(0), (Row{1}));
  EXPECT_EQ(g.pred_rows().row(1), (Row{0}));
  EXPECT_EQ(store_order(g), before);
  // The edge store's keys are renumbered too, from (0, 2) to (0, 1), and its lookup index must
  // find the entry under the new key.
  EXPECT_EQ(g.edge_store().at_position(g.edge_store().index_of(SlotPair{0, 1}).value()).second.size(), 1u);
  EXPECT_EQ(*g.edge_store().get(SlotPair{0, 1})->get("w"), CgseValue::from_int(3));
  EXPECT_EQ(g.out_degree_at(1), 1u);
  EXPECT_EQ(g.node_attr_maps().size(), 2u);
  EXPECT_EQ(g.succ_rows().size(), 2u);
  EXPECT_EQ(g.pred_rows().size(), 2u);
}

TEST(DiGraphStoreModel, CloneIsDeepWithFreshPolicyAndOwnCells) {
  // Unusual losses make it visible that the clone gets a new policy of the same mode rather than a
  // copy of this one.
  RuntimePolicy p(CompatibilityMode::hardened, {}, {}, {}, qvx::runtime::LossMatrix{9.0, 9.0, 9.0});
  DiGraph g = DiGraph::with_policy(std::move(p));
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(4)}}));
  g.add_edge("b", "c", {});
  g.remove_node("a");

  DiGraph c = g.clone();
  EXPECT_EQ(c.revision(), g.revision());
  EXPECT_EQ(c.mode(), CompatibilityMode::hardened);
  // The hole left by a is copied as it is: three slots, two live nodes. Cloning does not compact,
  // which is why the revision can stay equal.
  EXPECT_EQ(c.node_table().slot_count(), 3u);
  EXPECT_TRUE(c.node_table().has_holes());
  EXPECT_EQ(record_count(c), 0u);
  EXPECT_EQ(c.runtime_policy().loss_matrix(), RuntimePolicy(CompatibilityMode::hardened).loss_matrix());
  EXPECT_EQ(walk(c), walk(g));

  // A snapshot built on the clone is not the source's, and each store serves its own.
  auto cs = c.csr_snapshot();
  auto gs = g.csr_snapshot();
  EXPECT_NE(cs.get(), gs.get());
  EXPECT_EQ(c.csr_snapshot().get(), cs.get());

  c.replace_edge_attrs("b", "c", attrs({{"k", CgseValue::from_int(1)}}));
  EXPECT_EQ(g.edge_attrs("b", "c")->size(), 0u);
}

TEST(DiGraphStoreModel, InducedCopyFollowsOrderAndParentRows) {
  DiGraph g(CompatibilityMode::strict);
  for (const char* n : {"x", "y", "z"}) g.add_node(n, attrs({{"n", CgseValue::from_string(n)}}));
  g.add_edge("x", "z", attrs({{"w", CgseValue::from_int(1)}}));
  g.add_edge("z", "x", {});
  g.add_edge("y", "z", {});

  // The order lists parent node indices and also numbers the copy: z (2) becomes 0 and x (0)
  // becomes 1. The edge x to z is therefore stored under (1, 0), and y's edge is dropped.
  DiGraph s = g.induced_subgraph_copy({2, 0}, g.runtime_policy().clone());
  EXPECT_EQ(node_names(s), (Names{"z", "x"}));
  EXPECT_EQ(s.revision(), 0u);
  EXPECT_EQ(record_count(s), record_count(g));
  ASSERT_TRUE(s.edge_store().contains(SlotPair{1, 0}));
  ASSERT_TRUE(s.edge_store().contains(SlotPair{0, 1}));
  // Edges are laid down by walking the new node order, so z's edge comes first although the parent
  // stored (x, z) before it.
  EXPECT_EQ(store_order(s), (Pairs{{"z", "x"}, {"x", "z"}}));
  EXPECT_EQ(*s.edge_attrs("x", "z")->get("w"), CgseValue::from_int(1));
  EXPECT_EQ(*s.node_attrs("z")->get("n"), CgseValue::from_string("z"));
  EXPECT_EQ(pred(s, "z"), (Names{"x"}));

  // Nothing is built from a bad order.
  try {
    (void)g.induced_subgraph_copy({0, 3}, RuntimePolicy(CompatibilityMode::strict));
    FAIL();
  } catch (const qvx::Error& e) {
    // Index 3 is one past the last of three nodes. An index out of range is reported as an
    // internal error, a repeated one below as a value error.
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Internal);
    EXPECT_STREQ(e.what(), "induced subgraph order must hold valid parent node indices");
  }
  try {
    (void)g.induced_subgraph_copy({1, 1}, RuntimePolicy(CompatibilityMode::strict));
    FAIL();
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Value);
  }
}

TEST(DiGraphStoreModel, ReverseTurnsRowsAndKeepsHolesAndLog) {
  DiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c", "d"}) g.add_node(n, {});
  g.add_edge("b", "c", attrs({{"w", CgseValue::from_int(2)}}));
  g.add_edge("a", "c", {});
  g.remove_node("d");
  g.add_edge("c", "c", {});
  g.remove_node("b");  // leaves a hole
  // Adding a node compacts first, giving a, c, b in slots 0 to 2. Removing a afterwards opens a
  // new hole at slot 0, so the reversal starts from a table with a gap.
  g.add_node("b", {});
  g.add_edge("b", "c", attrs({{"w", CgseValue::from_int(2)}}));
  g.remove_node("a");
  ASSERT_TRUE(g.node_table().has_holes());
  ASSERT_EQ(pred(g, "c"), (Names{"c", "b"}));

  DiGraph r = g.reverse();
  EXPECT_EQ(r.revision(), 0u);
  EXPECT_EQ(r.node_table().slot_count(), g.node_table().slot_count());
  EXPECT_EQ(*r.node_table().slot_of("c"), *g.node_table().slot_of("c"));
  // Unlike clone, reverse carries the decision records over, while its revision starts again at 0.
  EXPECT_EQ(r.runtime_policy().decision_log().records(), g.runtime_policy().decision_log().records());
  EXPECT_EQ(succ(r, "c"), (Names{"c", "b"}));  // sources in node order: c before b here
  EXPECT_EQ(pred(r, "c"), succ(g, "c"));
  EXPECT_EQ(pred(r, "b"), (Names{"c"}));
  EXPECT_EQ(*r.edge_attrs("c", "b")->get("w"), CgseValue::from_int(2));
  EXPECT_EQ(r.edge_attrs("b", "c"), nullptr);
}

TEST(DiGraphStoreModel, ReverseListsSourcesInNodeOrder) {
  DiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c"}) g.add_node(n, {});
  g.add_edge("b", "c", {});
  g.add_edge("a", "c", {});
  // The predecessor row has insertion order b, a, which differs from node order. A reversal that
  // merely swapped the two row sets would give c the successors b, a.
  ASSERT_EQ(pred(g, "c"), (Names{"b", "a"}));
  DiGraph r = g.reverse();
  EXPECT_EQ(succ(r, "c"), (Names{"a", "b"}));
  EXPECT_EQ(pred(r, "a"), (Names{"c"}));
  EXPECT_EQ(pred(r, "b"), (Names{"c"}));
  EXPECT_EQ(store_order(r), (Pairs{{"c", "a"}, {"c", "b"}}));
}

TEST(DiGraphStoreModel, ToUndirectedMergesOppositeArcs) {
  DiGraph g(CompatibilityMode::strict);
  g.add_node("u", attrs({{"k", CgseValue::from_int(9)}}));
  g.add_node("v", {});
  g.add_edge("u", "v", attrs({{"w", CgseValue::from_int(1)}}));
  g.add_edge("v", "u", attrs({{"w", CgseValue::from_int(2)}, {"x", CgseValue::from_int(3)}}));
  g.add_edge("v", "v", {});
  const auto source_log = g.runtime_policy().decision_log().records();

  Graph u = g.to_undirected();
  EXPECT_EQ(u.edge_count(), 2u);
  const AttrMap* m = u.edge_attrs("u", "v");
  ASSERT_NE(m, nullptr);
  // Both arcs fall on one undirected edge. The arc walked later wins on a shared key, so w is 2
  // from (v, u), and w keeps its place ahead of the new key x.
  EXPECT_EQ(*m, attrs({{"w", CgseValue::from_int(2)}, {"x", CgseValue::from_int(3)}}));
  std::vector<std::string> keys;
  for (const auto& e : *m) keys.emplace_back(e.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"w", "x"}));
  EXPECT_EQ(*u.node_attrs("u")->get("k"), CgseValue::from_int(9));
  EXPECT_TRUE(u.has_edge("v", "v"));

  const auto& log = u.runtime_policy().decision_log().records();
  // The source's records come first, followed by one per node and a single one for the whole edge
  // batch: 2 + 1 = 3.
  ASSERT_EQ(log.size(), source_log.size() + 3);
  for (std::size_t i = 0; i < source_log.size(); ++i) EXPECT_EQ(log[i], source_log[i]);
  EXPECT_EQ(op_of(log[source_log.size()]), "add_node");
  EXPECT_EQ(op_of(log[source_log.size() + 1]), "add_node");
  EXPECT_EQ(op_of(log.back()), "extend_edges_unrecorded");
  EXPECT_EQ(g.edge_count(), 3u);  // the source is untouched
}

TEST(DiGraphStoreModel, RevisionSaturates) {
  DiGraph g(CompatibilityMode::strict);
  // Two new nodes and an edge would take kMax - 1 past the top and wrap it to 1. The counter must
  // stop at kMax instead, or a later state could repeat an old revision.
  DiGraphTestAccess::set_revision(g, kMax - 1);
  g.add_edge("a", "b", {});  // three steps
  EXPECT_EQ(g.revision(), kMax);
  g.remove_edge("a", "b");
  EXPECT_EQ(g.revision(), kMax);
  g.extend_edges_unrecorded(Pairs{{"x", "y"}, {"y", "z"}});
  EXPECT_EQ(g.revision(), kMax);
}

}  // namespace
