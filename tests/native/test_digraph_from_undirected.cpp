/*
 * Checks the conversion of an undirected Graph into a DiGraph, in which an edge becomes two
 * opposite arcs and a self-loop one. A small sample graph pins the arc orders, maps, records and
 * refusals by hand; seeded random graphs are compared with a reference. For that reference
 * arcs_by_definition reads the arcs off the rows, replay adds them one at a time, and
 * expect_same_store compares rows, maps, order, revision and, where asked, records. An arc holds
 * slots and an edge position of its source graph, so a list is usable only while those still hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>

#include "classes/fail_closed.hpp"
#include "digraph_store_test_util.hpp"

namespace {

using namespace digraph_store_test;
using qvx::runtime::RuntimePolicy;
using qvx_classes::FailClosed;
using qvx_classes::Graph;
using Arc = DiGraph::UndirectedArc;
using Order = DiGraph::ArcOrder;

// Edges added as (b, c), (a, c), (a, b), (c, c), then d alone: the rows (c: b a c) are out of the
// canonical order, so the two arc orders differ.
Graph sample() {
  // Slots follow the first mention of a name: b is 0, c is 1, a is 2 and d is 3. Edge positions
  // run from 0 for (b, c) to 3 for (c, c). The expected lists in the tests are read off this
  // numbering, so reordering these calls changes them.
  Graph g(CompatibilityMode::strict);
  g.add_edge("b", "c", attrs({{"w", CgseValue::from_int(1)}}));
  g.add_edge("a", "c", attrs({{"w", CgseValue::from_int(2)}}));
  g.add_edge("a", "b", {});
  g.add_edge("c", "c", attrs({{"loop", CgseValue::from_bool(true)}}));
  // A node without edges appears in no arc, so it reaches the converted store only if nodes are
  // carried over on their own.
  g.add_node("d", attrs({{"color", CgseValue::from_string("red")}}));
  return g;
}

// Turns slots into names so that expected lists can be written out. The lookups are dereferenced
// unchecked, so the arcs must name live slots of this same g.
Pairs arc_names(const Graph& g, const std::vector<Arc>& arcs) {
  Pairs out;
  for (const Arc& a : arcs)
    out.emplace_back(*g.node_table().name_in_slot(a.tail), *g.node_table().name_in_slot(a.head));
  return out;
}

using Records = DiGraph::ArcRecords;

// Lists the arcs first and hands the list on, which is the listed route; other tests pass an Order
// instead and let from_undirected walk g. The two empty arguments mean no replacement maps, and
// the new policy starts with an empty log, so callers can count records from zero.
DiGraph convert(const Graph& g, Order order, Records records) {
  auto arcs = DiGraph::undirected_arcs(g, order);
  return DiGraph::from_undirected(g, arcs, {}, {}, RuntimePolicy(g.mode()), records);
}

// Edge-major, traced: b's row (c, a) gives (b, c), (c, b), (b, a), (a, b); c's row (b, a, c) skips
// b, which was walked, and gives (c, a), (a, c) and the loop once; a's row has nothing left. Three
// edges and a loop make 3 * 2 + 1 = 7 arcs. Row-major reads the rows of b, c and a from left to
// right.
TEST(DiGraphFromUndirected, ArcOrders) {
  const Graph g = sample();
  struct Case {
    Order order;
    Pairs arcs;
  };
  for (const Case& c : {
           Case{Order::EdgeMajor, {{"b", "c"}, {"c", "b"}, {"b", "a"}, {"a", "b"}, {"c", "a"}, {"a", "c"}, {"c", "c"}}},
           Case{Order::RowMajor, {{"b", "c"}, {"b", "a"}, {"c", "b"}, {"c", "a"}, {"c", "c"}, {"a", "c"}, {"a", "b"}}},
       }) {
    const auto arcs = DiGraph::undirected_arcs(g, c.order);
    EXPECT_EQ(arc_names(g, arcs), c.arcs);
    for (const Arc& a : arcs) {
      // Both arcs of an edge share its position, and the names stored there have one direction, so
      // they may match the arc either way round.
      auto [lo, hi] = g.edge_names_at(a.edge);
      const auto tail = *g.node_table().name_in_slot(a.tail), head = *g.node_table().name_in_slot(a.head);
      EXPECT_TRUE((lo == tail && hi == head) || (lo == head && hi == tail)) << tail << head;
    }
    const DiGraph d = DiGraph::from_undirected(g, arcs, {}, {}, RuntimePolicy(g.mode()), Records::Batches);
    EXPECT_EQ(store_order(d), c.arcs);  // arc i at position i
    EXPECT_EQ(walk(d).size(), 7u);
    // Nodes keep slot order whatever the arc order, and d keeps its place although no arc names
    // it.
    EXPECT_EQ(node_names(d), (Names{"b", "c", "a", "d"}));
  }
}

// Edge-major can change a row: g lists a's neighbors as (c, b), but (a, b) is placed while b is
// walked and (a, c) while c is, so a's successors come out as (b, c).
TEST(DiGraphFromUndirected, RowsAttributesAndCounts) {
  const Graph g = sample();
  const DiGraph d = convert(g, Order::EdgeMajor, Records::Batches);
  EXPECT_EQ(succ(d, "c"), (Names{"b", "a", "c"}));
  EXPECT_EQ(pred(d, "c"), (Names{"b", "a", "c"}));
  EXPECT_EQ(succ(d, "a"), (Names{"b", "c"}));
  EXPECT_EQ(pred(d, "d"), Names{});
  EXPECT_EQ(d.edge_count(), 7u);
  // One step for each of the 4 nodes and 7 arcs, the same total that single inserts reach.
  EXPECT_EQ(d.revision(), 4u + 7u);
  for (auto [u, v] : std::vector<std::pair<const char*, const char*>>{{"b", "c"}, {"c", "b"}}) {
    const AttrMap* m = d.edge_attrs(u, v);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(*m, attrs({{"w", CgseValue::from_int(1)}}));
  }
  EXPECT_EQ(*d.edge_attrs("c", "c"), attrs({{"loop", CgseValue::from_bool(true)}}));
  EXPECT_EQ(*d.node_attrs("d"), attrs({{"color", CgseValue::from_string("red")}}));
  // The two arcs of an edge hold maps of their own.
  EXPECT_NE(d.edge_attrs("b", "c"), d.edge_attrs("c", "b"));
  // The loop counts once among c's successors and once among its predecessors, so 3 + 3 = 6.
  EXPECT_EQ(d.degree("c"), 6u);
}

// The two lists of maps use different keys: a node's map goes by its slot in g, an arc's map by
// its index in the arc list. A given map stands in for the stored one and is not merged with it;
// nodes and arcs that are not named keep what g holds.
TEST(DiGraphFromUndirected, GivenMapsReplaceTheStoredOnes) {
  const Graph g = sample();
  const auto arcs = DiGraph::undirected_arcs(g, Order::EdgeMajor);
  std::vector<std::pair<std::uint64_t, AttrMap>> nodes;
  nodes.emplace_back(*g.node_table().slot_of("a"), attrs({{"x", CgseValue::from_int(9)}}));
  std::vector<std::pair<std::size_t, AttrMap>> given;
  given.emplace_back(1, attrs({{"w", CgseValue::from_int(5)}}));  // (c, b) only
  const DiGraph d =
      DiGraph::from_undirected(g, arcs, std::move(nodes), std::move(given), RuntimePolicy(g.mode()), Records::Batches);
  EXPECT_EQ(*d.edge_attrs("c", "b"), attrs({{"w", CgseValue::from_int(5)}}));
  EXPECT_EQ(*d.edge_attrs("b", "c"), attrs({{"w", CgseValue::from_int(1)}}));
  EXPECT_EQ(*d.node_attrs("a"), attrs({{"x", CgseValue::from_int(9)}}));
  EXPECT_EQ(*d.node_attrs("d"), attrs({{"color", CgseValue::from_string("red")}}));
  EXPECT_EQ(*g.edge_attrs("b", "c"), attrs({{"w", CgseValue::from_int(1)}}));  // the source is only read
}

// Removing c empties slot 1 between b in 0 and a in 2. The edges a-b, d-e and e-a remain, so 3 * 2
// = 6 arcs are due. The arcs still name the old slots 2, 3 and 4, while the new store must number
// a, d and e as 1, 2 and 3.
TEST(DiGraphFromUndirected, HolesAreSqueezedOut) {
  Graph g = sample();
  g.add_edge("d", "e", {});
  g.add_edge("e", "a", {});
  ASSERT_TRUE(g.remove_node("c"));
  // Guards the premise: if the source had closed the gap itself, the checks below would say
  // nothing about squeezing out holes.
  ASSERT_TRUE(g.node_table().has_holes());
  for (Order order : {Order::EdgeMajor, Order::RowMajor}) {
    const DiGraph d = convert(g, order, Records::Batches);
    EXPECT_FALSE(d.node_table().has_holes());
    EXPECT_EQ(node_names(d), (Names{"b", "a", "d", "e"}));
    EXPECT_EQ(d.edge_count(), 6u);
    // Edge-major places (e, a) while walking a and (e, d) while walking d, so a comes first.
    // Row-major copies e's own row, where d was added before a.
    EXPECT_EQ(succ(d, "e"), order == Order::EdgeMajor ? (Names{"a", "d"}) : (Names{"d", "a"}));
    EXPECT_EQ(pred(d, "a"), (Names{"b", "e"}));
    EXPECT_EQ(*d.node_attrs("d"), attrs({{"color", CgseValue::from_string("red")}}));
    for (const auto& e : walk(d)) EXPECT_TRUE(d.has_edge(e.second, e.first)) << e.first << e.second;
  }
}

// The three kinds of records for one conversion: Batches writes one record for the nodes and one
// for the arcs, NodeBatch only the first of these, and EachItem one per node and per arc. An empty
// source leaves the log empty under both batch kinds, so a batch of nothing is not recorded.
TEST(DiGraphFromUndirected, RecordsOfSingleAndBatchInserts) {
  const Graph g = sample();
  const DiGraph batch = convert(g, Order::RowMajor, Records::Batches);
  ASSERT_EQ(record_count(batch), 2u);
  const auto& log = batch.runtime_policy().decision_log().records();
  EXPECT_EQ(op_of(log[0]), "extend_nodes_unrecorded");
  EXPECT_EQ(evidence(log[0]), (Pairs{{"batch_node_count", "4"}}));
  EXPECT_EQ(op_of(log[1]), "extend_edges_unrecorded");
  EXPECT_EQ(evidence(log[1]), (Pairs{{"batch_edge_count", "7"}}));
  EXPECT_EQ(record_count(convert(Graph(CompatibilityMode::strict), Order::RowMajor, Records::Batches)), 0u);

  // The node batch alone, as the two attributed batch inserts record: none for the arcs.
  const DiGraph nodes_only = convert(g, Order::RowMajor, Records::NodeBatch);
  ASSERT_EQ(record_count(nodes_only), 1u);
  EXPECT_EQ(op_of(nodes_only.runtime_policy().decision_log().records()[0]), "extend_nodes_unrecorded");
  EXPECT_EQ(nodes_only.edge_count(), 7u);
  EXPECT_EQ(record_count(convert(Graph(CompatibilityMode::strict), Order::RowMajor, Records::NodeBatch)), 0u);

  // One by one: the records a replay through add_node and add_edge writes.
  const DiGraph single = convert(g, Order::EdgeMajor, Records::EachItem);
  DiGraph replay(CompatibilityMode::strict);
  for (const auto& name : node_names(single)) replay.add_node(name, AttrMap(*g.node_attrs(name)));
  // The source is undirected, so its lookup finds the edge for (u, v) and (v, u) alike, and the
  // replay gives both arcs equal maps.
  for (const auto& [u, v] : store_order(single)) replay.add_edge(u, v, AttrMap(*g.edge_attrs(u, v)));
  const auto& got = single.runtime_policy().decision_log().records();
  const auto& want = replay.runtime_policy().decision_log().records();
  // The sizes are asserted and not just expected, because the loop below indexes both logs by the
  // same i.
  ASSERT_EQ(got.size(), 4u + 7u);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(op_of(got[i]), op_of(want[i])) << i;
    EXPECT_EQ(evidence(got[i]), evidence(want[i])) << i;
    EXPECT_EQ(got[i].action, want[i].action) << i;
    EXPECT_DOUBLE_EQ(got[i].incompatibility_probability, want[i].incompatibility_probability) << i;
  }
  EXPECT_EQ(succ(single, "c"), succ(replay, "c"));
  EXPECT_EQ(pred(single, "c"), pred(replay, "c"));
}

// Under EachItem an arc is put to the policy's gate as add_edge would put it, and a refusal leaves
// from_undirected as a FailClosed exception. Batches skips the gate, so the same graph converts
// there, giving 2 arcs for its 1 edge.
TEST(DiGraphFromUndirected, TheGateRefusesInRecordedModeOnly) {
  Graph g(CompatibilityMode::strict);
  std::vector<std::tuple<std::string, std::string, AttrMap>> items;
  items.emplace_back("a", "b", attrs({{"__qvx_incompatible", CgseValue::from_int(1)}}));
  g.extend_attr_edges_unrecorded(std::move(items));  // batches do not ask the gate
  ASSERT_EQ(g.edge_count(), 1u);
  try {
    convert(g, Order::EdgeMajor, Records::EachItem);
    FAIL() << "the incompatible arc was admitted";
  } catch (const FailClosed& e) {
    EXPECT_STREQ(e.what(), "operation `add_edge` failed closed: incompatible edge metadata");
  }
  EXPECT_EQ(convert(g, Order::EdgeMajor, Records::Batches).edge_count(), 2u);

  // A policy whose losses refuse what a self-loop weighs but admit an ordinary edge.
  Graph h =
      Graph::with_policy(RuntimePolicy(CompatibilityMode::strict, {}, {}, {}, qvx::runtime::LossMatrix{1.0, 0.1, 1.0}));
  h.add_edge("a", "b", {});
  auto arcs = DiGraph::undirected_arcs(h, Order::EdgeMajor);
  // The policy is cloned from h because the verdict depends on its losses; one built from the mode
  // alone would not carry them. The two ordinary arcs pass, which shows that the later refusal is
  // due to the loop.
  EXPECT_EQ(DiGraph::from_undirected(h, arcs, {}, {}, h.runtime_policy().clone(), Records::EachItem).edge_count(), 2u);
  std::vector<std::pair<std::string, std::string>> loop{{"b", "b"}};
  // The loop goes in by batch, since add_edge would put it to the very gate that is meant to
  // refuse it later.
  h.extend_edges_unrecorded(std::move(loop));
  // The earlier list has no arc for the new loop, so it must be taken again.
  arcs = DiGraph::undirected_arcs(h, Order::EdgeMajor);
  EXPECT_THROW(DiGraph::from_undirected(h, arcs, {}, {}, h.runtime_policy().clone(), Records::EachItem), FailClosed);
  // A walk of the arcs asks the gate as a listed one does.
  for (Order order : {Order::EdgeMajor, Order::RowMajor})
    EXPECT_THROW(DiGraph::from_undirected(h, order, {}, {}, h.runtime_policy().clone(), Records::EachItem), FailClosed);
  EXPECT_THROW(DiGraph::from_undirected(g, Order::EdgeMajor, {}, {}, RuntimePolicy(g.mode()), Records::EachItem),
               FailClosed);
}

// A random Graph of int-like or string names with holes, self-loops, removed and re-added edges
// (rows out of slot order) and 0 to 2 attributes per node and edge, each of its own value.
Graph random_graph(std::mt19937& rng) {
  // The graph depends only on the state of rng, so a seed stands for one graph. Adding or dropping
  // a draw in this function changes the graphs that the seeds stand for.
  Graph g(CompatibilityMode::strict);
  const int n = std::uniform_int_distribution<int>(1, 14)(rng);
  const bool ints = rng() % 2 == 0;
  auto name = [&](int i) { return ints ? std::to_string(i) : "n" + std::to_string(i); };
  auto some_attrs = [&](const char* key) {
    AttrMap m;
    // With k at 0 the map stays empty, at 1 it gets the caller's key, and at 2 the tag as well.
    const int k = static_cast<int>(rng() % 3);
    if (k >= 1) m.insert(key, CgseValue::from_int(static_cast<std::int64_t>(rng() % 100)));
    if (k >= 2) m.insert("tag", CgseValue::from_string(rng() % 2 ? "x" : "y"));
    return m;
  };
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  // Shuffled so that slot order does not simply follow the numbers in the names.
  std::shuffle(order.begin(), order.end(), rng);
  for (int i : order) g.add_node(name(i), some_attrs("size"));
  // Between 0 and 3n draws. A pair may be drawn more than once, in either direction, so the graph
  // can end up with fewer edges than draws.
  const int m = static_cast<int>(rng() % static_cast<unsigned>(3 * n + 1));
  for (int e = 0; e < m; ++e) {
    const int u = static_cast<int>(rng() % n);
    const int v = rng() % 8 == 0 ? u : static_cast<int>(rng() % n);
    g.add_edge(name(u), name(v), some_attrs("w"));
  }
  for (int k = 0; k < 3; ++k) {
    const int u = static_cast<int>(rng() % n), v = static_cast<int>(rng() % n);
    // The edge comes back with its ends swapped. The second draw is made only when an edge was
    // really removed, because && stops at a failed removal.
    if (g.remove_edge(name(u), name(v)) && rng() % 2) g.add_edge(name(v), name(u), some_attrs("w"));
  }
  // With n above 2, at least two nodes are left after the removal.
  if (n > 2 && rng() % 3 == 0) g.remove_node(name(static_cast<int>(rng() % n)));
  return g;
}

// The arcs of each order by their definition: nodes in slot order, each row in row order; edge-major
// skips an entry whose other end was walked before and follows each arc with its reverse.
std::vector<Arc> arcs_by_definition(const Graph& g, Order order) {
  std::vector<Arc> out;
  // Rows are indexed by slot, dead slots included, so the flags need one entry per row and not one
  // per live node.
  std::vector<bool> walked(g.adj_indices().size(), false);
  for (std::uint64_t s = 0; s < g.adj_indices().size(); ++s) {
    if (!g.node_table().is_live(s)) continue;
    for (std::uint64_t t : g.adj_indices()[s]) {
      if (order == Order::EdgeMajor && walked[t]) continue;
      // Both arcs of the pair get this one position, through which replay later fetches the map of
      // the edge.
      const std::size_t pos = *g.edge_position_slots(s, t);
      out.push_back(Arc{s, t, pos});
      // A self-loop is its own reverse, so it must give a single arc.
      if (order == Order::EdgeMajor && s != t) out.push_back(Arc{t, s, pos});
    }
    // Set only after the row is done. Marked earlier, s would count as walked when its own
    // self-loop comes up, and edge-major would lose that arc.
    walked[s] = true;
  }
  return out;
}

// The store adding g's nodes in node order and then `arcs` one by one, each with its edge's map
// or, for the arcs `given` names (by arc index), the given one.
DiGraph replay(const Graph& g, const std::vector<Arc>& arcs,
               const std::vector<std::pair<std::size_t, AttrMap>>& given = {}) {
  // Dead slots have no name and are passed over, so the new store numbers the nodes without gaps.
  // The maps are copied because g is only lent.
  DiGraph d(g.mode());
  for (std::uint64_t s = 0; s < g.node_table().slot_count(); ++s)
    if (auto name = g.node_table().name_in_slot(s)) d.add_node(*name, AttrMap(g.node_attr_maps()[s]));
  std::size_t k = 0;
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    const Arc& a = arcs[i];
    // The cursor k moves only on a match, so `given` must ascend by arc index without repeats.
    // With entries for arcs 1 and 4, k stays at 0 until i is 1, then at 1 until i is 4. An entry
    // out of order would hold up those behind it, and they would go unused.
    const bool own = k < given.size() && given[k].first == i;
    d.add_edge(*g.node_table().name_in_slot(a.tail), *g.node_table().name_in_slot(a.head),
               AttrMap(own ? given[k++].second : g.edge_store().at_position(a.edge).second));
  }
  return d;
}

// Pass `records` as false when the two sides record in different ways, as a batch and a replay do;
// the posterior is then left out too. A failed ASSERT returns from this helper only, so the
// calling test runs on, and `where` must tell which comparison failed.
void expect_same_store(const DiGraph& got, const DiGraph& want, bool records, const std::string& where) {
  // Names are asserted before the loop, and store order before the edge maps, because the lookups
  // after them dereference their results unchecked.
  ASSERT_EQ(node_names(got), node_names(want)) << where;
  for (const auto& name : node_names(want)) {
    EXPECT_EQ(succ(got, name), succ(want, name)) << where << " succ " << name;
    EXPECT_EQ(pred(got, name), pred(want, name)) << where << " pred " << name;
    EXPECT_EQ(*got.node_attrs(name), *want.node_attrs(name)) << where << " node " << name;
  }
  ASSERT_EQ(store_order(got), store_order(want)) << where;
  for (const auto& [u, v] : store_order(want)) EXPECT_EQ(*got.edge_attrs(u, v), *want.edge_attrs(u, v)) << where;
  EXPECT_EQ(got.revision(), want.revision()) << where;
  if (!records) return;
  const auto& a = got.runtime_policy().decision_log().records();
  const auto& b = want.runtime_policy().decision_log().records();
  ASSERT_EQ(a.size(), b.size()) << where;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(op_of(a[i]), op_of(b[i])) << where << " record " << i;
    EXPECT_EQ(evidence(a[i]), evidence(b[i])) << where << " record " << i;
    EXPECT_EQ(a[i].action, b[i].action) << where << " record " << i;
  }
  const auto& p = got.runtime_policy().posterior();
  const auto& q = want.runtime_policy().posterior();
  EXPECT_EQ(p.observation_count, q.observation_count) << where;
  // Compared bit for bit: EXPECT_DOUBLE_EQ would let a difference of a few units in the last place
  // pass, and with it updates made in another order.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(p.incompatibility_probability),
            std::bit_cast<std::uint64_t>(q.incompatibility_probability))
      << where;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(p.confidence), std::bit_cast<std::uint64_t>(q.confidence)) << where;
}

// Puts the ways into from_undirected against the replay in turn: a plain arc list, a stamped list,
// an Order to be walked, and a shuffled list. The failure text carries the seed and the order,
// which together are enough to find the case again.
TEST(DiGraphFromUndirected, SeededGraphsMatchTheReplayOfTheirArcs) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    std::mt19937 rng(seed);
    const Graph g = random_graph(rng);
    for (Order order : {Order::EdgeMajor, Order::RowMajor}) {
      const std::string where =
          "seed " + std::to_string(seed) + (order == Order::EdgeMajor ? " edge-major" : " row-major");
      const std::vector<Arc> arcs = arcs_by_definition(g, order);
      const DiGraph::UndirectedArcList listed = DiGraph::undirected_arcs(g, order);
      ASSERT_EQ(arc_names(g, listed), arc_names(g, arcs)) << where;
      // Equal names do not prove equal positions, and a wrong position would fetch the map of
      // another edge.
      for (std::size_t i = 0; i < arcs.size(); ++i) ASSERT_EQ(listed[i].edge, arcs[i].edge) << where;
      const DiGraph want = replay(g, arcs);
      expect_same_store(DiGraph::from_undirected(g, arcs, {}, {}, RuntimePolicy(g.mode()), Records::EachItem), want,
                        true, where);
      expect_same_store(DiGraph::from_undirected(g, arcs, {}, {}, RuntimePolicy(g.mode()), Records::Batches), want,
                        false, where);
      // The stamped list is taken as listed, without a second walk of g.
      expect_same_store(DiGraph::from_undirected(g, listed, {}, {}, RuntimePolicy(g.mode()), Records::EachItem), want,
                        true, where + " listed");
      // Maps given for some arcs replace their edge's map on those arcs only.
      std::vector<std::pair<std::size_t, AttrMap>> given;
      // Built in ascending order, as the cursor in replay needs. The value is the arc's own index,
      // so a map that lands on the wrong arc shows up.
      for (std::size_t i = 0; i < arcs.size(); ++i)
        if (rng() % 3 == 0)
          given.emplace_back(i, attrs({{"given", CgseValue::from_int(static_cast<std::int64_t>(i))}}));
      const DiGraph want_given = replay(g, arcs, given);
      // The list of given maps is copied for the call because it is used again for the walked
      // routes below.
      expect_same_store(
          DiGraph::from_undirected(g, listed, {}, std::vector(given), RuntimePolicy(g.mode()), Records::EachItem),
          want_given, true, where + " given maps");
      // Walked instead of listed, with and without given maps, under each kind of records.
      for (Records records : {Records::EachItem, Records::Batches, Records::NodeBatch}) {
        const bool each = records == Records::EachItem;
        const std::string kind = where + (each ? " walked" : records == Records::Batches ? " walked, batches" : " walked, node batch");
        const DiGraph walked = DiGraph::from_undirected(g, order, {}, {}, RuntimePolicy(g.mode()), records);
        expect_same_store(walked, want, each, kind);
        // Batch kinds write other records than the replay does, so their logs are held against the
        // listed route under the same kind.
        if (!each)
          expect_same_store(walked, convert(g, order, records), true, kind + " records");
        expect_same_store(
            DiGraph::from_undirected(g, order, {}, std::vector(given), RuntimePolicy(g.mode()), records),
            want_given, each, kind + " given maps");
      }
      // Any other list of the same arcs is placed as it comes.
      std::vector<Arc> shuffled = arcs;
      // The two arcs of an edge may now lie far apart, and the expected rows follow the list and
      // no longer g.
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      expect_same_store(DiGraph::from_undirected(g, shuffled, {}, {}, RuntimePolicy(g.mode()), Records::EachItem),
                        replay(g, shuffled), true, where + " shuffled");
    }
  }
}

// Graphs of thousands of arcs, so that a walk places them in several chunks: the same store as
// placing the listed arcs, whatever order, records or given maps (self-loops and twins at chunk
// ends included).
TEST(DiGraphFromUndirected, WalkedArcsInManyChunksMatchTheListedOnes) {
  for (unsigned seed = 0; seed < 6; ++seed) {
    std::mt19937 rng(seed);
    Graph g(CompatibilityMode::strict);
    const int n = 300 + static_cast<int>(rng() % 200);
    for (int i = 0; i < n; ++i) g.add_node("n" + std::to_string(i), {});
    const int m = 8000 + static_cast<int>(rng() % 3000);
    for (int e = 0; e < m; ++e) {
      const int u = static_cast<int>(rng() % n);
      // Forced self-loops thin out as the seed grows, from one draw in 4 at seed 0 to one in 9 at
      // seed 5; a few more arise when both draws agree.
      const int v = rng() % (4 + seed) == 0 ? u : static_cast<int>(rng() % n);
      AttrMap w;
      if (rng() % 4 != 0) w.insert("w", CgseValue::from_int(static_cast<std::int64_t>(rng() % 1000)));
      g.add_edge("n" + std::to_string(u), "n" + std::to_string(v), std::move(w));
    }
    // A number may be drawn twice and find its node gone already, so at most 20 nodes are removed.
    for (int k = 0; k < 20; ++k) g.remove_node("n" + std::to_string(rng() % n));
    for (Order order : {Order::EdgeMajor, Order::RowMajor}) {
      const std::string where = "seed " + std::to_string(seed) + (order == Order::EdgeMajor ? " edge-major" : " row-major");
      const DiGraph::UndirectedArcList listed = DiGraph::undirected_arcs(g, order);
      // Repeated pairs, self-loops and removed nodes all bring the arc count below twice the
      // draws, so the size is checked here and not taken for granted.
      ASSERT_GT(listed.size(), 8192u) << where;
      std::vector<std::pair<std::size_t, AttrMap>> given;
      for (std::size_t i = 0; i < listed.size(); ++i)
        if (rng() % 5 == 0)
          given.emplace_back(i, attrs({{"given", CgseValue::from_int(static_cast<std::int64_t>(i))}}));
      for (Records records : {Records::EachItem, Records::Batches}) {
        const std::string kind = where + (records == Records::EachItem ? " each item" : " batches");
        // Both sides use the same kind of records, so logs and posteriors can be compared for
        // batches too.
        expect_same_store(DiGraph::from_undirected(g, order, {}, {}, RuntimePolicy(g.mode()), records),
                          DiGraph::from_undirected(g, listed, {}, {}, RuntimePolicy(g.mode()), records), true, kind);
        expect_same_store(
            DiGraph::from_undirected(g, order, {}, std::vector(given), RuntimePolicy(g.mode()), records),
            DiGraph::from_undirected(g, listed, {}, std::vector(given), RuntimePolicy(g.mode()), records), true,
            kind + " given maps");
      }
      // The comparisons above set one bulk route against another and would miss a mistake common
      // to both; the replay inserts arc by arc and would show it.
      if (order == Order::EdgeMajor)
        expect_same_store(DiGraph::from_undirected(g, order, {}, {}, RuntimePolicy(g.mode()), Records::EachItem),
                          replay(g, listed), true, where + " replay");
    }
  }
}

// A stamp vouches for its list only on the store and revision it names: a list stamped with the
// wrong order is compared with g's walks (and found to be edge-major) unless the stamp is g's own.
TEST(DiGraphFromUndirected, AStampOfAnotherStoreOrRevisionIsNotTrusted) {
  // Both graphs come from the same calls and have equal content, so only the address in the stamp
  // tells them apart.
  Graph g = sample();
  const Graph other = sample();
  const DiGraph::UndirectedArcList edge_major = DiGraph::undirected_arcs(g, Order::EdgeMajor);
  const DiGraph want = replay(g, edge_major);
  struct Case {
    const char* name;
    const Graph* source;
    std::uint64_t revision;
  };
  // Each case spoils one part of the stamp, the source or the revision, and leaves the other part
  // true, so both have to be checked.
  for (const Case& c : {Case{"another store", &other, g.revision()}, Case{"an older revision", &g, g.revision() - 1},
                        Case{"no store", nullptr, g.revision()}}) {
    DiGraph::UndirectedArcList lie = edge_major;
    // If the false label were believed, the store would begin (b, c), (b, a), (c, b); going by the
    // arcs themselves it begins (b, c), (c, b), (b, a).
    lie.order = Order::RowMajor;
    lie.source = c.source;
    lie.revision = c.revision;
    expect_same_store(DiGraph::from_undirected(g, lie, {}, {}, RuntimePolicy(g.mode()), Records::EachItem), want, true,
                      c.name);
  }
  // After a change the old list is no longer g's: a node added leaves the arcs valid, and they are
  // compared again.
  g.add_node("z", {});
  // The replay takes z from g as well, so both stores have five nodes, while the old list still
  // supplies its seven arcs.
  expect_same_store(DiGraph::from_undirected(g, edge_major, {}, {}, RuntimePolicy(g.mode()), Records::EachItem),
                    replay(g, edge_major), true, "after a change");
}

}  // namespace
