// Single mutations of the MultiDiGraph store: keys, records, revision steps, removals with
// compaction, and the dense pair index kept exact through single-edge changes.

#include <gtest/gtest.h>

#include "classes/fail_closed.hpp"
#include "multidigraph_store_test_util.hpp"

namespace {

using namespace multidigraph_store_test;

// Follows the keys of one pair through keyless additions and both forms of removal, with the
// successor and predecessor sides expected to agree.
TEST(MultiDiGraphStoreMutations, KeylessKeysAndRemoval) {
  MultiDiGraph g(CompatibilityMode::strict);
  EXPECT_EQ(g.add_edge("a", "b", {}, {}), 0u);
  EXPECT_EQ(g.add_edge("a", "b", {}, {}), 1u);
  EXPECT_EQ(g.add_edge("a", "b", {}, {}), 2u);

  // The keyless removal is tried on a clone so that g keeps all three keys for the removal by key
  // below.
  MultiDiGraph dropped = g.clone();
  // Without a key, the one added last goes: {0, 1, 2} becomes {0, 1}.
  EXPECT_TRUE(dropped.remove_edge("a", "b", std::nullopt));
  EXPECT_EQ(*dropped.edge_key_list("a", "b"), (Keys{0, 1}));

  EXPECT_TRUE(g.remove_edge("a", "b", 0));
  EXPECT_EQ(*g.edge_key_list("a", "b"), (Keys{1, 2}));
  EXPECT_EQ(pred_keys(g, "b", "a"), (Keys{1, 2}));
  // Two keys are left, so the search starts at 2. Key 0 is free again but is not reused, because
  // the search only moves upwards from the count.
  EXPECT_EQ(g.add_edge("a", "b", {}, {}), 3u);  // candidate 2 is taken
  EXPECT_EQ(g.edge_count(), 3u);
  expect_consistent(g);
}

TEST(MultiDiGraphStoreMutations, KeyChooserStepsPastKeysInUse) {
  struct Case {
    Keys present;
    std::uint64_t expected;
  };
  // The first candidate is the number of keys present: 3 for {0, 1, 2}, 2 for {1, 3}, 1 for {5}
  // and 0 for none. None of these is in use, so each is taken as it is, even when a larger key
  // exists.
  for (const Case& c : {Case{{0, 1, 2}, 3}, Case{{1, 3}, 2}, Case{{5}, 1}, Case{{}, 0}}) {
    MultiDiGraph g(CompatibilityMode::strict);
    for (auto k : c.present) add(g, "a", "b", k);
    EXPECT_EQ(g.add_edge("a", "b", {}, {}), c.expected);
    // The reverse pair is a pair of its own.
    EXPECT_EQ(g.add_edge("b", "a", {}, {}), 0u);
  }
}

// One node and one edge make two revision steps, yet the record marks both source and target as
// created, since both names were missing before the call. edge_attr_count is 1 for an empty map:
// it reads one more than the attributes passed.
TEST(MultiDiGraphStoreMutations, SelfLoopOnNewNodeRecord) {
  MultiDiGraph g(CompatibilityMode::strict);
  EXPECT_EQ(g.add_edge("a", "a", {}, {}), 0u);
  EXPECT_EQ(g.node_count(), 1u);
  EXPECT_EQ(g.revision(), 2u);
  const auto& r = last_record(g);
  EXPECT_EQ(op_of(r), "add_edge");
  EXPECT_DOUBLE_EQ(r.incompatibility_probability, 0.22);
  EXPECT_EQ(evidence(r), (Pairs{{"edge_key", "0"},
                                {"edge_attr_count", "1"},
                                {"source_autocreated", "true"},
                                {"target_autocreated", "true"}}));
  // A self-loop is enough to keep a node from being an isolate, and the node appears in both of
  // its own rows.
  EXPECT_FALSE(g.is_isolate("a"));
  EXPECT_EQ(succ(g, "a"), Names{"a"});
  EXPECT_EQ(pred(g, "a"), Names{"a"});
}

// Two new nodes and an edge take the revision to 3, and a parallel key adds one more. Repeating
// key 7 with an equal value adds no step, and changing the value adds one.
TEST(MultiDiGraphStoreMutations, RevisionStepsOfAddEdge) {
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", 7, attrs({{"w", CgseValue::from_int(1)}}));
  EXPECT_EQ(g.revision(), 3u);
  g.add_edge("a", "b", 8, {});
  EXPECT_EQ(g.revision(), 4u);
  const std::size_t records = record_count(g);
  // A single add_edge is recorded even when it changes nothing, unlike the batch merges, so the
  // record count grows while the revision stays at 4.
  g.add_edge("a", "b", 7, attrs({{"w", CgseValue::from_int(1)}}));
  EXPECT_EQ(g.revision(), 4u);
  EXPECT_EQ(record_count(g), records + 1);
  EXPECT_EQ(evidence(last_record(g))[1], (std::pair<std::string, std::string>{"edge_attr_count", "2"}));
  EXPECT_DOUBLE_EQ(last_record(g).incompatibility_probability, 0.08);
  g.add_edge("a", "b", 7, attrs({{"w", CgseValue::from_int(2)}}));
  EXPECT_EQ(g.revision(), 5u);
  EXPECT_EQ(*g.edge_attrs("a", "b", 7), attrs({{"w", CgseValue::from_int(2)}}));
}

// The refusal has to come before any change: neither the missing endpoint "new" nor the edge may
// be left behind, and the revision must stay put. The attempt itself is still recorded.
TEST(MultiDiGraphStoreMutations, IncompatibleMetadataIsRefused) {
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_node("a", {});
  const std::uint64_t rev = g.revision();
  try {
    g.add_edge("a", "new", {}, attrs({{"__qvx_incompatible", CgseValue::from_int(1)}}));
    // Reached only if add_edge returns normally; without it a missing exception would go unnoticed
    // here.
    FAIL() << "accepted";
  } catch (const qvx_classes::FailClosed& e) {
    EXPECT_EQ(e.reason(), "incompatible edge metadata");
    EXPECT_EQ(std::string(e.what()), "operation `add_edge` failed closed: incompatible edge metadata");
  }
  EXPECT_EQ(g.revision(), rev);
  EXPECT_FALSE(g.has_node("new"));
  EXPECT_EQ(g.edge_count(), 0u);
  const auto& r = last_record(g);
  EXPECT_DOUBLE_EQ(r.incompatibility_probability, 1.0);
  EXPECT_EQ(evidence(r), (Pairs{{"unknown_incompatible_feature", "true"}}));

  // One letter short of the prefix is an ordinary attribute.
  EXPECT_EQ(g.add_edge("a", "new", {}, attrs({{"__qvx_incompatibl", CgseValue::from_int(1)}})), 0u);
  EXPECT_TRUE(g.has_edge("a", "new"));
}

TEST(MultiDiGraphStoreMutations, AddNodeAndReplaceAttrs) {
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_node("a", attrs({{"x", CgseValue::from_int(1)}}));
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"node_preexisting", "false"}, {"attrs_count", "1"}}));
  // Adding the node again with equal attributes leaves the revision at 1 but writes a second
  // record, now with node_preexisting set to true.
  g.add_node("a", attrs({{"x", CgseValue::from_int(1)}}));
  EXPECT_EQ(g.revision(), 1u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"node_preexisting", "true"}, {"attrs_count", "1"}}));
  add(g, "a", "b", 4);
  const std::uint64_t rev = g.revision();

  // Replacing does not create anything: an absent key or node gives false and the revision stays
  // where it was.
  EXPECT_FALSE(g.replace_edge_attrs("a", "b", 5, {}));
  EXPECT_FALSE(g.replace_node_attrs("zz", {}));
  // The result says that the target exists, not that it changed. Equal attributes return true
  // without a revision step.
  EXPECT_TRUE(g.replace_node_attrs("a", attrs({{"x", CgseValue::from_int(1)}})));
  EXPECT_EQ(g.revision(), rev);
  // This replaces the map instead of merging into it, so an empty map removes x and counts as a
  // change.
  EXPECT_TRUE(g.replace_node_attrs("a", {}));
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_TRUE(g.node_attrs("a")->empty());
  EXPECT_TRUE(g.replace_edge_attrs("a", "b", 4, attrs({{"w", CgseValue::from_float(0.5)}})));
  EXPECT_EQ(g.revision(), rev + 2);
  EXPECT_EQ(*g.edge_attrs("a", "b", 4), attrs({{"w", CgseValue::from_float(0.5)}}));
}

