/*
 * Checks operations on a whole Graph: building it around a policy, cloning, compacting node slots
 * and copying an induced subgraph. The tests build small graphs, apply the operation, then compare
 * revision, slots, edge order and rows with expected values. Removing a node below the last slot
 * leaves a hole, so slot numbers and positions among live nodes can differ, and several tests turn
 * on that.
 */
#include <gtest/gtest.h>

#include "graph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace graph_store_test;
using qvx::runtime::RuntimePolicy;
using qvx_classes::SlotPair;

constexpr std::uint64_t kMax = ~std::uint64_t{0};

TEST(GraphStoreModel, NewAndWithPolicy) {
  Graph g(CompatibilityMode::hardened);
  EXPECT_EQ(g.mode(), CompatibilityMode::hardened);
  EXPECT_EQ(g.revision(), 0u);
  EXPECT_EQ(record_count(g), 0u);

  RuntimePolicy p(CompatibilityMode::hardened);
  // Recorded before the policy moves into the graph, so the count of 1 below shows that
  // with_policy keeps evidence already held.
  p.record_decision(qvx::runtime::RecordText::fixed("earlier"), 0.0, false, {});
  Graph w = Graph::with_policy(std::move(p));
  EXPECT_EQ(w.mode(), CompatibilityMode::hardened);
  EXPECT_EQ(record_count(w), 1u);

  w.add_edge("a", "b", {});
  const std::uint64_t rev = w.revision();
  // The old policy takes its evidence with it, so the count drops to 0; the revision stays because
  // nodes and edges are untouched.
  w.set_runtime_policy(RuntimePolicy(CompatibilityMode::strict));
  EXPECT_EQ(w.mode(), CompatibilityMode::strict);
  EXPECT_EQ(w.revision(), rev);
  EXPECT_EQ(record_count(w), 0u);
}

TEST(GraphStoreModel, CloneKeepsHolesAndDenseRowsButNotThePolicy) {
  RuntimePolicy p(CompatibilityMode::hardened, {}, {}, {}, qvx::runtime::LossMatrix{9.0, 9.0, 9.0});
  Graph g = Graph::with_policy(std::move(p));
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(4)}}));
  g.add_edge("b", "c", {});
  g.remove_node("a");
  (void)g.row_at_position(0);  // builds the dense rows
  ASSERT_TRUE(g.row_table().dense_rows_built());

  Graph c = g.clone();
  EXPECT_EQ(c.revision(), g.revision());
  EXPECT_EQ(c.mode(), CompatibilityMode::hardened);
  EXPECT_EQ(c.node_table().slot_count(), 3u);
  EXPECT_TRUE(c.node_table().has_holes());
  EXPECT_TRUE(c.row_table().dense_rows_built());
  EXPECT_EQ(record_count(c), 0u);
  // The clone keeps the mode but gets that mode's preset losses, not the 9.0 values given to the
  // source.
  EXPECT_EQ(c.runtime_policy().loss_matrix(), RuntimePolicy(CompatibilityMode::hardened).loss_matrix());
  EXPECT_EQ(canonical(c), canonical(g));

  // Deep: changing the copy leaves the source alone.
  c.add_edge("b", "c", attrs({{"k", CgseValue::from_int(1)}}));
  EXPECT_EQ(g.edge_attrs("b", "c")->size(), 0u);
}

