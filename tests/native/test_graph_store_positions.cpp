// Positions of the Graph store: the listener's mirrors, position lookups, dense walks, canonical rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/fail_closed.hpp"
#include "graph_store_test_util.hpp"
#include "store_positions_test_util.hpp"

namespace {

using namespace graph_store_test;
using namespace store_positions_test;
using qvx_classes::DensePair;

using Harness = store_positions_test::Harness<Graph, false>;
using store_positions_test::Key;
using store_positions_test::Mirror;

std::vector<Names> rows_by_name(const Graph& g) {
  std::vector<Names> out;
  for (const auto& n : node_names(g)) out.push_back(row(g, n));
  return out;
}

std::vector<Key> keys_by_position(const Graph& g) { return store_positions_test::keys_by_position<Harness>(g); }

// The mutations only the Graph store has, for the shared driver.
struct GraphOwn {
  // The value of r picks the mutation through rising thresholds: 0 adds an edge by index, 1 and 2
  // add nodes, 3 and 4 canonicalize, 5 and 6 set row orders, and 7 upward follows the other graph.
  // Added nodes and edges are also noted in the harness model; row reordering is not, since it
  // leaves the sets of nodes and edges as they were.
  template <class D>
  static std::string mutate(Harness& h, const Harness& other, unsigned r, D& d) {
    Graph& g = h.g;
    if (r < 1) {
      if (h.nodes.empty()) return "extend_index_edges_unrecorded (a, b) (no nodes: skipped)";
      // Both ends are dense indices drawn from h.nodes, so the model has to keep the store's node
      // order. The chance() branch forces b to equal a, which makes self-loops more frequent.
      const std::uint64_t a = d.below(h.nodes.size()), b = d.chance(5) ? a : d.below(h.nodes.size());
      h.note_edge(h.nodes[a], h.nodes[b]);
      g.extend_index_edges_unrecorded(a, b);
      return "extend_index_edges_unrecorded (a, b)";
    }
    if (r < 3) {
      const std::uint64_t count = d.below(7);
      g.extend_nodes_unrecorded(count);
      // The store names these nodes by number: a count of 3 brings "0", "1" and "2", and a later
      // step may bring the same names again.
      for (std::uint64_t i = 0; i < count; ++i) h.note_node(std::to_string(i));
      return "extend_nodes_unrecorded " + std::to_string(count);
    }
    if (r < 5) {
      g.canonicalize_rows();
      return "canonicalize_rows";
    }
    if (r < 7) {
      bool spoiled = false;
      // shuffled_rows reports through spoiled whether it damaged the rows, so the flag is read
      // after the call. Damaged rows must be refused with false, sound ones accepted with true.
      const auto rows = shuffled_rows(h, d, [&](std::string_view n) { return row(g, n); }, spoiled);
      EXPECT_EQ(g.set_row_orders(rows), !spoiled);
      return spoiled ? "set_row_orders (malformed)" : "set_row_orders";
    }
    g.reorder_rows_like(other.g);
    return "reorder_rows_like";
  }
};

TEST(GraphStorePositions, ListenerMirrorStaysInStepUnderRandomMutations) {
  expect_mirror_in_step_under_random_mutations<Harness, GraphOwn>({200, 100, 3, 200, 200});
}

void expect_row_positions_match_rows(const Harness& h) {
  const Graph& g = h.g;
  // Both endpoints' rows hold the edge, so the slots are put in rising order to make one key: seen
  // from slot 5 towards 2 or from 2 towards 5, the key is {2, 5}.
  expect_row_positions(g, g.row_table(), g.row_positions(), [](std::uint64_t s, std::uint64_t t) {
    return qvx_classes::SlotPair{std::min(s, t), std::max(s, t)};
  });
}

TEST(GraphStorePositions, RowPositionsFollowTheRowsUnderRandomMutations) {
  for (std::uint32_t seed : kSeeds) run_random<Harness, GraphOwn>(seed, kSteps, expect_row_positions_match_rows);
}

TEST(GraphStorePositions, RemovalsReportSwapWithLastAndCompactionReportsNothing) {
  Harness h;
  // Positions start as a-b 0, b-c 1, c-c 2, c-d 3 and a-d 4. A listener call holds the vacated
  // position and the last position before the removal, so removing b-c gives {1, 4} and moves a-d
  // to 1; c-d at 3 is then the last and gives {3, 3}.
  add_all(h, {{"a", "b"}, {"b", "c"}, {"c", "c"}, {"c", "d"}, {"d", "a"}});
  ASSERT_TRUE(h.g.remove_edge("c", "b"));  // from the middle: the last entry takes its place
  ASSERT_TRUE(h.g.remove_edge("d", "c"));  // now the last entry
  EXPECT_EQ(h.mirror.calls, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 4}, {3, 3}}));
  EXPECT_EQ(keys_by_position(h.g), (std::vector<Key>{{"a", "b"}, {"a", "d"}, {"c", "c"}}));
  h.mirror.calls.clear();
  // Row of "a" is [b, d]: {a, b} leaves position 0 (the loop moves in), then {a, d} is the last.
  ASSERT_TRUE(h.g.remove_node("a"));
  EXPECT_EQ(h.mirror.calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {1, 1}}));
  // The removals above went straight to h.g, so the model has to be told by hand before the mirror
  // is checked against it.
  h.forget_node("a");
  h.edges.erase(Key{"b", "c"});
  h.edges.erase(Key{"c", "d"});
  expect_mirror_in_step(h);

  // Compaction and the compacting inserts keep positions and say nothing.
  h.mirror.calls.clear();
  ASSERT_TRUE(h.g.node_table().has_holes());
  // Inserting this edge also closes the hole that "a" left. Slots change but edge positions do
  // not, hence no removal call may appear.
  add(h, "d", "b");
  ASSERT_FALSE(h.g.node_table().has_holes());
  EXPECT_TRUE(h.mirror.calls.empty());
  expect_mirror_in_step(h);
  ASSERT_TRUE(h.g.remove_node("b"));
  h.forget_node("b");
  h.mirror.calls.clear();
  h.g.compact_nodes();
  std::vector<std::pair<std::string, std::string>> batch = {{"e", "c"}, {"c", "c"}, {"e", "d"}};
  // The batch is noted before it is moved into the store, as its contents can't be relied on
  // afterwards. c-c is already stored, so two of the three pairs are new edges.
  for (const auto& [u, v] : batch) h.note_edge(u, v);
  h.g.extend_edges_unrecorded(std::move(batch));
  h.settle();
  EXPECT_TRUE(h.mirror.calls.empty());
  expect_mirror_in_step(h);
  EXPECT_EQ(h.mirror.clears, 0u);
  h.g.clear_edges();
  EXPECT_EQ(h.mirror.clears, 1u);
  h.edges.clear();
  expect_mirror_in_step(h);
}

