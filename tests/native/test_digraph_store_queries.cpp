/*
 * Builds small directed graphs and checks what the store answers when read: walks, degrees,
 * weights, row orders and the compressed-row (CSR) snapshot. Two numberings run through the tests:
 * slots, which keep a gap where a node was removed, and dense indices, which close it. Derived
 * answers such as the snapshot are kept per revision, so many tests note the revision or hold a
 * snapshot, change the graph, then check whether either moved. Tests of the row-rewriting calls
 * also pin which of them step the revision and which leave it alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "digraph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace digraph_store_test;
using qvx_classes::csr_row;
using qvx_classes::csr_target_index;
using qvx_classes::CsrSnapshot;
using qvx_classes::DensePair;
using qvx_classes::Row;
using U32 = std::vector<std::uint32_t>;
using U64 = std::vector<std::uint64_t>;

// Runs f and expects a qvx::Error of kind Internal whose text equals message exactly, so rewording
// a message in the store means changing it here too. A different exception type is not caught here
// and ends the calling test. The failure for a missing throw is non-fatal, so later checks still
// run.
void expect_internal(const std::function<void()>& f, const char* message) {
  try {
    f();
    ADD_FAILURE() << "no failure, expected " << message;
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Internal);
    EXPECT_STREQ(e.what(), message);
  }
}

TEST(DiGraphStoreQueries, EmptyStore) {
  DiGraph g(CompatibilityMode::strict);
  EXPECT_TRUE(g.edges_ordered().empty());
  EXPECT_TRUE(g.edge_slot_pairs().empty());
  auto s = g.csr_snapshot();
  // Offsets hold one entry more than there are nodes, so an empty graph still has the single
  // leading 0.
  EXPECT_EQ(s->succ_offsets, (U64{0}));
  EXPECT_EQ(s->pred_offsets, (U64{0}));
  EXPECT_TRUE(s->succ_targets.empty());
  EXPECT_TRUE(s->pred_targets.empty());
  // An unknown name is not an error: the optional is empty, the iterator is null and the degrees
  // are 0.
  EXPECT_FALSE(g.successors("a").has_value());
  EXPECT_EQ(g.successor_iter("a"), nullptr);
  EXPECT_EQ(g.out_degree("a"), 0u);
  EXPECT_EQ(g.in_degree_at(0), 0u);
}

TEST(DiGraphStoreQueries, SourceMajorWalkAndSnapshot) {
  const DiGraph g = mixed_order_graph();
  // The walk goes tail by tail in node order and follows each successor row, while the edge store
  // keeps its own order. Here a, b and c are 0, 1 and 2, so a's row {c, b} comes first although
  // c->a leads the store.
  EXPECT_EQ(walk(g), (Pairs{{"a", "c"}, {"a", "b"}, {"b", "a"}, {"c", "a"}}));
  EXPECT_EQ(store_order(g), (Pairs{{"c", "a"}, {"a", "c"}, {"b", "a"}, {"a", "b"}}));
  EXPECT_EQ(g.edge_slot_pairs(), (std::vector<DensePair>{{0, 2}, {0, 1}, {1, 0}, {2, 0}}));
  Pairs owned;
  for (const auto& e : g.edges_ordered_owned()) owned.emplace_back(e.u, e.v);
  EXPECT_EQ(owned, walk(g));
  const auto dense = g.dense_edges_with_attrs();
  ASSERT_EQ(dense.size(), 4u);
  EXPECT_EQ(dense[1].u, 0u);
  EXPECT_EQ(dense[1].v, 1u);
  EXPECT_EQ(dense[1].attrs, g.edge_attrs("a", "b"));

  auto s = g.csr_snapshot();
  // Row i spans offsets[i] to offsets[i + 1]: a owns targets 0 and 1, b owns target 2 and c owns
  // target 3.
  EXPECT_EQ(s->succ_offsets, (U64{0, 2, 3, 4}));
  EXPECT_EQ(s->succ_targets, (U32{2, 1, 0, 0}));
  EXPECT_EQ(s->pred_offsets, (U64{0, 2, 3, 4}));
  EXPECT_EQ(s->pred_targets, (U32{2, 1, 0, 0}));
  const auto row0 = csr_row(s->succ_offsets, s->succ_targets, 0);
  EXPECT_EQ(U32(row0.begin(), row0.end()), (U32{2, 1}));
  // The index is the position in store order, not in the walk: a->c is second in the store but
  // first in the walk.
  EXPECT_EQ(g.edge_index("a", "c"), std::optional<std::size_t>(1));
  EXPECT_EQ(g.edge_index("a", "z"), std::nullopt);
}

TEST(DiGraphStoreQueries, SnapshotIsSharedPerRevision) {
  DiGraph g = mixed_order_graph();
  auto first = g.csr_snapshot();
  EXPECT_EQ(g.csr_snapshot().get(), first.get());
  g.add_edge("b", "c", {});
  auto second = g.csr_snapshot();
  // Since first is still held, its memory cannot be reused, so differing pointers really mean a
  // new snapshot was made.
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(first->succ_targets.size(), 4u);  // a holder keeps the old picture
  EXPECT_EQ(second->succ_targets.size(), 5u);

  // Readers on many threads see one snapshot per revision.
  std::vector<std::shared_ptr<const CsrSnapshot>> seen(8);
  {
    std::vector<std::thread> threads;
    // Each thread writes only its own element of seen, so no lock is needed, and the joins come
    // before the results are read. The index i is captured by value because the loop goes on
    // changing it.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = g.csr_snapshot(); });
    for (auto& t : threads) t.join();
  }
  for (const auto& s : seen) EXPECT_EQ(s.get(), second.get());
}

// Readers share a store with holes: the rank tree, the dense rows and the snapshot cell are filled
// by whichever reader comes first, and every reader sees the same answers.
TEST(DiGraphStoreQueries, ConcurrentReadersWithHoles) {
  DiGraph g(CompatibilityMode::strict);
  Pairs edges;
  // 7 and 200 share no factor, so the heads are a permutation: each node starts with one arc out
  // and one in. For example 0->3, 1->10 and 199->196.
  for (int i = 0; i < 200; ++i) edges.emplace_back(std::to_string(i), std::to_string((i * 7 + 3) % 200));
  g.extend_edges_unrecorded(std::move(edges));
  for (int i = 0; i < 200; i += 9) g.remove_node(std::to_string(i));
  // The expected walk is taken on a clone, so that g's own first walk is left to the threads.
  const Pairs expected_walk = walk(g.clone());
  std::vector<Pairs> walks(6);
  std::vector<std::uint64_t> degree_sums(6, 0);
  std::vector<std::shared_ptr<const CsrSnapshot>> snaps(6);
  {
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < walks.size(); ++k)
      threads.emplace_back([&, k] {
        snaps[k] = g.csr_snapshot();
        for (std::uint64_t i = 0; i < g.node_count(); ++i) {
          // Each row is counted twice, once through its degree and once through its dense row,
          // which is why the sum is compared with twice the edge count.
          degree_sums[k] += g.out_degree_at(i);
          degree_sums[k] += g.succ_rows().dense_rows(g.node_table()).row(i).size();
        }
        walks[k] = walk(g);
      });
    for (auto& t : threads) t.join();
  }
  for (std::size_t k = 0; k < walks.size(); ++k) {
    EXPECT_EQ(walks[k], expected_walk);
    EXPECT_EQ(degree_sums[k], 2 * g.edge_count());
    EXPECT_EQ(snaps[k]->succ_targets, snaps[0]->succ_targets);
  }
  EXPECT_EQ(g.csr_snapshot()->succ_offsets.back(), g.edge_count());
}

TEST(DiGraphStoreQueries, SnapshotWithHolesUsesDenseIndices) {
  DiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c"}) g.add_node(n, {});
  g.add_edge("c", "a", {});
  g.add_edge("a", "b", {});
  g.add_edge("c", "c", {});
  // Removing b takes a->b with it and leaves a hole at slot 1, so c keeps slot 2 but becomes dense
  // index 1. The remaining arcs c->a and c->c give a an empty successor row and c the row {0, 1}.
  g.remove_node("b");
  auto s = g.csr_snapshot();
  EXPECT_EQ(s->succ_offsets, (U64{0, 0, 2}));
  EXPECT_EQ(s->succ_targets, (U32{0, 1}));
  EXPECT_EQ(s->pred_offsets, (U64{0, 1, 2}));
  EXPECT_EQ(s->pred_targets, (U32{1, 1}));
  EXPECT_EQ(g.out_degree_at(1), 2u);
  EXPECT_EQ(g.in_degree_at(1), 1u);
  EXPECT_TRUE(g.has_edge_dense(1, 0));
  EXPECT_FALSE(g.has_edge_dense(0, 1));
  // Slot 2 is still c, which does have an arc to a, but as a dense index 2 is past the end.
  // Reading the argument as a slot would wrongly give true.
  EXPECT_FALSE(g.has_edge_dense(2, 0));
  // The self-loop counts once on each side: two arcs out plus one in.
  EXPECT_EQ(g.degree("c"), 3u);
}

TEST(DiGraphStoreQueries, SnapshotRefusesIndicesItCannotHold) {
  // The largest accepted index is 0xFFFFFFFE. The all-ones value is refused although it has 32
  // bits, and 0x100000000 would become 0 if it were simply cut down.
  EXPECT_EQ(csr_target_index(0xFFFFFFFEull), 0xFFFFFFFEu);
  for (std::uint64_t bad : U64{0xFFFFFFFFull, 0x100000000ull, ~std::uint64_t{0}})
    expect_internal([&] { (void)csr_target_index(bad); }, "snapshot dense indices fit in 32 bits");
}

TEST(DiGraphStoreQueries, CsrRowBounds) {
  const U64 offsets{0, 2, 1};
  const U32 targets{5, 6};
  EXPECT_EQ(csr_row(offsets, targets, 0).size(), 2u);
  expect_internal([&] { (void)csr_row(offsets, targets, 1); }, "index out of bounds");  // start above end
  // Row 2 would need a fourth offset for its end, and there are only three.
  expect_internal([&] { (void)csr_row(offsets, targets, 2); }, "index out of bounds");
  const U64 past{0, 3};
  // The offsets are in order here, but the end, 3, lies past the two targets.
  expect_internal([&] { (void)csr_row(past, targets, 0); }, "index out of bounds");
}

TEST(DiGraphStoreQueries, RowsNamesAndIterators) {
  DiGraph g = mixed_order_graph();
  EXPECT_EQ(succ(g, "a"), (Names{"c", "b"}));
  EXPECT_EQ(pred(g, "a"), (Names{"c", "b"}));
  auto it = g.successor_iter("a");
  ASSERT_NE(it, nullptr);
  Names got;
  while (auto n = it->next()) got.emplace_back(*n);
  EXPECT_EQ(got, (Names{"c", "b"}));
  auto cur = g.successor_slots("a");
  ASSERT_TRUE(cur.has_value());
  EXPECT_EQ(cur->row.size(), 2u);
  // The cursor points at g itself rather than at a copy, so it must not outlive g.
  EXPECT_EQ(cur->graph, &g);
  EXPECT_EQ(g.out_degree("a"), 2u);
  EXPECT_EQ(g.in_degree("b"), 1u);
  EXPECT_EQ(g.degree("a"), 4u);
}

TEST(DiGraphStoreQueries, BrokenRowsAreInternalFailures) {
  DiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c"}) g.add_node(n, {});
  g.add_edge("a", "c", {});
  g.remove_node("b");
  // Slot 1 belonged to b. The row is written directly, since the aim is a state with a row entry
  // that has no arc behind it.
  DiGraphTestAccess::succ_row(g, 0).push_back(1);  // names the hole
  expect_internal([&] { (void)g.successors("a"); }, "index rows hold valid node slots");
  expect_internal([&] { (void)g.csr_snapshot(); }, "index rows hold valid node slots");
  // The walk skips a row entry the edge store does not hold.
  EXPECT_EQ(walk(g), (Pairs{{"a", "c"}}));
}

TEST(DiGraphStoreQueries, WeightsAndAllIntCache) {
  DiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", attrs({{"w", CgseValue::from_int(3)}}));
  g.add_edge("b", "a", attrs({{"w", CgseValue::from_string("2.5")}}));
  EXPECT_EQ(g.edge_weight("a", "b", "w"), 3.0);
  EXPECT_EQ(g.edge_weight("b", "a", "w"), 2.5);
  // Without an attribute name the weight is 1.0, and the same default answers for the absent edge
  // (0, 5) below.
  EXPECT_EQ(g.edge_weight("a", "b", std::nullopt), 1.0);
  EXPECT_EQ(g.edge_weight_by_index(1, 0, "w"), 2.5);
  EXPECT_EQ(g.edge_weight_by_index(0, 5, "w"), 1.0);
  // The text "2.5" on b->a makes the answer false for w. No edge carries x, so nothing contradicts
  // the answer for it.
  EXPECT_FALSE(g.edge_weights_all_int_cached("w"));
  EXPECT_TRUE(g.edge_weights_all_int_cached("x"));
  g.replace_edge_attrs("b", "a", attrs({{"w", CgseValue::from_int(2)}}));
  EXPECT_TRUE(g.edge_weights_all_int_cached("w"));  // the revision step made the old answer stale
}

TEST(DiGraphStoreQueries, NodeIndexMatchesInt) {
  struct Case {
    const char* name;
    std::uint64_t index;
    bool matches;
  };
  // Nodes are added in this order, so each index must equal its case's place in the list and the
  // names must stay distinct. One leading plus sign and any number of leading zeros are accepted,
  // while trailing characters, as in 6x, are not. The 20-digit name is too large for 64 bits.
  const std::vector<Case> cases{
      {"0", 0, true},
      {"01", 1, true},
      {"+2", 2, true},
      {"-0", 3, false},
      {"+", 4, false},
      {"-", 5, false},
      {"6x", 6, false},
      {"00000000000000000000000007", 7, true},
      {"99999999999999999999", 8, false},
      {"+-9", 9, false},
      {"10", 10, true},
      {"", 11, false},
  };
  DiGraph g(CompatibilityMode::strict);
  for (const Case& c : cases) g.add_node(c.name, {});
  for (const Case& c : cases) EXPECT_EQ(g.node_index_matches_int(c.index), c.matches) << '"' << c.name << '"';
  EXPECT_FALSE(g.node_index_matches_int(cases.size()));

  // Through the rank tree once there are holes.
  DiGraph h(CompatibilityMode::strict);
  for (const char* n : {"z", "0", "1"}) h.add_node(n, {});
  EXPECT_FALSE(h.node_index_matches_int(0));
  // Before this, z, 0 and 1 sit at indices 0, 1 and 2, so name and index disagree. Removing z
  // shifts the other two down by one and they match.
  h.remove_node("z");
  EXPECT_TRUE(h.node_index_matches_int(0));
  EXPECT_TRUE(h.node_index_matches_int(1));
  EXPECT_FALSE(h.node_index_matches_int(2));
}

TEST(DiGraphStoreQueries, SetRowOrdersIsAllOrNothing) {
  DiGraph g = mixed_order_graph();
  auto before = g.csr_snapshot();
  const std::uint64_t rev = g.revision();
  // Successor side valid, predecessor row of a repeats a member.
  EXPECT_FALSE(g.set_row_orders({{1, 2}, {0}, {0}}, {{1, 1}, {0}, {0}}));
  // The valid successor half was not applied either: both sides are checked before a row is
  // touched.
  EXPECT_EQ(succ(g, "a"), (Names{"c", "b"}));
  EXPECT_EQ(g.revision(), rev);
  // Identical orders: accepted, nothing moves.
  EXPECT_TRUE(g.set_row_orders({{2, 1}, {0}, {0}}, {{2, 1}, {0}, {0}}));
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(g.csr_snapshot().get(), before.get());
  EXPECT_TRUE(g.set_row_orders({{1, 2}, {0}, {0}}, {{2, 1}, {0}, {0}}));
  // Only the successor side differs, and the whole call counts as one step.
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(succ(g, "a"), (Names{"b", "c"}));
  EXPECT_EQ(g.csr_snapshot()->succ_targets, (U32{1, 2, 0, 0}));
  EXPECT_EQ(walk(g), (Pairs{{"a", "b"}, {"a", "c"}, {"b", "a"}, {"c", "a"}}));
}

TEST(DiGraphStoreQueries, ApplyRowOrdersLeavesRevisionAlone) {
  DiGraph g(CompatibilityMode::strict);
  g.extend_edges_unrecorded(Pairs{{"a", "b"}, {"a", "c"}, {"a", "d"}, {"c", "a"}, {"b", "a"}});
  (void)g.succ_rows().dense_rows(g.node_table());
  ASSERT_TRUE(g.succ_rows().dense_rows_built());
  const std::uint64_t rev = g.revision();
  g.apply_row_orders({{"a", {"b", "c", "d"}}}, 0);  // the current order
  // Even an order that changes nothing drops the dense rows, so they have to be built again on the
  // next use.
  EXPECT_FALSE(g.succ_rows().dense_rows_built());
  EXPECT_EQ(g.revision(), rev);
  g.apply_row_orders({{"a", {"d", "zz", "b", "d"}}, {"nobody", {"a"}}}, 0);
  // From {b, c, d}: d and b move to the front as listed, the unknown zz and the second d are
  // skipped, and the unlisted c follows. The row for the unknown owner is ignored.
  EXPECT_EQ(succ(g, "a"), (Names{"d", "b", "c"}));
  g.apply_row_orders({{"a", {"b"}}}, 1);
  // Side 1 is the predecessor side. The row was {c, b} from the order the arcs were added, and
  // naming b alone puts it first.
  EXPECT_EQ(pred(g, "a"), (Names{"b", "c"}));
  EXPECT_EQ(g.revision(), rev);
}

TEST(DiGraphStoreQueries, ApplyRowOrdersNamesItsSide) {
  DiGraph g(CompatibilityMode::strict);
  g.extend_edges_unrecorded(Pairs{{"a", "b"}});
  expect_internal([&] { g.apply_row_orders({{"a", {"b"}}}, 2); }, "row side is 0 or 1");
}

#ifndef NDEBUG
// The rewrites that keep the revision are only for stores nothing has read; a cached snapshot
// would then describe rows that no longer exist.
TEST(DiGraphStoreQueriesDeathTest, RevisionKeepingRewritesRequireNoCachedSnapshot) {
  // The threadsafe style starts the test program afresh for each death check instead of only
  // forking it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DiGraph g(CompatibilityMode::strict);
  g.extend_edges_unrecorded(Pairs{{"a", "b"}, {"a", "c"}});
  (void)g.csr_snapshot();
  // The statement runs in a child process, so g here keeps its rows and its snapshot for the next
  // check.
  EXPECT_DEATH(g.apply_row_orders({{"a", {"c", "b"}}}, 0), "nothing has read");
  EXPECT_DEATH(g.rebuild_predecessor_rows(), "nothing has read");
}
#endif

TEST(DiGraphStoreQueries, ReorderRowsLikeAnotherGraph) {
  DiGraph g(CompatibilityMode::strict), other(CompatibilityMode::strict);
  g.extend_edges_unrecorded(Pairs{{"a", "b"}, {"a", "c"}, {"b", "c"}});
  other.extend_edges_unrecorded(Pairs{{"a", "c"}, {"a", "b"}, {"b", "c"}});
  auto before = g.csr_snapshot();
  const std::uint64_t rev = g.revision();
  g.reorder_rows_like(other, false);
  EXPECT_EQ(succ(g, "a"), (Names{"c", "b"}));
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_NE(g.csr_snapshot().get(), before.get());
  // The rows already agree with other, so the repeated call must not step the revision.
  g.reorder_rows_like(other, false);
  EXPECT_EQ(g.revision(), rev + 1);

  // Swap: like a reverse view, whose successor rows are the other's predecessor rows.
  DiGraph rev_g(CompatibilityMode::strict);
  // These are other's three arcs turned round, so each row has a counterpart with the same members
  // on the opposite side of other.
  rev_g.extend_edges_unrecorded(Pairs{{"c", "a"}, {"c", "b"}, {"b", "a"}});
  rev_g.reorder_rows_like(other, true);
  EXPECT_EQ(succ(rev_g, "c"), (Names{"a", "b"}));  // other's predecessors of c: a, b
  EXPECT_EQ(pred(rev_g, "a"), (Names{"c", "b"}));  // other's successors of a: c, b
}

TEST(DiGraphStoreQueries, RebuildPredecessorRowsInNodeOrder) {
  DiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c"}) g.add_node(n, {});
  g.add_edge("c", "a", {});
  g.add_edge("b", "a", {});
  const std::uint64_t rev = g.revision();
  // Working on a clone leaves g's predecessor row of a as {c, b}, the order of adding, for the
  // second half. The clone also carries the revision over.
  DiGraph c = g.clone();
  c.rebuild_predecessor_rows();
  EXPECT_EQ(pred(c, "a"), (Names{"b", "c"}));
  EXPECT_EQ(c.revision(), rev);

  // With holes it compacts first, which is one step.
  DiGraph h = g.clone();
  h.add_node("d", {});
  h.add_edge("d", "a", {});
  h.remove_node("b");
  const std::uint64_t r2 = h.revision();
  h.rebuild_predecessor_rows();
  // The step comes from closing the hole left by b; the rebuild above, without holes, kept the
  // revision.
  EXPECT_EQ(h.revision(), r2 + 1);
  EXPECT_EQ(pred(h, "a"), (Names{"c", "d"}));
}

}  // namespace