// Five edges go in. Removing "a" takes two loop keys, a -> b and c -> a, leaving one. The loop
// stands in both the successor and predecessor rows of "a", so its keys must be subtracted from
// the count once, not twice.
TEST(MultiDiGraphStoreMutations, RemoveNodeDropsEveryIncidentKey) {
  MultiDiGraph g(CompatibilityMode::strict);
  add(g, "a", "a", 0);
  add(g, "a", "a", 1);
  add(g, "a", "b");
  add(g, "c", "a");
  add(g, "b", "c");
  EXPECT_TRUE(g.remove_node("a"));
  EXPECT_EQ(g.edge_count(), 1u);
  EXPECT_EQ(walk(g), (Arcs{{"b", "c", 0}}));
  EXPECT_EQ(pred(g, "b"), Names{});
  EXPECT_EQ(succ(g, "c"), Names{});
  EXPECT_FALSE(g.remove_node("a"));
  expect_consistent(g);
}

// Removes nodes until the node table is compacted, checking that three orders survive the
// renumbering: nodes, neighbours within a row, and pairs in the edge store.
TEST(MultiDiGraphStoreMutations, CompactionKeepsOrdersByName) {
  MultiDiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c", "d", "e", "f"}) g.add_node(n, {});
  add(g, "f", "b");
  add(g, "b", "f", 3);
  add(g, "b", "f", 1);
  add(g, "e", "b");
  add(g, "b", "e");
  add(g, "d", "f");
  add(g, "b", "b");
  // "a" and "c" have no edges, so these two removals only leave holes in the node table. Removing
  // "d" also takes d -> f out of the edge store.
  g.remove_node("a");
  g.remove_node("c");
  g.remove_node("d");  // three holes, three live: no compaction yet
  EXPECT_EQ(g.node_table().slot_count(), 6u);
  // The removed pair's place goes to the last pair.
  using Stored = std::vector<std::tuple<std::string, std::string, Keys>>;
  // d -> f stood fifth of six pairs, and b -> b, the last, now fills its place. The keys {3, 1}
  // keep the order in which they were added.
  EXPECT_EQ(store_order(g),
            (Stored{{"f", "b", {0}}, {"b", "f", {3, 1}}, {"e", "b", {0}}, {"b", "e", {0}}, {"b", "b", {0}}}));
  g.remove_node("e");  // four holes, two live: compacts
  EXPECT_EQ(g.node_table().slot_count(), 2u);
  EXPECT_EQ(node_names(g), (Names{"b", "f"}));
  // The walk goes by node order, so the edges of "b" come before f -> b, while the store order
  // below still begins with f -> b, the first pair added.
  EXPECT_EQ(walk(g), (Arcs{{"b", "f", 3}, {"b", "f", 1}, {"b", "b", 0}, {"f", "b", 0}}));
  EXPECT_EQ(store_order(g), (Stored{{"f", "b", {0}}, {"b", "f", {3, 1}}, {"b", "b", {0}}}));
  EXPECT_EQ(succ(g, "b"), (Names{"f", "b"}));
  EXPECT_EQ(pred(g, "b"), (Names{"f", "b"}));
  EXPECT_EQ(pred(g, "f"), (Names{"b"}));
  EXPECT_EQ(pred_keys(g, "f", "b"), (Keys{3, 1}));
  expect_consistent(g);
}

