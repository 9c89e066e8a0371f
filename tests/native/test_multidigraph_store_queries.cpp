// Read side of the MultiDiGraph store: walks, lookups, the dense pair index thresholds, the CSR
// snapshot, row orders and the reversed copy.

#include <gtest/gtest.h>

#include <thread>

#include "multidigraph_store_test_util.hpp"

namespace {

using namespace multidigraph_store_test;
using qvx_classes::PairLookup;

// Parallel edges share one entry in the snapshot but keep separate entries in the walk and in
// out_edges_of. The three edges here make two ordered pairs, so each target array has two elements
// while the walk gives three arcs.
TEST(MultiDiGraphStoreQueries, WalkAndSnapshotOfParallelEdges) {
  MultiDiGraph g(CompatibilityMode::strict);
  add(g, "a", "b", 0);
  add(g, "a", "b", 1);
  add(g, "b", "a", 0);
  EXPECT_EQ(walk(g), (Arcs{{"a", "b", 0}, {"a", "b", 1}, {"b", "a", 0}}));
  const auto snap = g.csr_snapshot();
  // Row i runs from offset i up to offset i + 1. The two edges a to b fill one entry, so the
  // offsets step 0, 1, 2 and not 0, 2, 3.
  EXPECT_EQ(snap->succ_offsets, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(snap->succ_targets, (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(snap->pred_offsets, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(snap->pred_targets, (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(g.csr_snapshot(), snap);  // one build per revision
  add(g, "b", "c");
  // The comparison is of pointers: the new edge moves the store to a fresh snapshot, while snap
  // keeps the old one alive with its two targets.
  EXPECT_NE(g.csr_snapshot(), snap);
  EXPECT_EQ(snap->succ_targets.size(), 2u);
  Arcs from_a;
  for (const auto& e : g.out_edges_of("a")) from_a.emplace_back(e.u, e.v, e.key);
  EXPECT_EQ(from_a, (Arcs{{"a", "b", 0}, {"a", "b", 1}}));
  EXPECT_TRUE(g.out_edges_of("zz").empty());
}

// Removing a leaves slots 1, 2 and 3 for b, c and d, but their dense indices are 0, 1 and 2. The
// edges b to d, c to d and d to b therefore give the targets 2, 2, 0; raw slots would give 3, 3,
// 1.
TEST(MultiDiGraphStoreQueries, SnapshotUsesDenseIndicesWithHoles) {
  MultiDiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c", "d"}) g.add_node(n, {});
  add(g, "d", "b");
  add(g, "b", "d");
  add(g, "c", "d");
  g.remove_node("a");
  // Without a hole, slots and dense indices coincide and the expectations below could not tell
  // them apart.
  ASSERT_TRUE(g.node_table().has_holes());
  const auto snap = g.csr_snapshot();
  EXPECT_EQ(snap->succ_offsets, (std::vector<std::uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(snap->succ_targets, (std::vector<std::uint32_t>{2, 2, 0}));
  EXPECT_EQ(snap->pred_targets, (std::vector<std::uint32_t>{2, 0, 1}));
}

// The numeric arguments rest on the order in which nodes first appear: lone is 0, loop 1, a 2 and
// b 3. Adding a node earlier shifts them.
TEST(MultiDiGraphStoreQueries, LookupsAndIsolates) {
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_node("lone", {});
  add(g, "loop", "loop");
  add(g, "a", "b", 4);
  g.add_edge("a", "b", 2, attrs({{"w", CgseValue::from_int(3)}}));
  EXPECT_TRUE(g.is_isolate("lone"));
  // A self-loop is enough to keep a node from being an isolate, and a name the store does not know
  // is not one either.
  EXPECT_FALSE(g.is_isolate("loop"));
  EXPECT_FALSE(g.is_isolate("unknown"));
  EXPECT_EQ(g.isolates(), std::vector<std::string>{"lone"});

  EXPECT_EQ(g.edge_keys("b", "a"), nullptr);
  // Pairs are directed: b to a holds nothing although a to b holds two keys.
  EXPECT_EQ(g.number_of_edges_between(3, 2), 0u);
  // Keys come in the order they were added, 4 before 2, not sorted.
  EXPECT_EQ(g.edge_keys("a", "b")->keys(), (Keys{4, 2}));
  EXPECT_EQ(g.number_of_edges_between(2, 3), 2u);
  EXPECT_FALSE(g.edge_key_list("a", "zz"));
  EXPECT_EQ(*g.edge_attrs_dense(2, 3, 2), attrs({{"w", CgseValue::from_int(3)}}));
  EXPECT_EQ(g.edge_attrs_dense(2, 3, 0), nullptr);
  // An index past the last node gets the same null answer as a missing key, so callers need no
  // range check first.
  EXPECT_EQ(g.edge_attrs_dense(2, 99, 2), nullptr);
  EXPECT_EQ(g.edge_attrs("a", "b", 9), nullptr);
  EXPECT_FALSE(g.has_edge_dense(99, 0));
  EXPECT_FALSE(g.successors("zz"));
  EXPECT_EQ(succ(g, "lone"), Names{});
  EXPECT_EQ(g.node_attrs("zz"), nullptr);
}

// Dense lookups answer Unknown until enough of them have been asked to pay for building the index;
// the lookup that reaches build_at builds it and already gets a real answer. Both cases fit a
// floor of 64 with half the pair count above it: 10 pairs need 64 lookups, 300 pairs need 300 / 2
// = 150.
TEST(MultiDiGraphStoreQueries, PairIndexBuildThreshold) {
  struct Case {
    int pairs;
    int build_at;
  };
  for (const Case c : {Case{10, 64}, Case{300, 150}}) {
    MultiDiGraph g(CompatibilityMode::strict);
    for (int i = 0; i < c.pairs; ++i) add(g, "s" + std::to_string(i), "t" + std::to_string(i));
    // Starting at 1 leaves the lookup numbered build_at for after the loop: 63 or 149 Unknown
    // answers come first.
    for (int i = 1; i < c.build_at; ++i) {
      ASSERT_EQ(g.dense_pair_lookup(0, 1).kind, PairLookup::Kind::Unknown) << i;
      ASSERT_FALSE(g.pair_index_current());
    }
    const auto hit = g.dense_pair_lookup(0, 1);
    EXPECT_EQ(hit.kind, PairLookup::Kind::Present);
    EXPECT_EQ(hit.position, 0u);
    EXPECT_TRUE(g.pair_index_current());
    // Only a current index can tell Absent from Unknown. Index 0 is s0 and 1 is t0, and no edge
    // runs from t0 to s0.
    EXPECT_EQ(g.dense_pair_lookup(1, 0).kind, PairLookup::Kind::Absent);

    // A change other than a single-edge one starts the count again.
    g.add_node("extra", {});
    EXPECT_FALSE(g.pair_index_current());
    for (int i = 1; i < c.build_at; ++i) ASSERT_EQ(g.dense_pair_lookup(0, 1).kind, PairLookup::Kind::Unknown);
    EXPECT_EQ(g.dense_pair_lookup(0, 1).kind, PairLookup::Kind::Present);
  }
}

TEST(MultiDiGraphStoreQueries, NodeIndexMatchesInt) {
  struct Case {
    const char* name;
    bool matches;
  };
  // The last name is 2^64 + 7, which would wrap round to 7 if the parse ignored overflow in 64
  // bits.
  for (const Case c : {Case{"7", true}, Case{"+7", true}, Case{"007", true}, Case{"-7", false}, Case{"7a", false},
                       Case{"", false}, Case{"18446744073709551623", false}}) {
    MultiDiGraph g(CompatibilityMode::strict);
    // The seven fillers take indices 0 to 6, so the name under test sits at index 7 and index 8 is
    // out of range.
    for (int i = 0; i < 7; ++i) g.add_node("n" + std::to_string(i), {});
    g.add_node(c.name, {});
    EXPECT_EQ(g.node_index_matches_int(7), c.matches) << c.name;
    EXPECT_FALSE(g.node_index_matches_int(8));
  }
}

// Lookups by index and by name must agree while the pair index and the snapshot come into being
// under eight readers. Multiplying by 7 modulo 200 is a permutation, so every number from 0 to 199
// is both a source and a target.
TEST(MultiDiGraphStoreQueries, ConcurrentReaders) {
  MultiDiGraph g(CompatibilityMode::strict);
  for (int i = 0; i < 200; ++i) add(g, std::to_string(i), std::to_string((i * 7) % 200));
  g.remove_node("5");  // a hole: dense indices differ from slots
  const auto names = node_names(g);
  std::vector<std::shared_ptr<const qvx_classes::CsrSnapshot>> snaps(8);
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      for (int r = 0; r < 300; ++r) {
        const std::uint64_t a = (r * 13 + k) % names.size();
        const std::uint64_t b = (r * 29 + 3 * k) % names.size();
        // Each thread writes only its own elements of wrong and snaps, so they need no lock; the
        // checks wait until all threads have joined.
        if (g.has_edge_dense(a, b) != g.has_edge(names[a], names[b])) ++wrong[k];
      }
      snaps[k] = g.csr_snapshot();
    });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(g.pair_index_current());
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(wrong[k], 0);
    EXPECT_EQ(snaps[k]->succ_targets, snaps[0]->succ_targets);
  }
}

// Listed neighbours move to the front in the order given, and the others follow in their former
// order. The second argument picks the side, 0 for successor rows and 1 for predecessor rows; keys
// within a pair and the revision stay as they were.
TEST(MultiDiGraphStoreQueries, ApplyRowOrders) {
  MultiDiGraph g(CompatibilityMode::strict);
  add(g, "a", "b");
  add(g, "a", "c");
  add(g, "a", "d", 5);
  add(g, "a", "d", 2);
  const std::uint64_t rev = g.revision();
  g.apply_row_orders({{"a", {"d"}}}, 0);
  EXPECT_EQ(succ(g, "a"), (Names{"d", "b", "c"}));
  EXPECT_EQ(g.edge_keys("a", "d")->keys(), (Keys{5, 2}));
  // Neighbours not in the row and rows of unknown nodes are skipped without an error.
  g.apply_row_orders({{"a", {"x", "y"}}, {"zz", {"a"}}}, 0);
  EXPECT_EQ(succ(g, "a"), (Names{"d", "b", "c"}));
  // A repeated name counts at its first place only, so c, c, b, d gives c, b, d.
  g.apply_row_orders({{"a", {"c", "c", "b", "d"}}}, 0);
  EXPECT_EQ(succ(g, "a"), (Names{"c", "b", "d"}));
  g.apply_row_orders({{"d", {"a"}}}, 1);  // a single-entry row stays
  EXPECT_EQ(pred(g, "d"), Names{"a"});
  EXPECT_EQ(g.revision(), rev);
  // The walk follows the rows; the edge store does not move.
  EXPECT_EQ(walk(g), (Arcs{{"a", "c", 0}, {"a", "b", 0}, {"a", "d", 5}, {"a", "d", 2}}));
  expect_consistent(g);
}

TEST(MultiDiGraphStoreQueries, SetRowOrdersAdvancesAndDropsSnapshot) {
  MultiDiGraph g(CompatibilityMode::strict);
  add(g, "a", "b");
  add(g, "a", "c");
  (void)g.csr_snapshot();
  const std::uint64_t rev = g.revision();
  // This is the order the row already has, yet the call still advances the revision and drops the
  // snapshot.
  g.set_row_orders({{"a", {"b", "c"}}}, {});
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_FALSE(g.snapshot_cached());
  g.set_row_orders({{"a", {"c", "b"}}}, {{"b", {"a"}}});
  // With a, b and c at indices 0, 1 and 2, the row c, b reads 2, 1.
  EXPECT_EQ(g.csr_snapshot()->succ_targets, (std::vector<std::uint32_t>{2, 1}));
}

#ifndef NDEBUG
// These two calls reorder rows without advancing the revision, so a snapshot cached for that
// revision would go on showing the old order. The check stops even an order that changes nothing,
// and is tested only in builds without NDEBUG.
TEST(MultiDiGraphStoreQueriesDeathTest, RevisionKeepingRewritesRequireNoCachedSnapshot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MultiDiGraph g(CompatibilityMode::strict);
  add(g, "a", "b");
  (void)g.csr_snapshot();
  EXPECT_DEATH(g.apply_row_orders({{"a", {"b"}}}, 0), "something has read");
  EXPECT_DEATH(g.canonicalize_pred_rows(), "something has read");
}
#endif

// Names the model shares lead in the model's order, and the rest keep their own: b, c, d, e
// against zz, d, b becomes d, b, c, e. Unlike apply_row_orders, this may run with a snapshot
// cached, because a real change advances the revision.
TEST(MultiDiGraphStoreQueries, ReorderRowsLike) {
  MultiDiGraph g(CompatibilityMode::strict), model(CompatibilityMode::strict);
  for (const char* t : {"b", "c", "d", "e"}) add(g, "a", t);
  for (const char* t : {"zz", "d", "b"}) add(model, "a", t);  // zz unknown here; c, e missing there
  const std::uint64_t rev = g.revision();
  (void)g.csr_snapshot();
  g.reorder_rows_like(model, false);
  EXPECT_EQ(succ(g, "a"), (Names{"d", "b", "c", "e"}));
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_FALSE(g.snapshot_cached());
  g.reorder_rows_like(model, false);  // already in order
  EXPECT_EQ(g.revision(), rev + 1);

  // swap: successor rows follow the model's predecessor rows.
  MultiDiGraph h(CompatibilityMode::strict), rev_model(CompatibilityMode::strict);
  add(h, "x", "p");
  add(h, "x", "q");
  add(rev_model, "q", "x");
  add(rev_model, "p", "x");
  // In rev_model the predecessor row of x is q, p, the order its edges were added, and that
  // becomes the successor row of x in h.
  h.reorder_rows_like(rev_model, true);
  EXPECT_EQ(succ(h, "x"), (Names{"q", "p"}));
  expect_consistent(h);
}

TEST(MultiDiGraphStoreQueries, CanonicalizePredRows) {
  MultiDiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c"}) g.add_node(n, {});
  // Edges are added from the last node to the first, so the predecessor row starts out opposite to
  // the node order it must end in.
  add(g, "c", "a");
  add(g, "b", "a");
  add(g, "a", "a");
  EXPECT_EQ(pred(g, "a"), (Names{"c", "b", "a"}));
  const std::uint64_t rev = g.revision();
  g.canonicalize_pred_rows();
  EXPECT_EQ(pred(g, "a"), (Names{"a", "b", "c"}));
  EXPECT_EQ(g.revision(), rev);
  expect_consistent(g);
}

TEST(MultiDiGraphStoreQueries, ReverseCopy) {
  MultiDiGraph g(CompatibilityMode::strict);
  for (const char* n : {"w", "u", "v"}) g.add_node(n, {});
  g.add_edge("u", "v", 3, attrs({{"w", CgseValue::from_int(1)}}));
  add(g, "u", "v", 1);
  add(g, "w", "v");
  MultiDiGraph r = g.reverse();
  // The copy counts revisions from zero but carries the source's decision records.
  EXPECT_EQ(r.revision(), 0u);
  EXPECT_EQ(r.edge_count(), 3u);
  EXPECT_EQ(r.runtime_policy().decision_log().records(), g.runtime_policy().decision_log().records());
  EXPECT_EQ(succ(r, "v"), (Names{"w", "u"}));  // walk order of the sources: w comes first
  EXPECT_EQ(pred(r, "u"), Names{"v"});
  // Reversal turns the pair round but keeps its keys, their order and their attributes.
  EXPECT_EQ(*r.edge_key_list("v", "u"), (Keys{3, 1}));
  EXPECT_EQ(*r.edge_attrs("v", "u", 3), attrs({{"w", CgseValue::from_int(1)}}));
  EXPECT_EQ(walk(r), (Arcs{{"v", "w", 0}, {"v", "u", 3}, {"v", "u", 1}}));
  EXPECT_EQ(walk(g).size(), 3u);  // the source is untouched
  EXPECT_FALSE(r.has_edge("u", "v"));
  expect_consistent(r);
}

}  // namespace