TEST(GraphStorePositions, NodeRemovalsAndCompactionsReachTheSlotMirror) {
  expect_node_removals_and_compactions_reach_the_slot_mirror<Harness>();
}

TEST(GraphStorePositions, ListenerStaysWithTheStoreObjectAndCopiesStartWithout) {
  expect_listener_stays_with_the_store_object<Harness>({
      {"clone", [](const Graph& g) { return g.clone(); }},
      {"clone_canonical", [](const Graph& g) { return g.clone_canonical(); }},
  });
}

void expect_dense_walk_names_positions(const Harness& h) {
  // The order: nodes in node order, each row in row order, an edge from its earlier endpoint.
  Pairs expected;
  // An edge between two nodes stands in both rows. Keeping a neighbour whose dense index is not
  // below i takes it once, from the earlier endpoint, and the equal case keeps self-loops.
  for (std::uint64_t i = 0; i < h.nodes.size(); ++i)
    for (const auto& t : row(h.g, h.nodes[i]))
      if (h.dense_of(t) >= i) expected.emplace_back(h.nodes[i], t);
  const auto walk = h.g.dense_edges_with_positions();
  expect_dense_walk(h, walk, expected);
  const auto pairs = h.g.dense_edge_pairs();
  ASSERT_EQ(pairs.size(), walk.size());
  for (std::size_t i = 0; i < walk.size(); ++i) EXPECT_EQ((DensePair{walk[i].u, walk[i].v}), pairs[i]) << i;
  // Once the row positions are built the walk reads them instead of pairing rows and store.
  ASSERT_NE(h.g.row_positions(), nullptr);
  const auto cached = h.g.dense_edges_with_positions();
  expect_dense_walk(h, cached, expected);
  ASSERT_EQ(dense_pairs_of(cached), dense_pairs_of(walk));
  for (std::size_t i = 0; i < walk.size(); ++i) EXPECT_EQ(cached[i].pos, walk[i].pos) << i;
}

