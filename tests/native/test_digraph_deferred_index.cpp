// The DiGraph store's builds that place their arcs without the edge index (the fresh build, the
// distinct-arc batch, the store of an undirected one) and the integer-run node batch, each against
// the path it stands for on a seeded table: the same nodes, rows, edge order, revision and records,
// and every arc found from its source (and no reverse arc the store does not hold) on the store and
// on a copy made before the first lookup, with edits after it.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/edge_batch_commit.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/detail/staged_pair_walk.hpp"
#include "classes/digraph_store_distinct_arcs.hpp"
#include "digraph_store_test_util.hpp"

namespace {

using namespace digraph_store_test;
using qvx_classes::Graph;
using qvx::runtime::RuntimePolicy;
using Edge = std::tuple<std::uint64_t, std::uint64_t, AttrMap>;
using IndexPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The rows lie in the order of the nodes, so succ_rows[i] and pred_rows[i] belong to nodes[i]. All
// of it goes by name, so two stores that use different slots for the same nodes can still be
// equal.
struct DiShape {
  Names nodes;
  std::vector<Names> succ_rows, pred_rows;
  Pairs store;
  bool operator==(const DiShape&) const = default;
};

DiShape shape_of(const DiGraph& g) {
  DiShape s;
  s.nodes = node_names(g);
  for (const auto& n : s.nodes) {
    s.succ_rows.push_back(succ(g, n));
    s.pred_rows.push_back(pred(g, n));
  }
  s.store = store_order(g);
  return s;
}

// The clock is left out, since two stores make the same decision at different times. The texts are
// copied into strings and do not depend on the log staying alive.
struct RecordSeen {
  std::string operation, rationale;
  qvx::runtime::DecisionAction action;
  double p;
  Pairs evidence;
  bool operator==(const RecordSeen&) const = default;
};

std::vector<RecordSeen> records_of(const DiGraph& g) {
  std::vector<RecordSeen> out;
  for (const auto& r : g.runtime_policy().decision_log().records())
    out.push_back({std::string(r.operation.view()), std::string(r.rationale.view()), r.action,
                   r.incompatibility_probability, evidence(r)});
  return out;
}

void expect_same_state(const DiGraph& got, const DiGraph& want, const std::string& what) {
  // A fatal failure leaves only this helper, not the test that called it. It stops here because
  // the checks below would mostly repeat a difference in shape.
  ASSERT_EQ(shape_of(got), shape_of(want)) << what;
  EXPECT_EQ(walk(got), walk(want)) << what;
  EXPECT_EQ(got.revision(), want.revision()) << what;
  EXPECT_EQ(records_of(got), records_of(want)) << what;
  // The posterior is compared exactly, so both paths must have fed the policy the same evidence,
  // not just have left equal records.
  EXPECT_EQ(got.runtime_policy().posterior(), want.runtime_policy().posterior()) << what;
}

// Every stored arc from its source by names, slots and dense positions, its reverse, and random
// pairs: `got` answers as `want` does, positions and maps included.
void expect_same_lookups(const DiGraph& got, const DiGraph& want, std::mt19937& rng, const std::string& what) {
  // An index into this list is also used as a dense position in both stores, so the two must have
  // the same node order. The callers check that first with expect_same_state.
  const Names names = node_names(want);
  const std::uint64_t n = names.size();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> probes;
  for (std::size_t p = 0; p < want.edge_count(); ++p) {
    const auto [u, v] = want.edge_names_at(p);
    const auto a = std::find(names.begin(), names.end(), u) - names.begin();
    const auto b = std::find(names.begin(), names.end(), v) - names.begin();
    // Both directions are asked. With the nodes x, y and the single arc y->x, the probes are (1,
    // 0), which must be found, and (0, 1), which must not be.
    probes.emplace_back(a, b);
    probes.emplace_back(b, a);
  }
  // The random pairs are mostly absent arcs in a sparse store. The test on n comes first, so an
  // empty store never reaches the modulo.
  for (std::uint64_t i = 0; n > 0 && i < 2 * n + 5; ++i) probes.emplace_back(rng() % n, rng() % n);
  for (const auto& [a, b] : probes) {
    const std::string& u = names[a];
    const std::string& v = names[b];
    ASSERT_EQ(got.has_edge(u, v), want.has_edge(u, v)) << what << " " << u << "->" << v;
    ASSERT_EQ(got.edge_position(u, v), want.edge_position(u, v)) << what << " " << u << "->" << v;
    ASSERT_EQ(got.edge_position_dense(a, b), want.edge_position_dense(a, b)) << what << " " << u << "->" << v;
    // An absent arc gives a null pointer. Both sides must agree on that before the maps are
    // dereferenced and compared.
    const AttrMap* gm = got.edge_attrs(u, v);
    const AttrMap* wm = want.edge_attrs(u, v);
    ASSERT_EQ(gm == nullptr, wm == nullptr) << what;
    if (gm != nullptr) {
      ASSERT_EQ(*gm, *wm) << what;
    }
  }
}

// The same edits on both, then the same state and lookups again.
void edit_both(DiGraph& got, DiGraph& want, std::mt19937& rng, const std::string& what) {
  // The names are copied before the edits and used for both stores, so both get exactly the same
  // calls even if one of them has gone wrong.
  const Names names = node_names(want);
  const std::uint64_t n = names.size();
  if (n == 0) return;
  const std::string a = names[rng() % n], b = names[rng() % n];
  for (DiGraph* g : {&got, &want}) {
    // The two ends may be the same node, and the arc may exist already. The edit is then a
    // self-loop or a change to a stored map.
    g->add_edge(a, b, attrs({{"e", CgseValue::from_int(5)}}));
    g->add_edge("fresh_node", a, {});
    if (g->edge_count() > 2) {
      const auto [u, v] = g->edge_names_at(g->edge_count() / 2);
      // The names are copied because the views belong to the store, and the removal changes that
      // store while its arguments are still in use.
      const std::string su(u), sv(v);
      g->remove_edge(su, sv);
    }
    // With the node go its arcs, one of which may be the arc just added, as the middle name can be
    // one of the ends drawn above.
    g->remove_node(names[n / 2]);
  }
  expect_same_state(got, want, what + " after edits");
  expect_same_lookups(got, want, rng, what + " after edits");
}

Names mixed_names(std::mt19937& rng, std::uint64_t n, bool decimal) {
  Names names;
  for (std::uint64_t i = 0; i < n; ++i) {
    // Here name i is the decimal text of its own position, the case in which a store without holes
    // can tell a slot from the name.
    if (decimal) {
      names.push_back(std::to_string(i));
      continue;
    }
    // For i = 3 this gives "3", "v3", "2991" or "v2991": some names are integers that do not match
    // their position, others are no integers at all.
    names.push_back((rng() % 3 == 0 ? "v" : "") + std::to_string(rng() % 5 == 0 ? i * 997 : i));
    // A name already taken gets its index as a suffix. If i = 1 became "997", a later plain 997
    // turns into "997_997", so the names stay distinct. The search leaves out the last name, which
    // is the new one itself.
    if (std::find(names.begin(), names.end() - 1, names.back()) != names.end() - 1) names.back() += "_" + std::to_string(i);
  }
  return names;
}

// Distinct ordered pairs, self-loops and both orientations of some pairs included.
IndexPairs distinct_arcs(std::mt19937& rng, std::uint64_t n, std::size_t m) {
  IndexPairs out;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  // m counts tries, not arcs. A repeated pair is dropped and a reverse may be added, so the list
  // can come out shorter or longer than m.
  for (std::size_t i = 0; n > 0 && i < m; ++i) {
    const std::uint64_t a = rng() % n;
    const std::uint64_t b = rng() % 4 == 0 ? a : rng() % n;
    if (!seen.insert({a, b}).second) continue;
    out.emplace_back(a, b);
    // The reverse goes through the same set, so a later draw of it is dropped as a repeat. A
    // self-loop has no separate reverse and is left out.
    if (rng() % 3 == 0 && a != b && seen.insert({b, a}).second) out.emplace_back(b, a);
  }
  return out;
}

// Each entry is a number of nodes and a number of tries for arcs. The last one has 1500 tries for
// only 1600 possible pairs, so its rows are crowded, while the 300 nodes stay sparse.
const std::vector<std::pair<std::uint64_t, std::size_t>> kSizes = {
    {1, 1}, {2, 3}, {9, 40}, {300, 2000}, {3000, qvx_classes::detail::kBandedIndexMinBatch + 7}, {40, 1500}};

TEST(DiGraphDeferredIndex, FreshBuildFindsEveryArcOnTheStoreAndItsCopy) {
  // The seed modulo six picks the size, so 24 seeds meet each size four times.
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    const auto [n, m] = kSizes[seed % kSizes.size()];
    const std::string what = "seed " + std::to_string(seed);
    const CompatibilityMode mode = seed % 2 ? CompatibilityMode::strict : CompatibilityMode::hardened;
    std::mt19937 rng(seed);
    const Names names = mixed_names(rng, n, seed % 3 == 0);
    std::vector<Edge> edges;
    for (const auto& [a, b] : distinct_arcs(rng, n, m)) {
      AttrMap e;
      if (rng() % 4 == 0) e.insert("w", CgseValue::from_int(static_cast<std::int64_t>(a * 3 + b)));
      edges.emplace_back(a, b, std::move(e));
    }
    DiGraph single(mode);
    for (const auto& name : names) single.add_node(name, {});
    // The maps are copied because the edge list itself is moved into the fresh build below. The
    // reference therefore has to be filled first.
    for (const auto& [a, b, e] : edges) single.add_edge(names[a], names[b], AttrMap(e));
    DiGraph fresh(mode);
    fresh.add_fresh_nodes_and_edges(Names(names), std::vector<AttrMap>(n), std::move(edges));
    // This has to be asked before any lookup, as the first lookup makes the index. The list has at
    // least one arc, so there is something left to index.
    EXPECT_FALSE(fresh.edge_store().fully_indexed()) << what;
    expect_same_state(fresh, single, what);
    // The copy is made while the index is still missing, so it has to find its arcs by itself and
    // cannot lean on an index finished by the original.
    DiGraph copy = fresh.clone();
    expect_same_lookups(fresh, single, rng, what);
    expect_same_lookups(copy, single, rng, what + " copy");
    EXPECT_TRUE(fresh.edge_store().fully_indexed()) << what;
    // The copy gets a reference of its own, so that `single` stays unedited for the fresh store.
    // The copy is edited first, and an edit that reached the original would show in the last
    // check.
    DiGraph again = single.clone();
    edit_both(copy, again, rng, what + " copy");
    edit_both(fresh, single, rng, what);
  }
  // A repeated arc breaks the caller's promise: the deferred index pass refuses it.
  DiGraph g(CompatibilityMode::strict);
  std::vector<Edge> repeat;
  repeat.emplace_back(0, 1, AttrMap());
  repeat.emplace_back(0, 1, AttrMap());
  // The build itself takes the repeat without complaint. The refusal comes only with the lookup
  // below, which has to index both arcs.
  g.add_fresh_nodes_and_edges(Names{"a", "b"}, std::vector<AttrMap>(2), std::move(repeat));
  EXPECT_ANY_THROW(g.edge_position_slots(0, 1));
}

