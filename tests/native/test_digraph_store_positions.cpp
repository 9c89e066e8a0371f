// Positions of the DiGraph store: the listener's mirrors, position lookups, the dense walk with
// positions, both sides' row positions, the canonical copy.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/row_positions.hpp"
#include "digraph_store_test_util.hpp"
#include "store_positions_test_util.hpp"

namespace {

using namespace digraph_store_test;
using namespace store_positions_test;
using qvx_classes::DensePair;
using qvx_classes::Row;
using qvx_classes::SlotPair;
using qvx_classes::detail::RowSide;

using Harness = store_positions_test::Harness<DiGraph, true>;
using Calls = std::vector<std::pair<std::size_t, std::size_t>>;
using Slots = std::vector<std::uint64_t>;

std::vector<Key> keys_by_position(const DiGraph& g) { return store_positions_test::keys_by_position<Harness>(g); }

// Named row orders for apply_row_orders: some nodes, each with its row (as `row_of` gives it)
// shuffled and, now and then, a stranger or a non-member listed too.
template <class D, class RowOf>
DiGraph::NamedRowOrders named_orders(const Harness& h, D& d, RowOf&& row_of) {
  DiGraph::NamedRowOrders out;
  for (const std::string& n : h.nodes) {
    if (d.chance(2)) continue;
    Names listed = row_of(n);
    std::shuffle(listed.begin(), listed.end(), d.rng());
    if (d.chance(4)) listed.insert(listed.begin() + static_cast<std::ptrdiff_t>(d.below(listed.size() + 1)), d.pick());
    if (d.chance(3) && !listed.empty()) listed.pop_back();  // the unlisted rest keeps its order
    out.emplace_back(n, std::move(listed));
  }
  if (d.chance(4)) out.emplace_back("zz", Names{"a"});
  return out;
}

// The mutations only the DiGraph store has, for the shared driver.
struct DiGraphOwn {
  template <class D>
  static std::string mutate(Harness& h, const Harness& other, unsigned r, D& d) {
    DiGraph& g = h.g;
    if (r < 2) {
      bool spoiled = false;
      const auto out = shuffled_rows(h, d, [&](std::string_view n) { return succ(g, n); }, spoiled);
      const auto in = shuffled_rows(h, d, [&](std::string_view n) { return pred(g, n); }, spoiled);
      EXPECT_EQ(g.set_row_orders(out, in), !spoiled);
      return spoiled ? "set_row_orders (malformed)" : "set_row_orders";
    }
    if (r < 3) {
      const bool swap = d.chance(2);
      g.reorder_rows_like(other.g, swap);
      return swap ? "reorder_rows_like (swapped)" : "reorder_rows_like";
    }
    if (r < 4) {
      const int side = d.chance(2) ? 0 : 1;
      g.apply_row_orders(named_orders(h, d, [&](std::string_view n) { return side == 0 ? succ(g, n) : pred(g, n); }),
                         side);
      return "apply_row_orders side " + std::to_string(side);
    }
    if (r < 6) {
      g.rebuild_predecessor_rows();
      return "rebuild_predecessor_rows";
    }
    if (r < 8) {
      // A whole store assigned: the owner reads its mirrors afresh from the new store.
      g = other.g.reverse();
      h.nodes = other.nodes;
      h.edges.clear();
      for (const Key& k : other.edges) h.edges.emplace(k.second, k.first);
      h.mirror.slots = other.mirror.slots;
      h.mirror.cells = keys_by_position(g);
      return "assign reverse";
    }
    Names names;
    for (std::uint64_t i = d.below(5); i > 0; --i) names.push_back(d.pick());
    for (const std::string& n : names) h.note_node(n);
    g.extend_nodes_unrecorded(std::move(names));
    return "extend_nodes_unrecorded";
  }
};

TEST(DiGraphStorePositions, ListenerMirrorStaysInStepUnderRandomMutations) {
  expect_mirror_in_step_under_random_mutations<Harness, DiGraphOwn>({200, 100, 3, 200, 150});
}

TEST(DiGraphStorePositions, RemovalsReportSwapWithLast) {
  Harness h;
  add_all(h, {{"a", "b"}, {"b", "c"}, {"c", "c"}, {"c", "d"}, {"d", "a"}, {"b", "a"}});
  ASSERT_TRUE(h.g.remove_edge("b", "c"));  // from the middle: the last entry takes its place
  EXPECT_FALSE(h.g.remove_edge("c", "b"));  // the other direction is no edge
  ASSERT_TRUE(h.g.remove_edge("d", "a"));  // now the last entry
  EXPECT_EQ(h.mirror.calls, (Calls{{1, 5}, {4, 4}}));
  EXPECT_EQ(keys_by_position(h.g), (std::vector<Key>{{"a", "b"}, {"b", "a"}, {"c", "c"}, {"c", "d"}}));
  h.edges = {{"a", "b"}, {"b", "a"}, {"c", "c"}, {"c", "d"}};
  expect_mirror_in_step(h);

  // A node's successor row goes first, then its predecessor row: (a, b) leaves position 0 and
  // (c, d) moves in, then (b, a) leaves position 1 and (c, c) moves in.
  h.mirror.calls.clear();
  ASSERT_TRUE(h.g.remove_node("a"));
  EXPECT_EQ(h.mirror.calls, (Calls{{0, 3}, {1, 2}}));
  h.forget_node("a");
  expect_mirror_in_step(h);
  // A self-loop is reported once, with the successor row.
  h.mirror.calls.clear();
  ASSERT_TRUE(h.g.remove_node("c"));
  EXPECT_EQ(h.mirror.calls, (Calls{{1, 1}, {0, 0}}));
  h.forget_node("c");
  EXPECT_EQ(h.mirror.node_calls, (Slots{0, 2}));
  EXPECT_EQ(h.g.edge_count(), 0u);
  expect_mirror_in_step(h);

  // b and d survive in slots 1 and 3.
  h.g.compact_nodes();
  EXPECT_EQ(h.mirror.maps, (std::vector<Slots>{{kNoSlot, 0, kNoSlot, 1}}));
  expect_mirror_in_step(h);
}

TEST(DiGraphStorePositions, CompactionsKeepPositionsAndClearsAreOneEvent) {
  Harness h;
  add_all(h, {{"p", "q"}, {"q", "r"}, {"r", "p"}, {"s", "q"}, {"q", "s"}});
  ASSERT_TRUE(h.g.remove_node("r"));  // (r, p) at 2, then (q, r) at 1: each time the last moves in
  h.forget_node("r");
  EXPECT_EQ(h.mirror.calls, (Calls{{2, 4}, {1, 3}}));
  EXPECT_EQ(keys_by_position(h.g), (std::vector<Key>{{"p", "q"}, {"s", "q"}, {"q", "s"}}));
  ASSERT_TRUE(h.g.node_table().has_holes());
  const std::vector<Key> before = keys_by_position(h.g);

  // Batches compact first; the compaction keeps every position and reports only the slots.
  h.mirror.calls.clear();
  std::vector<std::pair<std::string, std::string>> batch = {{"t", "p"}, {"q", "p"}, {"t", "t"}};
  for (const auto& [u, v] : batch) h.note_edge(u, v);
  h.g.extend_edges_unrecorded(std::move(batch));
  h.settle();
  EXPECT_TRUE(h.mirror.calls.empty());
  EXPECT_EQ(h.mirror.maps, (std::vector<Slots>{{0, 1, kNoSlot, 2}}));
  const std::vector<Key> after = keys_by_position(h.g);
  EXPECT_EQ(std::vector<Key>(after.begin(), after.begin() + 3), before);
  expect_mirror_in_step(h);

  // rebuild_predecessor_rows compacts as well, and moves no edge.
  ASSERT_TRUE(h.g.remove_node("p"));
  h.forget_node("p");
  h.mirror.calls.clear();
  h.g.rebuild_predecessor_rows();
  EXPECT_TRUE(h.mirror.calls.empty());
  EXPECT_EQ(h.mirror.maps.size(), 2u);
  EXPECT_EQ(h.mirror.maps.back(), (Slots{kNoSlot, 0, 1, 2}));
  expect_mirror_in_step(h);

  EXPECT_EQ(h.mirror.clears, 0u);
  h.g.clear_edges();
  EXPECT_EQ(h.mirror.clears, 1u);
  h.edges.clear();
  h.g.clear_edges();  // nothing to clear: no word
  EXPECT_EQ(h.mirror.clears, 1u);
  EXPECT_TRUE(h.mirror.calls.empty());
  expect_mirror_in_step(h);
}

TEST(DiGraphStorePositions, NodeRemovalsAndCompactionsReachTheSlotMirror) {
  expect_node_removals_and_compactions_reach_the_slot_mirror<Harness>();
}

TEST(DiGraphStorePositions, FreshFillOfAStoreOfHolesReportsTheSlotsGoneAndFills) {
  Harness h;
  add_all(h, {{"a", "b"}, {"b", "a"}});
  ASSERT_TRUE(h.g.remove_node("a"));
  h.forget_node("a");
  ASSERT_TRUE(h.g.remove_node("b"));
  h.forget_node("b");
  ASSERT_EQ(h.g.node_table().slot_count(), 2u);  // holes only
  const std::uint64_t rev = h.g.revision();
  const std::size_t records = record_count(h.g);
  h.g.extend_fresh_index_edges_unrecorded({"x", "y", "z"}, {{0, 1, AttrMap()}, {1, 0, weight(3)}, {2, 2, AttrMap()}});
  EXPECT_EQ(h.mirror.maps, (std::vector<Slots>{{kNoSlot, kNoSlot}}));
  for (const char* n : {"x", "y", "z"}) h.note_node(n);
  h.note_edge("x", "y");
  h.note_edge("y", "x");
  h.note_edge("z", "z");
  h.settle();
  EXPECT_EQ(node_names(h.g), (Names{"x", "y", "z"}));
  EXPECT_EQ(h.g.node_table().slot_of("x"), std::optional<std::uint64_t>(0));
  ASSERT_NE(h.g.edge_attrs("y", "x"), nullptr);
  EXPECT_EQ(*h.g.edge_attrs("y", "x"), weight(3));
  EXPECT_EQ(pred(h.g, "x"), (Names{"y"}));
  EXPECT_EQ(h.g.revision(), rev + 6);
  EXPECT_EQ(record_count(h.g), records + 1);
  EXPECT_EQ(op_of(last_record(h.g)), "extend_fresh_index_edges_unrecorded");
  expect_mirror_in_step(h);

  // A store with a live node is left alone, and says nothing.
  h.g.extend_fresh_index_edges_unrecorded({"q"}, {});
  EXPECT_EQ(h.mirror.maps.size(), 1u);
  EXPECT_EQ(node_names(h.g), (Names{"x", "y", "z"}));
}

TEST(DiGraphStorePositions, ListenerStaysWithTheStoreObjectAndCopiesStartWithout) {
  expect_listener_stays_with_the_store_object<Harness>({
      {"clone", [](const DiGraph& g) { return g.clone(); }},
      {"clone_canonical", [](const DiGraph& g) { return g.clone_canonical(); }},
      {"reverse", [](const DiGraph& g) { return g.reverse(); }},
  });
  // A reversed store assigned in: the owner reads its mirrors afresh, and the events keep coming.
  Harness a, b;
  add_all(a, {{"p", "q"}});
  add_all(b, {{"x", "y"}, {"y", "z"}, {"z", "x"}});
  a.g = b.g.reverse();
  a.copy_model(b);
  a.edges = {{"y", "x"}, {"z", "y"}, {"x", "z"}};
  a.mirror.cells = keys_by_position(a.g);
  ASSERT_TRUE(a.g.remove_edge("y", "x"));
  a.edges.erase(Key{"y", "x"});
  EXPECT_EQ(a.mirror.removals, 1u);
  EXPECT_EQ(b.mirror.removals, 0u);
  expect_mirror_in_step(a);
  expect_mirror_in_step(b);
}

TEST(DiGraphStorePositions, PositionLookupsMatchAScanOfTheStore) {
  for (std::uint32_t seed : kSeeds) run_random<Harness, DiGraphOwn>(seed, kSteps, expect_lookups_match_a_scan<Harness>);
}

TEST(DiGraphStorePositions, PositionLookupCases) {
  Harness h;
  add_all(h, {{"b", "a"}, {"a", "a"}, {"c", "b"}, {"b", "c"}, {"d", "c"}});
  ASSERT_TRUE(h.g.remove_node("c"));  // (c, b), (d, c), (b, c) leave; "d" stays, isolated, past a hole
  h.forget_node("c");
  ASSERT_TRUE(h.g.node_table().has_holes());
  using P = std::optional<std::size_t>;
  const std::vector<std::tuple<const char*, const char*, P>> by_name = {
      {"b", "a", 0}, {"a", "b", std::nullopt}, {"a", "a", 1},           {"b", "b", std::nullopt},
      {"d", "b", std::nullopt}, {"c", "b", std::nullopt}, {"a", "zz", std::nullopt}, {"zz", "zz", std::nullopt},
  };
  for (const auto& [u, v, pos] : by_name) {
    SCOPED_TRACE(std::string(u) + " " + v);
    EXPECT_EQ(h.g.edge_position(u, v), pos);
    EXPECT_EQ(h.g.edge_index(u, v), pos);
  }
  // Dense: b=0, a=1, d=2; slots: b=0, a=1, a hole at 2, d=3.
  const std::vector<IndexCase> by_index = {
      {0, 1, 0, 0},
      {1, 0, std::nullopt, std::nullopt},
      {1, 1, 1, 1},
      {2, 2, std::nullopt, std::nullopt},
      {3, 3, std::nullopt, std::nullopt},
      {2, 0, std::nullopt, std::nullopt},
  };
  expect_index_lookup_cases(h.g, by_index);
  EXPECT_EQ(h.g.edge_names_at(0), (std::pair<std::string_view, std::string_view>{"b", "a"}));
  expect_lookups_match_a_scan(h);
}

TEST(DiGraphStorePositions, ReplaceEdgeAttrsAtReplacesTheMapAtThatPosition) {
  expect_replace_edge_attrs_at_under_random_mutations<Harness, DiGraphOwn>();
}

void expect_dense_walk_names_positions(const Harness& h) {
  const DiGraph& g = h.g;
  // Sources in node order, each successor row in row order: the order of G.edges().
  Pairs expected;
  for (const std::string& s : h.nodes)
    for (const std::string& t : succ(g, s)) expected.emplace_back(s, t);
  EXPECT_EQ(expected, walk(g));
  const auto out = g.dense_edges_with_positions();
  expect_dense_walk(h, out, expected);
  const auto pairs = g.edge_slot_pairs();
  ASSERT_EQ(pairs.size(), out.size());
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ((DensePair{out[i].u, out[i].v}), pairs[i]) << i;

  // The same reader over the predecessor rows: targets in node order, each row in row order,
  // every edge still as (source, target).
  Pairs in_expected;
  for (const std::string& t : h.nodes)
    for (const std::string& s : pred(g, t)) in_expected.emplace_back(s, t);
  const auto in_walk =
      qvx_classes::detail::dense_walk_with_positions(g.node_table(), g.pred_rows(), g.edge_store(), RowSide::In);
  expect_dense_walk(h, in_walk, in_expected);

  // Once a side's row positions are built the walk reads them instead of pairing rows and store.
  ASSERT_NE(g.succ_row_positions(), nullptr);
  ASSERT_NE(g.pred_row_positions(), nullptr);
  for (const auto& [side, first] : {std::pair{RowSide::Out, &out}, std::pair{RowSide::In, &in_walk}}) {
    const auto& rows = side == RowSide::Out ? g.succ_rows() : g.pred_rows();
    const auto cached = qvx_classes::detail::dense_walk_with_positions(g.node_table(), rows, g.edge_store(), side);
    expect_dense_walk(h, cached, side == RowSide::Out ? expected : in_expected);
    ASSERT_EQ(dense_pairs_of(cached), dense_pairs_of(*first));
    for (std::size_t i = 0; i < cached.size(); ++i) EXPECT_EQ(cached[i].pos, (*first)[i].pos) << i;
  }
}

TEST(DiGraphStorePositions, DenseWalkWithPositionsIsTheSourceMajorWalk) {
  for (std::uint32_t seed : kSeeds) run_random<Harness, DiGraphOwn>(seed, kSteps, expect_dense_walk_names_positions);
}

TEST(DiGraphStorePositions, DenseWalkWithPositionsAcrossHoles) {
  Harness h;
  add_all(h, {{"c", "a"}, {"a", "b"}, {"b", "d"}, {"d", "d"}, {"e", "c"}, {"b", "e"}, {"d", "b"}});
  remove_node(h, "a");
  remove_edge(h, "b", "d");
  ASSERT_TRUE(h.g.node_table().has_holes());
  expect_mirror_in_step(h);
  expect_dense_walk_names_positions(h);
  // Nodes c, b, d, e (dense 0..3); successor rows: c [], b [e], d [d, b], e [c].
  EXPECT_EQ(dense_pairs_of(h.g.dense_edges_with_positions()),
            (std::vector<DensePair>{{1, 3}, {2, 2}, {2, 1}, {3, 0}}));
}

void expect_row_positions_of_both_sides(const Harness& h) {
  const DiGraph& g = h.g;
  expect_row_positions(g, g.succ_rows(), g.succ_row_positions(),
                       [](std::uint64_t s, std::uint64_t t) { return SlotPair{s, t}; });
  expect_row_positions(g, g.pred_rows(), g.pred_row_positions(),
                       [](std::uint64_t t, std::uint64_t s) { return SlotPair{s, t}; });
}

TEST(DiGraphStorePositions, RowPositionsOfBothSidesFollowTheRowsUnderRandomMutations) {
  for (std::uint32_t seed : kSeeds) run_random<Harness, DiGraphOwn>(seed, kSteps, expect_row_positions_of_both_sides);
}

TEST(DiGraphStorePositions, RowPositionsCase) {
  DiGraph g = mixed_order_graph();  // store: (c, a) (a, c) (b, a) (a, b); rows a [c, b], b [a], c [a]
  const auto* out = g.succ_row_positions();
  const auto* in = g.pred_row_positions();
  ASSERT_TRUE(out && in);
  EXPECT_EQ(out->offsets, (Slots{0, 2, 3, 4}));
  EXPECT_EQ(out->positions, (std::vector<std::uint32_t>{1, 3, 2, 0}));
  // Predecessor rows: a [c, b], b [a], c [a].
  EXPECT_EQ(in->offsets, (Slots{0, 2, 3, 4}));
  EXPECT_EQ(in->positions, (std::vector<std::uint32_t>{0, 2, 3, 1}));
  // Kept while the rows stay, even as values change.
  ASSERT_TRUE(g.replace_edge_attrs_at(0, weight(1)));
  EXPECT_EQ(g.succ_row_positions(), out);
  EXPECT_EQ(g.pred_row_positions(), in);
  // Reordering one side's rows gives that side new positions.
  ASSERT_TRUE(g.set_row_orders({{1, 2}, {0}, {0}}, {{1, 2}, {0}, {0}}));
  EXPECT_EQ(succ(g, "a"), (Names{"b", "c"}));
  EXPECT_EQ(pred(g, "a"), (Names{"b", "c"}));
  EXPECT_EQ(g.succ_row_positions()->positions, (std::vector<std::uint32_t>{3, 1, 2, 0}));
  EXPECT_EQ(g.pred_row_positions()->positions, (std::vector<std::uint32_t>{2, 0, 3, 1}));
  DiGraph other = mixed_order_graph();
  g.reorder_rows_like(other, false);
  EXPECT_EQ(g.succ_row_positions()->positions, (std::vector<std::uint32_t>{1, 3, 2, 0}));
  EXPECT_EQ(g.pred_row_positions()->positions, (std::vector<std::uint32_t>{0, 2, 3, 1}));
  // A removal moves the last entry: (a, b) into position 1.
  ASSERT_TRUE(g.remove_edge("a", "c"));
  EXPECT_EQ(g.succ_row_positions()->positions, (std::vector<std::uint32_t>{1, 2, 0}));
  EXPECT_EQ(g.pred_row_positions()->positions, (std::vector<std::uint32_t>{0, 2, 1}));
}

// The rows of a fresh store fed the nodes in node order, then the source-major walk edge by edge.
std::vector<std::pair<Names, Names>> rows_of_fresh_insertion(const DiGraph& g) {
  DiGraph f(CompatibilityMode::strict);
  for (const auto& n : node_names(g)) f.add_node(n, {});
  for (const auto& [u, v] : walk(g)) f.add_edge(u, v, {});
  std::vector<std::pair<Names, Names>> out;
  for (const auto& n : node_names(f)) out.emplace_back(succ(f, n), pred(f, n));
  return out;
}

std::vector<std::pair<Names, Names>> rows_by_name(const DiGraph& g) {
  std::vector<std::pair<Names, Names>> out;
  for (const auto& n : node_names(g)) out.emplace_back(succ(g, n), pred(g, n));
  return out;
}

void expect_clone_canonical_is_clone_then_rebuild(const Harness& h) {
  const DiGraph& g = h.g;
  const std::uint64_t rev = g.revision();
  const bool holes = g.node_table().has_holes();
  expect_canonical_copy(
      h, [](DiGraph& b) { b.rebuild_predecessor_rows(); }, rows_by_name,
      [&](const DiGraph& a, const DiGraph& b) {
        EXPECT_EQ(rows_by_name(a), rows_of_fresh_insertion(g));
        EXPECT_EQ(walk(a), walk(g));
        EXPECT_EQ(a.revision(), rev + (holes ? 1 : 0));  // the compaction only
        for (std::size_t p = 0; p < a.edge_count(); ++p)
          EXPECT_TRUE(a.edge_store().at_position(p).second == b.edge_store().at_position(p).second) << p;
        expect_row_positions(a, a.pred_rows(), a.pred_row_positions(),
                             [](std::uint64_t t, std::uint64_t s) { return SlotPair{s, t}; });
      });
}

TEST(DiGraphStorePositions, CloneCanonicalEqualsCloneThenRebuildPredecessorRows) {
  expect_on_random_states_mostly_not_canonical<Harness, DiGraphOwn>(
      expect_clone_canonical_is_clone_then_rebuild,
      [](const DiGraph& g) { return rows_by_name(g) == rows_of_fresh_insertion(g); });
}

TEST(DiGraphStorePositions, CloneCanonicalCase) {
  Harness h;
  add_all(h, {{"c", "a"}, {"x", "a"}, {"b", "a"}, {"a", "a"}, {"a", "x"}});
  ASSERT_TRUE(h.g.remove_node("x"));
  h.forget_node("x");
  ASSERT_TRUE(h.g.node_table().has_holes());
  EXPECT_EQ(pred(h.g, "a"), (Names{"c", "b", "a"}));
  const DiGraph c = h.g.clone_canonical();
  // Nodes c, a, b: the sources of a in node order.
  EXPECT_EQ(pred(c, "a"), (Names{"c", "a", "b"}));
  EXPECT_EQ(succ(c, "a"), (Names{"a"}));
  EXPECT_EQ(c.revision(), h.g.revision() + 1);  // the compaction
  EXPECT_EQ(c.node_table().slot_of("b"), std::optional<std::uint64_t>(2));
  expect_clone_canonical_is_clone_then_rebuild(h);
}

}  // namespace