TEST(GraphStoreModel, CompactionKeepsOrdersOrientationAndMaps) {
  Graph g(CompatibilityMode::strict);
  g.add_node("a", {});
  g.add_node("c", {});
  g.add_node("b", {});
  g.add_edge("a", "c", {});
  g.add_edge("c", "b", attrs({{"w", CgseValue::from_int(7)}}));
  g.add_edge("b", "b", {});
  g.remove_node("a");
  const std::uint64_t rev = g.revision();
  // Slots were a=0, c=1, b=2. With a gone, c becomes 0 and b becomes 1, so edge {2,2} turns into
  // {1,1} and {1,2} into {0,1}.
  g.compact_nodes();
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(g.node_table().slot_count(), 2u);
  EXPECT_EQ(node_names(g), (Names{"c", "b"}));
  ASSERT_EQ(g.edge_store().size(), 2u);
  // The removal swapped the loop into the first position; compaction keeps that order.
  EXPECT_EQ(g.edge_store().at_position(0).first, (SlotPair{1, 1}));
  EXPECT_EQ(g.edge_store().at_position(1).first, (SlotPair{0, 1}));
  EXPECT_EQ(g.edge_store().at_position(1).second.get("w")->as_int(), 7);
  EXPECT_EQ(g.edge_order()[1], (SlotPair{1, 0}));  // "b" still first
  EXPECT_EQ(store_order(g), (Pairs{{"b", "b"}, {"b", "c"}}));
  EXPECT_EQ(row(g, "b"), (Names{"c", "b"}));
}

TEST(GraphStoreModel, RevisionSaturates) {
  Graph g(CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  // The first edge brought the revision to 3. Adding kMax with wraparound would give 2, so the
  // counter must stop at its maximum instead.
  g.record_edge_batch(kMax, false);
  EXPECT_EQ(g.revision(), kMax);
  g.add_edge("c", "d", {});
  g.remove_node("a");
  g.compact_nodes();
  EXPECT_EQ(g.revision(), kMax);
  EXPECT_EQ(g.clone().revision(), kMax);
}

// A triangle x, y, z with a self-loop on z and an attributed edge x-z.
Graph triangle() {
  Graph g(CompatibilityMode::strict);
  g.add_edge("x", "y", {});
  g.add_edge("z", "x", attrs({{"w", CgseValue::from_int(5)}}));
  g.add_edge("y", "z", {});
  g.add_edge("z", "z", {});
  return g;
}

TEST(GraphStoreModel, InducedCopyOrdersAndAttributes) {
  Graph g = triangle();
  // The list holds parent positions: 2 is z and 0 is x, which become slots 0 and 1 of the copy. Of
  // the four parent edges, only x-z and z-z have both ends in the list.
  Graph s = g.induced_subgraph_copy({2, 0}, RuntimePolicy(CompatibilityMode::hardened));
  EXPECT_EQ(s.mode(), CompatibilityMode::hardened);
  EXPECT_EQ(s.revision(), 0u);
  EXPECT_EQ(node_names(s), (Names{"z", "x"}));
  ASSERT_EQ(s.edge_store().size(), 2u);
  EXPECT_EQ(s.edge_store().at_position(0).first, (SlotPair{0, 1}));
  EXPECT_EQ(s.edge_attrs("x", "z")->get("w")->as_int(), 5);
  EXPECT_EQ(store_order(s), (Pairs{{"x", "z"}, {"z", "z"}}));
  EXPECT_EQ(row(s, "z"), (Names{"x", "z"}));
  EXPECT_EQ(row(s, "x"), (Names{"z"}));
  EXPECT_EQ(s.degree("z"), 3u);
}

TEST(GraphStoreModel, InducedCopyRejectsBadOrdersBeforeBuilding) {
  Graph g = triangle();
  g.remove_node("y");  // a hole at slot 1
  try {
    (void)g.induced_subgraph_copy({1, 0, 1}, RuntimePolicy(CompatibilityMode::strict));
    FAIL() << "repeat accepted";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Value);
  }
  try {
    (void)g.induced_subgraph_copy({0, 2}, RuntimePolicy(CompatibilityMode::strict));
    FAIL() << "out-of-range index accepted";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Internal);
    EXPECT_EQ(e.message(), "induced subgraph order must hold valid parent node indices");
  }
  // Positions count live nodes, so with y gone z is at 1, and 2 was out of range above although
  // the table still has a slot 2.
  Graph s = g.induced_subgraph_copy({1, 0}, RuntimePolicy(CompatibilityMode::strict));
  EXPECT_EQ(node_names(s), (Names{"z", "x"}));
}

}  // namespace