// The stores the directed producers fill: decimal names (their own slots) or others, some nodes
// removed first (holes), arcs already present that the batch does not repeat.
DiGraph start_store(std::mt19937& rng, std::uint64_t n, bool decimal, bool holes, IndexPairs& before) {
  DiGraph g(CompatibilityMode::strict);
  // Three more names are made when three nodes are to go, so at least n nodes are left and every
  // dense index below n is valid. With n = 2 there are five names, of which 0, 1 and 4 are
  // removed.
  const Names names = mixed_names(rng, n + (holes ? 3 : 0), decimal);
  g.extend_nodes_unrecorded(Names(names));
  if (holes)
    for (std::uint64_t k : {std::uint64_t{0}, n / 2, n + 2}) g.remove_node(names[k]);
  if (!before.empty()) g.extend_index_edges_unrecorded(before);
  return g;
}

TEST(DiGraphDeferredIndex, DistinctArcsMatchTheIndexBatches) {
  // Every other run of six seeds (one per size) holds the arcs back for their hints whatever the
  // table's size; restored however the test ends.
  struct Restore {
    // The value is read when the guard is built, before the loop first changes it. The destructor
    // also runs when a fatal check returns from the test early.
    std::size_t from = qvx_classes::detail::staged_fill_min_bytes;
    ~Restore() { qvx_classes::detail::staged_fill_min_bytes = from; }
  } const restore;
  for (std::uint32_t seed = 1; seed <= 48; ++seed) {
    // Seeds 1 to 5 keep the usual threshold, 6 to 11 set it to 0, 12 to 17 keep it again, and so
    // on. Each run from 6 on meets all six sizes.
    qvx_classes::detail::staged_fill_min_bytes = seed / 6 % 2 == 1 ? 0 : restore.from;
    const auto [n, m] = kSizes[seed % kSizes.size()];
    const bool recorded = seed % 2 == 0;
    const bool decimal = seed % 3 != 0;
    const bool holes = seed % 4 == 1;
    const std::string what = "seed " + std::to_string(seed);
    std::mt19937 rng(seed);
    IndexPairs arcs = distinct_arcs(rng, n, m);
    IndexPairs before;
    // Some arcs already in the store (without holes: with them a dense index moves).
    if (seed % 5 == 0 && !holes && arcs.size() > 4) {
      // The first quarter goes into the store beforehand and is taken out of the batch, since the
      // batch must not repeat a stored arc. Of 40 arcs, 10 are stored first and 30 are left.
      before.assign(arcs.begin(), arcs.begin() + static_cast<std::ptrdiff_t>(arcs.size() / 4));
      arcs.erase(arcs.begin(), arcs.begin() + static_cast<std::ptrdiff_t>(arcs.size() / 4));
    }
    // Two generators with the same seed give both stores the same names. One generator used twice
    // would give them different ones.
    std::mt19937 names_a(seed), names_b(seed);
    DiGraph want = start_store(names_a, n, decimal, holes, before);
    DiGraph got = start_store(names_b, n, decimal, holes, before);
    // The flag picks which of the two ordinary batches the distinct one has to equal. The
    // comparison below takes in revision and records, so the choice matters even though the arcs
    // are the same.
    if (recorded) {
      want.extend_index_edges_unrecorded(arcs);
    } else {
      std::vector<Edge> items;
      for (const auto& [a, b] : arcs) items.emplace_back(a, b, AttrMap());
      want.extend_index_attr_edges_unrecorded(std::move(items));
    }
    // The number of arcs is given ahead of the arcs themselves. The callback only reads the list,
    // so it gives the same arcs in the same order however often it is called.
    got.extend_distinct_index_edges(
        arcs.size(), [&](auto&& emit) {
          for (const auto& [a, b] : arcs) emit(a, b);
        },
        recorded);
    if (!arcs.empty()) {
      EXPECT_FALSE(got.edge_store().fully_indexed()) << what;
    }
    expect_same_state(got, want, what);
    DiGraph copy = got.clone();
    expect_same_lookups(got, want, rng, what);
    expect_same_lookups(copy, want, rng, what + " copy");
    // As in the fresh build, the copy is edited against its own clone, so that the reference for
    // the original is still unedited when its turn comes.
    DiGraph again = want.clone();
    edit_both(copy, again, rng, what + " copy");
    edit_both(got, want, rng, what);
  }
}