// Compaction moves "d" from slot 3 to 0 and "e" from slot 4 to 1. Pairs are stored by slot, so e
// -> d has to be refiled from (4, 3) to (1, 0), and the rows renamed with it.
TEST(MultiDiGraphStoreMutations, CompactionRenamesSlotKeys) {
  MultiDiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c", "d", "e"}) g.add_node(n, {});
  add(g, "e", "d");
  add(g, "d", "e", 5);
  add(g, "e", "e");
  g.remove_node("a");
  g.remove_node("b");
  EXPECT_EQ(g.node_table().slot_count(), 5u);
  // Two holes against three live nodes left the table alone; the third hole outnumbers the two
  // nodes that remain.
  g.remove_node("c");  // 3 holes, 2 live: compacts
  EXPECT_FALSE(g.node_table().has_holes());
  EXPECT_EQ(g.node_table().slot_count(), 2u);
  EXPECT_EQ(walk(g), (Arcs{{"d", "e", 5}, {"e", "d", 0}, {"e", "e", 0}}));
  EXPECT_EQ(pred(g, "e"), (Names{"d", "e"}));
  EXPECT_EQ(g.number_of_edges_between(1, 0), 1u);
  EXPECT_EQ(*g.edge_key_list("d", "e"), Keys{5});
  // Key 1 shows that the pair was found under its new slots with key 0 still in it. Had the lookup
  // missed it, the choice would have been 0.
  EXPECT_EQ(g.add_edge("e", "d", {}, {}), 1u);
  expect_consistent(g);
}