TEST(GraphStorePositions, DenseWalkWithPositionsMatchesPairsAndNamesEachEdge) {
  for (std::uint32_t seed : kSeeds) run_random<Harness, GraphOwn>(seed, kSteps, expect_dense_walk_names_positions);
}

TEST(GraphStorePositions, DenseWalkWithPositionsAcrossHoles) {
  Harness h;
  add_all(h, {{"c", "a"}, {"a", "b"}, {"b", "d"}, {"d", "d"}, {"e", "c"}, {"b", "e"}});
  // Removing a takes a-c and a-b with it and leaves a hole at slot 1, so from there on dense
  // indices lie one below slots: e has slot 4 but dense index 3.
  remove_node(h, "a");
  remove_edge(h, "d", "b");
  ASSERT_TRUE(h.g.node_table().has_holes());
  expect_mirror_in_step(h);
  expect_dense_walk_names_positions(h);
  // Nodes now c, b, d, e (dense 0..3); rows: c [e], b [e], d [d], e [c, b].
  EXPECT_EQ(dense_pairs_of(h.g.dense_edges_with_positions()), (std::vector<DensePair>{{0, 3}, {1, 3}, {2, 2}}));
}

TEST(GraphStorePositions, PositionLookupsMatchAScanOfTheStore) {
  for (std::uint32_t seed : kSeeds) run_random<Harness, GraphOwn>(seed, kSteps, expect_lookups_match_a_scan<Harness>);
}

TEST(GraphStorePositions, PositionLookupCases) {
  Harness h;
  add_all(h, {{"b", "a"}, {"a", "a"}, {"c", "b"}, {"d", "c"}});
  // Edges start at a-b 0, a-a 1, b-c 2 and c-d 3. Both edges of c lie at the end, so their removal
  // leaves positions 0 and 1 as they were.
  ASSERT_TRUE(h.g.remove_node("c"));  // {b, c} and {c, d} leave; "d" stays, isolated, past a hole
  h.forget_node("c");
  ASSERT_TRUE(h.g.node_table().has_holes());
  struct Case {
    const char* u;
    const char* v;
    std::optional<std::size_t> pos;
  };
  // The pairs cover an edge from either end, a stored loop, missing loops, live nodes without an
  // edge, a removed node and names never added.
  const std::vector<Case> cases = {
      {"a", "b", 0},
      {"b", "a", 0},
      {"a", "a", 1},
      {"b", "b", std::nullopt},
      {"b", "d", std::nullopt},
      {"d", "d", std::nullopt},
      {"c", "d", std::nullopt},
      {"a", "zz", std::nullopt},
      {"zz", "zz", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.u) + " " + c.v);
    EXPECT_EQ(h.g.edge_position(c.u, c.v), c.pos);
    EXPECT_EQ(h.g.has_edge(c.u, c.v), c.pos.has_value());
  }
  // Dense: b=0, a=1, d=2; slots: b=0, a=1, a hole at 2, d=3.
  const std::vector<IndexCase> by_index = {
      {0, 1, 0, 0},
      {1, 0, 0, 0},
      {1, 1, 1, 1},
      {0, 0, std::nullopt, std::nullopt},
      {2, 0, std::nullopt, std::nullopt},
      {2, 2, std::nullopt, std::nullopt},
      {3, 3, std::nullopt, std::nullopt},
      {3, 1, std::nullopt, std::nullopt},
  };
  // Index 2 is d when read densely but the hole when read as a slot; index 3 lies past the last
  // dense index yet is d's slot. Since d has no edges left, none of these lookups finds a
  // position.
  expect_index_lookup_cases(h.g, by_index);
  expect_lookups_match_a_scan(h);
}