TEST(DiGraphDeferredIndex, DistinctArcsRefuseWhatTheBatchRefuses) {
  DiGraph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::uint64_t{3});
  // Both are noted before the refused batches, to show that a batch which throws halfway leaves no
  // trace.
  const std::uint64_t revision = g.revision();
  const std::size_t records = record_count(g);
  // An index past the nodes or a wrong count: nothing changes.
  EXPECT_ANY_THROW(g.extend_distinct_index_edges(2, [](auto&& emit) { emit(0, 1); emit(1, 3); }, true));
  // The batch announces three arcs and gives two. Each of them is valid, so only the count can be
  // the reason for the refusal.
  EXPECT_ANY_THROW(g.extend_distinct_index_edges(3, [](auto&& emit) { emit(0, 1); emit(1, 2); }, true));
  EXPECT_EQ(g.edge_count(), 0u);
  EXPECT_EQ(g.revision(), revision);
  EXPECT_EQ(record_count(g), records);
  // A repeated arc breaks the caller's promise: the index pass refuses it; (0, 1) and (1, 0) are two.
  g.extend_distinct_index_edges(2, [](auto&& emit) { emit(0, 1); emit(1, 0); }, false);
  // This lookup indexes the first two arcs, so the repeat added next meets an index that already
  // holds (0, 1).
  EXPECT_TRUE(g.has_edge("1", "0"));
  g.extend_distinct_index_edges(1, [](auto&& emit) { emit(0, 1); }, false);
  // The batch above did not throw. The repeat comes to light only when this lookup brings the
  // index up to date.
  EXPECT_ANY_THROW(g.edge_position_slots(0, 1));
}