// Clearing a store without edges is no change and leaves the revision at 1. Clearing two edges at
// once takes a single step, and the nodes stay behind as isolates.
TEST(MultiDiGraphStoreMutations, ClearEdges) {
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_node("a", {});
  g.clear_edges();
  EXPECT_EQ(g.revision(), 1u);
  add(g, "a", "b");
  add(g, "b", "a");
  const std::uint64_t rev = g.revision();
  g.clear_edges();
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(g.edge_count(), 0u);
  EXPECT_EQ(g.isolates(), (std::vector<std::string>{"a", "b"}));
  expect_consistent(g);
}

TEST(MultiDiGraphStoreMutations, CloneIsIndependent) {
  MultiDiGraph g(CompatibilityMode::strict);
  add(g, "a", "b");
  // Taken before cloning for two reasons: the clone must not report a cached snapshot of its own,
  // and this one must still show the single edge after g has changed.
  auto snap = g.csr_snapshot();
  MultiDiGraph c = g.clone();
  EXPECT_EQ(c.revision(), g.revision());
  // The clone takes over the revision but starts with an empty decision log.
  EXPECT_TRUE(c.runtime_policy().decision_log().records().empty());
  EXPECT_FALSE(c.snapshot_cached());
  add(c, "b", "a");
  add(g, "a", "c");
  // Targets are dense node indices. The clone has a -> b and b -> a, giving {1, 0}; g has a -> b
  // and a -> c, giving {1, 2}. Neither sees the edge added to the other.
  EXPECT_EQ(c.csr_snapshot()->succ_targets, (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(g.csr_snapshot()->succ_targets, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(snap->succ_targets, (std::vector<std::uint32_t>{1}));
}

// Lookups by dense index agree with lookups by name for every pair of nodes.
void expect_dense_matches_names(const MultiDiGraph& g) {
  // Names are listed in dense order, so names[a] is the node at index a. This is what allows the
  // two kinds of lookup to be compared.
  const auto names = node_names(g);
  for (std::uint64_t a = 0; a < names.size(); ++a)
    for (std::uint64_t b = 0; b < names.size(); ++b) {
      const auto keys = g.edge_key_list(names[a], names[b]);
      EXPECT_EQ(g.number_of_edges_between(a, b), keys ? keys->size() : 0u) << names[a] << "->" << names[b];
      EXPECT_EQ(g.has_edge_dense(a, b), g.has_edge(names[a], names[b]));
    }
}

// Lookups are what bring the index up to date, and one may not be enough. The limit of 64 turns an
// index that never becomes current into a failed assertion instead of an endless loop. ASSERT_TRUE
// leaves only this helper, so the calling test carries on.
void build_index(const MultiDiGraph& g) {
  for (int i = 0; i < 64 && !g.pair_index_current(); ++i) (void)g.dense_pair_lookup(0, 0);
  ASSERT_TRUE(g.pair_index_current());
}

TEST(MultiDiGraphStoreMutations, PairIndexStaysExactThroughSingleEdgeChanges) {
  MultiDiGraph g(CompatibilityMode::strict);
  for (int i = 0; i < 6; ++i) add(g, std::to_string(i), std::to_string((i + 1) % 6));
  add(g, "0", "3");
  // Built before the changes below, so that they have to keep an existing index exact; building it
  // afterwards would hide a missed update.
  build_index(g);
  add(g, "2", "5");       // new pair
  add(g, "2", "5");       // parallel key
  add(g, "5", "new", 1);  // new node, new pair
  EXPECT_TRUE(g.pair_index_current());
  expect_dense_matches_names(g);
  EXPECT_TRUE(g.remove_edge("0", "1", std::nullopt));  // a pair leaves: the last pair moves in
  EXPECT_TRUE(g.remove_edge("2", "5", std::nullopt));  // the pair keeps a key
  // A key that is absent changes nothing, so it must not make the index stale either.
  EXPECT_FALSE(g.remove_edge("2", "5", 99));
  EXPECT_TRUE(g.pair_index_current());
  expect_dense_matches_names(g);
  for (std::uint64_t a = 0; a < 7; ++a)
    for (std::uint64_t b = 0; b < 7; ++b) {
      const auto r = g.dense_pair_lookup(a, b);
      // Unknown would mean that the index cannot answer. While it is current, each of the 49 pairs
      // of the seven nodes must get a definite answer.
      ASSERT_NE(r.kind, qvx_classes::PairLookup::Kind::Unknown);
      if (r.kind == qvx_classes::PairLookup::Kind::Present) {
        // The position points into the edge store, where a removal moves the last pair. The stored
        // pair holds slots, so it is taken back to dense indices through the names before
        // comparing.
        const auto pair = g.edge_store().at_position(r.position).first;
        EXPECT_EQ(*g.node_table().index_of(*g.node_table().name_in_slot(pair.first)), a);
        EXPECT_EQ(*g.node_table().index_of(*g.node_table().name_in_slot(pair.second)), b);
      }
    }
  // Any other change leaves it stale; the answers stay right through the name fallback.
  g.remove_node("3");
  EXPECT_FALSE(g.pair_index_current());
  expect_dense_matches_names(g);
  build_index(g);  // rebuilt over a table with a hole
  // With "3" gone, "new" has moved from dense index 6 to 5 while a hole remains in the table. The
  // new pair must enter the index under 5 and 0, not under its slots.
  add(g, "new", "0");
  EXPECT_TRUE(g.pair_index_current());
  expect_dense_matches_names(g);
  expect_consistent(g);
}

TEST(MultiDiGraphStoreMutations, RevisionSaturates) {
  MultiDiGraph g(CompatibilityMode::strict);
  // Starts one below the maximum. Adding a -> b creates two nodes and an edge, three steps in all,
  // which would wrap around to 1; the revision must stop at the maximum instead.
  MultiDiGraphTestAccess::set_revision(g, ~std::uint64_t{0} - 1);
  add(g, "a", "b");
  EXPECT_EQ(g.revision(), ~std::uint64_t{0});
}

}  // namespace