TEST(GraphStorePositions, ReplaceEdgeAttrsAtReplacesTheMapAtThatPosition) {
  expect_replace_edge_attrs_at_under_random_mutations<Harness, GraphOwn>();
}

void expect_dense_degrees(const Harness& h) {
  const Graph& g = h.g;
  const std::vector<std::uint64_t> degrees = g.dense_degrees();
  ASSERT_EQ(degrees.size(), h.nodes.size());
  for (std::uint64_t i = 0; i < degrees.size(); ++i) {
    std::uint64_t expected = 0;
    // The two comparisons add as 0 or 1, so an edge a-b gives a one, and the loop a-a gives it
    // two.
    for (const Key& k : h.edges) expected += (k.first == h.nodes[i]) + (k.second == h.nodes[i]);
    EXPECT_EQ(degrees[i], expected) << h.nodes[i];
    EXPECT_EQ(g.degree_at(i), expected) << h.nodes[i];
    EXPECT_EQ(g.degree(h.nodes[i]), expected) << h.nodes[i];
  }
  // One past the last node the degree is 0 rather than an error, also for an empty graph, where
  // that index is 0.
  EXPECT_EQ(g.degree_at(degrees.size()), 0u);
}

TEST(GraphStorePositions, DenseDegreesMatchDegreeAtWithSelfLoopsTwice) {
  for (std::uint32_t seed : kSeeds) run_random<Harness, GraphOwn>(seed, kSteps, expect_dense_degrees);
  Harness h;
  add_all(h, {{"a", "a"}, {"a", "b"}, {"b", "c"}, {"c", "c"}, {"d", "c"}});
  ASSERT_TRUE(h.g.remove_node("b"));
  h.forget_node("b");
  ASSERT_TRUE(h.g.node_table().has_holes());
  // Without b, a keeps its loop (2), c its loop and c-d (2 + 1 = 3), and d that one edge.
  EXPECT_EQ(h.g.dense_degrees(), (std::vector<std::uint64_t>{2, 3, 1}));
  expect_dense_degrees(h);
}

// The rows of a fresh store fed the nodes in node order, then the canonical edges one by one.
std::vector<Names> rows_of_fresh_insertion(const Graph& g) {
  Graph f(CompatibilityMode::strict);
  // All nodes go in before the edges, so the new graph has the same node order and keeps isolated
  // nodes; edges alone would add nodes in the order they name them.
  for (const auto& n : node_names(g)) f.add_node(n, {});
  for (const auto& [u, v] : canonical(g)) f.add_edge(u, v, {});
  return rows_by_name(f);
}

void expect_clone_canonical_is_clone_then_canonicalize(const Harness& h) {
  const Pairs store = store_order(h.g);
  const Pairs walk = canonical(h.g);
  expect_canonical_copy(
      h, [](Graph& b) { b.canonicalize_rows(); }, rows_by_name,
      [&](const Graph& a, const Graph& b) {
        EXPECT_EQ(canonical(a), canonical(b));
        EXPECT_EQ(canonical(a), walk);  // canonical rows keep the canonical walk
        EXPECT_EQ(store_order(a), store_order(b));
        EXPECT_EQ(store_order(a), store);
      });
}

TEST(GraphStorePositions, CloneCanonicalEqualsCloneThenCanonicalizeRows) {
  for (std::uint32_t seed : kSeeds) run_random<Harness, GraphOwn>(seed, kSteps, expect_clone_canonical_is_clone_then_canonicalize);
}