TEST(DiGraphDeferredIndex, IntegerRunNodesMatchTheNameBatch) {
  struct Case {
    Names first;         // names in the store before
    std::uint64_t count; // the run
    bool holes;          // the first name removed beforehand
  };
  // The runs meet a store that is empty, that holds the start of the run, or that holds all of it,
  // so that a run of 2 or 3 after "0", "1", "2" adds nothing. Others have the numbers out of
  // order, a name that is no integer, "01", which is not the name of 1, or a removed "0" that
  // comes back at the end.
  const std::vector<Case> cases = {
      {{}, 0, false},          {{}, 1, false},          {{}, 1234, false},   {{"0", "1", "2"}, 10, false},
      {{"0", "1", "2"}, 2, false}, {{"0", "1", "2"}, 3, false}, {{"1", "0"}, 12, false}, {{"a"}, 7, false},
      {{"0", "01", "5"}, 9, false}, {{"0", "1", "2", "3"}, 8, true}, {{"x", "0"}, 4, true},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const std::string what = "case " + std::to_string(k);
    auto start = [&] {
      DiGraph g(CompatibilityMode::strict);
      for (const auto& name : c.first) g.add_node(name, {});
      // A case with holes needs at least one name in `first`, as the first is removed without a
      // check.
      if (c.holes) g.remove_node(c.first[0]);
      return g;
    };
    DiGraph want = start(), got = start();
    Names run;
    for (std::uint64_t i = 0; i < c.count; ++i) run.push_back(std::to_string(i));
    want.extend_nodes_unrecorded(std::move(run));
    got.extend_nodes_unrecorded(c.count);
    expect_same_state(got, want, what);
    // Equal nodes and rows do not show whether the table still treats names as their own slots, so
    // that answer is compared separately.
    EXPECT_EQ(got.node_table().all_identity(), want.node_table().all_identity()) << what;
    // "00", "01" and "-1" must not be read as the integers 0 and 1. "1233" and "1234" lie on the
    // two sides of the end of the longest run, where the first is the last name added and the
    // second is absent.
    for (const std::string probe : {"0", "1", "00", "01", "9", "10", "11", "1233", "1234", "-1", "a", "x", "5"})
      ASSERT_EQ(got.node_table().slot_of(probe), want.node_table().slot_of(probe)) << what << " " << probe;
    // Depending on the case these names are present or not, so the edits both reuse nodes of the
    // run and add nodes after it, and the removal then leaves a hole where "1" was present.
    for (DiGraph* g : {&got, &want}) {
      g->add_edge("3", "new", {});
      g->add_node("2", {});
      g->remove_node("1");
    }
    expect_same_state(got, want, what + " after edits");
  }
}

TEST(DiGraphDeferredIndex, StoreOfAnUndirectedOneFindsEveryArc) {
  using Order = DiGraph::ArcOrder;
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    const auto [n, m] = kSizes[seed % kSizes.size()];
    const std::string what = "seed " + std::to_string(seed);
    std::mt19937 rng(seed);
    // Two more names than n are made, so names[1] exists even for the smallest size and nodes are
    // left after it is removed.
    const Names names = mixed_names(rng, n + 2, seed % 3 == 0);
    Graph g(CompatibilityMode::strict);
    for (const auto& name : names) g.add_node(name, {});
    // The list may hold both directions of a pair. In an undirected store the second one names the
    // edge that is there already and adds its map to it.
    for (const auto& [a, b] : distinct_arcs(rng, n + 2, m))
      g.add_edge(names[a], names[b], rng() % 3 == 0 ? attrs({{"w", CgseValue::from_int(static_cast<std::int64_t>(a))}}) : AttrMap());
    if (seed % 4 == 1) g.remove_node(names[1]);
    const Order order = seed % 2 ? Order::EdgeMajor : Order::RowMajor;
    // The same list drives both sides: it is handed whole to the builder and walked one arc at a
    // time for the reference, so the two must agree on arc order as well.
    const auto arcs = DiGraph::undirected_arcs(g, order);
    DiGraph got = DiGraph::from_undirected(g, arcs, {}, {}, RuntimePolicy(g.mode()), DiGraph::ArcRecords::EachItem);
    DiGraph want(CompatibilityMode::strict);
    // The reference gets only live nodes, in node order, and so has no holes even when the
    // undirected store has one. The maps are copied, as the source is still needed.
    for (auto name : g.nodes()) want.add_node(name, AttrMap(*g.node_attrs(name)));
    for (const auto& a : arcs) {
      // Tail and head are slots of the undirected store, not dense positions. With a removed node
      // the two differ, so the names have to be looked up by slot.
      const auto u = *g.node_table().name_in_slot(a.tail), v = *g.node_table().name_in_slot(a.head);
      // a.edge is the position of the undirected edge in its own store, from which the map is
      // copied, so arcs made from one edge start with equal maps.
      want.add_edge(u, v, AttrMap(g.edge_store().at_position(a.edge).second));
    }
    if (!arcs.empty()) {
      EXPECT_FALSE(got.edge_store().fully_indexed()) << what;
    }
    expect_same_state(got, want, what);
    DiGraph copy = got.clone();
    expect_same_lookups(got, want, rng, what);
    expect_same_lookups(copy, want, rng, what + " copy");
    edit_both(got, want, rng, what);
  }
}