void expect_canonical_rows_of_fresh_insertion(const Harness& h) {
  const Graph& g = h.g;
  const std::vector<Names> fresh = rows_of_fresh_insertion(g);
  const bool holes = g.node_table().has_holes();
  // Rows are compared by name, so a hole alone doesn't count as moved rows, and the two revision
  // steps can be added independently.
  const bool rows_move = rows_by_name(g) != fresh;
  // One step for the compaction, one for moving rows, none otherwise.
  const std::uint64_t expected_rev = g.revision() + (holes ? 1 : 0) + (rows_move ? 1 : 0);

  Graph c = g.clone_canonical();
  EXPECT_EQ(rows_by_name(c), fresh);
  EXPECT_EQ(c.revision(), expected_rev);

  Graph d = g.clone();
  d.canonicalize_rows();
  EXPECT_EQ(rows_by_name(d), fresh);
  EXPECT_EQ(d.revision(), expected_rev);
  // Already canonical: a second pass changes nothing.
  d.canonicalize_rows();
  EXPECT_EQ(d.revision(), expected_rev);
  EXPECT_EQ(rows_by_name(d), fresh);
}

TEST(GraphStorePositions, CanonicalRowsAreThoseOfAFreshInsertionInCanonicalOrder) {
  expect_on_random_states_mostly_not_canonical<Harness, GraphOwn>(
      expect_canonical_rows_of_fresh_insertion,
      [](const Graph& g) { return rows_by_name(g) == rows_of_fresh_insertion(g); });
}

TEST(GraphStorePositions, CanonicalRowsCase) {
  Harness h;
  for (const char* n : {"c", "x", "b", "a"}) {
    h.g.add_node(n, {});
    h.note_node(n);
  }
  add_all(h, {{"a", "b"}, {"c", "c"}, {"x", "c"}, {"b", "c"}, {"c", "a"}, {"a", "x"}, {"a", "a"}});
  ASSERT_TRUE(h.g.remove_node("x"));
  h.forget_node("x");
  ASSERT_TRUE(h.g.node_table().has_holes());
  EXPECT_EQ(rows_by_name(h.g), (std::vector<Names>{{"c", "b", "a"}, {"a", "c"}, {"b", "c", "a"}}));
  // Canonical walk: c [c, b, a] -> (c,c) (c,b) (c,a); b [a, c] -> (b,a); a [b, c, a] -> (a,a).
  EXPECT_EQ(canonical(h.g), (Pairs{{"c", "c"}, {"c", "b"}, {"c", "a"}, {"b", "a"}, {"a", "a"}}));
  const std::uint64_t rev = h.g.revision();
  // Replaying the canonical walk builds the rows: c-c, c-b and c-a give c [c, b, a] and start b
  // and a with [c]; b-a then makes them [c, a] and [c, b]; a-a ends a as [c, b, a].
  Graph c = h.g.clone_canonical();
  EXPECT_EQ(rows_by_name(c), (std::vector<Names>{{"c", "b", "a"}, {"c", "a"}, {"c", "b", "a"}}));
  EXPECT_EQ(c.revision(), rev + 2);  // the compaction, then the rows
  expect_clone_canonical_is_clone_then_canonicalize(h);
  expect_canonical_rows_of_fresh_insertion(h);
}

}  // namespace

namespace {

TEST(GraphStorePositions, FreshFillOfAStoreOfHolesReportsTheSlotsGone) {
  Harness h;
  for (const char* n : {"a", "b"}) {
    h.g.add_node(n, {});
    h.note_node(n);
  }
  h.settle();
  ASSERT_TRUE(h.g.remove_node("a"));
  h.forget_node("a");
  ASSERT_TRUE(h.g.remove_node("b"));
  h.forget_node("b");
  ASSERT_EQ(h.g.node_table().slot_count(), 2u);  // holes only
  h.g.extend_fresh_index_edges_unrecorded({"x", "y", "z"}, {{0, 1, AttrMap()}});
  // One slot map is reported for the whole fill, with an entry for each old slot. Neither node
  // survived, so both entries read kNoSlot, and the new nodes count from slot 0 again.
  ASSERT_EQ(h.mirror.maps.size(), 1u);
  EXPECT_EQ(h.mirror.maps[0], (std::vector<std::uint64_t>{qvx_classes::kNoSlot, qvx_classes::kNoSlot}));
  for (const char* n : {"x", "y", "z"}) h.note_node(n);
  h.note_edge("x", "y");
  h.settle();
  EXPECT_EQ(h.g.node_table().slot_of("x"), std::optional<std::uint64_t>(0));
  expect_mirror_in_step(h);
}

}  // namespace