// The undirected batch with maps for distinct pairs, repeats folded in by the caller, against the
// merging batch fed the repeats: edges (stored orientation and walk), rows, maps, revision, records,
// and lookups from both ends on the store and a copy made before the first lookup.
TEST(DiGraphDeferredIndex, UndirectedDistinctMapsMatchTheMergingBatch) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    const auto [n, m] = kSizes[seed % kSizes.size()];
    const std::string what = "seed " + std::to_string(seed);
    std::mt19937 rng(seed);
    const Names names = mixed_names(rng, n, seed % 3 == 0);
    // `raw` keeps every arc with its own map, repeats included. `folded` holds each unordered pair
    // once, with the maps of its repeats merged in.
    std::vector<Edge> raw, folded;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> index;
    bool merged = false;
    for (const auto& [a, b] : distinct_arcs(rng, n, m)) {
      AttrMap e;
      // Two keys and three values are few enough that repeats of a pair can add a key, change a
      // value or bring nothing new.
      if (rng() % 3 == 0) e.insert(rng() % 2 ? "w" : "c", CgseValue::from_int(static_cast<std::int64_t>(rng() % 3)));
      raw.emplace_back(a, b, AttrMap(e));
      // The key orders the ends, so both directions meet. After (4, 2), the arc (2, 4) finds the
      // same key and is merged into the first entry, which keeps its direction 4, 2.
      const std::pair<std::uint64_t, std::uint64_t> key{std::min(a, b), std::max(a, b)};
      auto it = index.find(key);
      if (it == index.end()) {
        index.emplace(key, folded.size());
        folded.emplace_back(a, b, std::move(e));
      } else if (qvx_classes::detail::merge_into(std::get<2>(folded[it->second]), std::move(e))) {
        // Once set, the flag stays set. It goes to the batch as an argument because the folded
        // list no longer shows that a pair came more than once.
        merged = true;
      }
    }
    auto start = [&] {
      Graph g(CompatibilityMode::strict);
      g.extend_nodes_unrecorded(Names(names));
      return g;
    };
    Graph want = start(), got = start();
    want.extend_index_attr_edges_unrecorded(std::move(raw));
    got.extend_distinct_index_attr_edges_unrecorded(std::move(folded), merged);
    if (got.edge_count() != 0) {
      EXPECT_FALSE(got.edge_store().fully_indexed()) << what;
    }
    // This fails at once if the batch kept an edge in another direction or order than the merging
    // one, before rows and records are looked at.
    ASSERT_EQ(graph_store_test::store_order(got), graph_store_test::store_order(want)) << what;
    ASSERT_EQ(graph_store_test::canonical(got), graph_store_test::canonical(want)) << what;
    for (const auto& name : names) ASSERT_EQ(graph_store_test::row(got, name), graph_store_test::row(want, name)) << what;
    EXPECT_EQ(got.revision(), want.revision()) << what;
    ASSERT_EQ(graph_store_test::record_count(got), graph_store_test::record_count(want)) << what;
    // Small or plain batches may leave no record, and there is then no last one to read.
    if (graph_store_test::record_count(want) != 0) {
      EXPECT_EQ(evidence(graph_store_test::last_record(got)), evidence(graph_store_test::last_record(want))) << what;
    }
    const Graph copy = got.clone();
    // The cast gives both pointers one type, without which the list in the loop could not be
    // deduced from a Graph* and a const Graph*.
    for (const Graph* g : {static_cast<const Graph*>(&got), &copy})
      for (std::uint64_t i = 0; i < 4 * n + 8; ++i) {
        const std::string& u = names[rng() % n];
        const std::string& v = names[rng() % n];
        const AttrMap* gm = g->edge_attrs(u, v);
        const AttrMap* wm = want.edge_attrs(u, v);
        ASSERT_EQ(gm == nullptr, wm == nullptr) << what << " " << u << " " << v;
        if (gm != nullptr) {
          ASSERT_EQ(*gm, *wm) << what;
        }
        // The ends are swapped against the lookup of the map above, so both directions of each
        // random pair are asked.
        ASSERT_EQ(g->edge_position(v, u), want.edge_position(v, u)) << what;
      }
    // Random pairs can miss edges, so every stored edge is now asked once from its second end. It
    // must give exactly the position it has in the merging batch's store.
    for (std::size_t p = 0; p < want.edge_count(); ++p) {
      const auto [u, v] = want.edge_names_at(p);
      ASSERT_EQ(got.edge_position(v, u), std::optional<std::size_t>(p)) << what;
    }
  }
}

}  // namespace
