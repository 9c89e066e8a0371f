// The keyed stores' replay by index against the single adds by name it stands in for, item by item:
// node order and slots, rows with their key orders, the edge store's pairs in position order, the
// stored maps, the revision, every record and the posterior; then the kept-edge walk against the
// walk by names. Cases: parallel edges, self-loops, keys past the static labels, attributes, a
// refused edge, a policy that refuses self-loops, and a source with holes. Last, the replay of a
// MultiGraph both ways with rows taken from the source's against the arc-by-arc replay, and its
// build from the source's rows and store alone against the adds of every arc, and the keyed rows
// built whole from a Graph's or a DiGraph's rows against the placements in walk order.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "classes/detail/grouped_row_adds.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/digraph_store.hpp"
#include "classes/fail_closed.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx::runtime::RuntimePolicy;
using qvx_classes::MultiDiGraph;
using qvx_classes::MultiGraph;
using qvx_classes::detail::ReplayedKeyedEdge;

AttrMap with(std::initializer_list<std::pair<const char*, std::int64_t>> kv) {
  AttrMap m;
  for (auto& [k, v] : kv) m.insert(k, CgseValue::from_int(v));
  return m;
}

struct Case {
  const char* label;
  std::vector<std::string> names;
  std::vector<AttrMap> node_maps;
  std::vector<ReplayedKeyedEdge> edges;
  bool refuse_self_loops = false;
};

AttrMap refused_map() { return with({{"__qvx_incompatible_x", 1}}); }

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"nothing", {}, {}, {}});
  out.push_back({"nodes only", {"a", "b", "7"}, {with({{"x", 1}}), {}, with({{"x", 2}, {"y", 3}})}, {}});
  std::vector<ReplayedKeyedEdge> parallel;
  for (std::uint64_t k = 0; k < 40; ++k) parallel.push_back({0, 1, k * 3, k % 5 == 0 ? with({{"w", 1}}) : AttrMap()});
  parallel.push_back({1, 1, 0, {}});
  parallel.push_back({1, 1, 2, with({{"loop", 1}})});
  parallel.push_back({2, 0, 0, {}});
  parallel.push_back({0, 2, 1, {}});
  parallel.push_back({2, 2, 50, {}});
  parallel.push_back({3, 2, 0, {}});
  out.push_back({"parallel edges, self-loops, large keys",
                 {"0", "1", "2", "x"},
                 {{}, with({{"a", 1}}), {}, {}},
                 std::move(parallel)});
  std::vector<ReplayedKeyedEdge> repeats;
  repeats.push_back({0, 1, 4, with({{"w", 1}})});
  repeats.push_back({1, 0, 4, with({{"w", 2}})});  // the same key again: merged, no new edge
  repeats.push_back({0, 1, 4, with({{"w", 2}})});  // merged without a change
  repeats.push_back({1, 0, 5, {}});
  out.push_back({"a key given twice", {"p", "q"}, {{}, {}}, std::move(repeats)});
  std::vector<ReplayedKeyedEdge> refused;
  refused.push_back({0, 1, 0, {}});
  refused.push_back({1, 2, 0, refused_map()});
  refused.push_back({2, 0, 0, {}});
  out.push_back({"an edge refused", {"a", "b", "c"}, {{}, {}, {}}, std::move(refused)});
  std::vector<ReplayedKeyedEdge> loops;
  loops.push_back({0, 1, 0, {}});
  loops.push_back({0, 1, 1, {}});
  loops.push_back({1, 1, 0, {}});
  loops.push_back({1, 0, 2, {}});
  out.push_back({"a policy that refuses self-loops", {"a", "b"}, {{}, {}}, std::move(loops), true});
  return out;
}

RuntimePolicy policy_of(const Case& c) {
  RuntimePolicy p(CompatibilityMode::strict);
  if (!c.refuse_self_loops) return p;
  // 0.08 * 1 <= 0.1 admits an edge between two nodes; 0.22 refuses a self-loop.
  return RuntimePolicy(CompatibilityMode::strict, {}, qvx::runtime::EvidenceLedger(), {},
                       qvx::runtime::LossMatrix{1.0, 0.1, 1.0});
}

using Evidence = std::vector<std::tuple<std::string, std::string, double>>;
using Record = std::tuple<std::string, int, int, double, std::string, Evidence>;

std::vector<Record> records(const RuntimePolicy& p) {
  std::vector<Record> out;
  for (const auto& r : p.decision_log().records()) {
    Evidence ev;
    for (const auto& t : r.evidence)
      ev.emplace_back(std::string(t.signal.view()), std::string(t.observed_value.view()), t.log_likelihood_ratio);
    out.emplace_back(std::string(r.operation.view()), static_cast<int>(r.mode), static_cast<int>(r.action),
                     r.incompatibility_probability, std::string(r.rationale.view()), std::move(ev));
  }
  return out;
}

void expect_same_policy(const RuntimePolicy& got, const RuntimePolicy& want) {
  EXPECT_EQ(records(got), records(want));
  EXPECT_EQ(got.decision_log().retired_records(), want.decision_log().retired_records());
  EXPECT_EQ(got.decision_log().retained_capacity(), want.decision_log().retained_capacity());
  EXPECT_EQ(got.posterior(), want.posterior());
}

using KeyedMaps = std::vector<std::pair<std::uint64_t, AttrMap>>;
using Pairs = std::vector<std::tuple<std::uint64_t, std::uint64_t, KeyedMaps>>;

template <class Store>
Pairs store_pairs(const Store& g) {
  Pairs out;
  for (const auto& [pair, cell] : g.edge_store()) {
    KeyedMaps maps;
    cell.for_each([&](std::uint64_t k, const AttrMap& m) { maps.emplace_back(k, m); });
    out.emplace_back(pair.first, pair.second, std::move(maps));
  }
  return out;
}

template <class Row>
std::vector<std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>> rows_of(const std::vector<Row>& rows) {
  std::vector<std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>> out;
  for (const Row& r : rows) {
    auto& row = out.emplace_back();
    for (const auto& [t, keys] : r) row.emplace_back(t, keys.keys());
  }
  return out;
}

// Which rows hold an index: a row built whole must get one where the adds would have made one.
template <class Row>
std::vector<bool> indexed_rows_of(const std::vector<Row>& rows) {
  std::vector<bool> out;
  for (const Row& r : rows) out.push_back(r.has_index());
  return out;
}

void expect_same(const MultiGraph& got, const MultiGraph& want) {
  EXPECT_EQ(got.nodes_ordered(), want.nodes_ordered());
  for (std::string_view n : want.nodes_ordered()) EXPECT_EQ(got.nodes().slot_of(n), want.nodes().slot_of(n)) << n;
  EXPECT_EQ(got.node_attr_maps(), want.node_attr_maps());
  EXPECT_EQ(rows_of(got.adjacency()), rows_of(want.adjacency()));
  EXPECT_EQ(store_pairs(got), store_pairs(want));
  EXPECT_EQ(got.edge_count(), want.edge_count());
  EXPECT_EQ(got.key_total(), want.key_total());
  EXPECT_EQ(got.revision(), want.revision());
  expect_same_policy(got.runtime_policy(), want.runtime_policy());
}

void expect_same(const MultiDiGraph& got, const MultiDiGraph& want) {
  EXPECT_EQ(got.nodes_ordered(), want.nodes_ordered());
  for (std::string_view n : want.nodes_ordered())
    EXPECT_EQ(got.node_table().slot_of(n), want.node_table().slot_of(n)) << n;
  EXPECT_EQ(got.node_attr_maps(), want.node_attr_maps());
  EXPECT_EQ(rows_of(got.succ_rows()), rows_of(want.succ_rows()));
  EXPECT_EQ(rows_of(got.pred_rows()), rows_of(want.pred_rows()));
  EXPECT_EQ(store_pairs(got), store_pairs(want));
  EXPECT_EQ(got.edge_count(), want.edge_count());
  EXPECT_EQ(got.revision(), want.revision());
  expect_same_policy(got.runtime_policy(), want.runtime_policy());
}

// The general path: add_node, then add_edge by names, stopping at the first refusal. Returns the
// refusal's text, empty for none.
std::string add_by_name(MultiGraph& g, const Case& c) {
  for (std::size_t i = 0; i < c.names.size(); ++i) g.add_node(c.names[i], c.node_maps[i]);
  for (const auto& e : c.edges) {
    auto r = g.add_edge(c.names[e.u], c.names[e.v], e.key, e.attrs);
    if (const auto* refused = std::get_if<qvx_classes::Refusal>(&r)) return refused->display();
  }
  return {};
}

std::string add_by_name(MultiDiGraph& g, const Case& c) {
  for (std::size_t i = 0; i < c.names.size(); ++i) g.add_node(c.names[i], c.node_maps[i]);
  try {
    for (const auto& e : c.edges) g.add_edge(c.names[e.u], c.names[e.v], e.key, e.attrs);
  } catch (const qvx_classes::FailClosed& f) {
    return f.what();
  }
  return {};
}

std::string replay(MultiGraph& g, const Case& c) {
  std::vector<std::string_view> names(c.names.begin(), c.names.end());
  auto maps = c.node_maps;
  auto edges = c.edges;
  auto refused = g.replay_inserts(names, std::move(maps), std::move(edges));
  return refused ? refused->display() : std::string();
}

std::string replay(MultiDiGraph& g, const Case& c) {
  std::vector<std::string_view> names(c.names.begin(), c.names.end());
  auto maps = c.node_maps;
  auto edges = c.edges;
  try {
    g.replay_inserts(names, std::move(maps), std::move(edges));
  } catch (const qvx_classes::FailClosed& f) {
    return f.what();
  }
  return {};
}

template <class Store>
class KeyedReplay : public ::testing::Test {};
using Stores = ::testing::Types<MultiGraph, MultiDiGraph>;
TYPED_TEST_SUITE(KeyedReplay, Stores);

TYPED_TEST(KeyedReplay, MatchesTheAddsByName) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    auto want = TypeParam::with_policy(policy_of(c));
    auto got = TypeParam::with_policy(policy_of(c));
    const std::string want_refusal = add_by_name(want, c);
    EXPECT_EQ(want_refusal.empty(), std::string_view(c.label).find("refuse") == std::string_view::npos);
    EXPECT_EQ(replay(got, c), want_refusal);
    expect_same(got, want);
    // Later single adds find the same keys and rows.
    if (!c.names.empty()) {
      for (auto* g : {&got, &want}) {
        const std::string u(c.names.front()), v(c.names.back());
        g->add_edge(u, v, std::nullopt, {});
        g->remove_edge(u, v, std::nullopt);
        g->add_edge(v, u, std::nullopt, with({{"late", 1}}));
      }
      expect_same(got, want);
    }
  }
}

TYPED_TEST(KeyedReplay, RefusesAStoreThatIsNotEmpty) {
  auto g = TypeParam::with_policy(RuntimePolicy(CompatibilityMode::strict));
  g.add_node("a", {});
  std::vector<std::string_view> names{"b"};
  EXPECT_THROW(g.replay_inserts(names, std::vector<AttrMap>(1), {}), qvx::Error);
  auto h = TypeParam::with_policy(RuntimePolicy(CompatibilityMode::strict));
  std::vector<std::string_view> twice{"a", "a"};
  EXPECT_THROW(h.replay_inserts(twice, std::vector<AttrMap>(2), {}), qvx::Error);
}

// Seeded replays whose pairs come back in any order (each key of a pair right after the one before,
// or after other pairs of the same endpoints), with parallel edges of different weights, repeated
// keys, self-loops and keys past the static labels: the same store as the adds by name, and the
// pairs the replay put in without the edge index are found afterwards, on the store and on a clone
// made before any lookup, absent pairs stay absent, and later edits agree.
TYPED_TEST(KeyedReplay, SeededReplaysMatchTheAddsByNameAndFindEveryPair) {
  std::mt19937_64 rng(20261217);
  int deferred = 0;  // rounds whose store was left to index its pairs on the first lookup
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Case c{"seeded", {}, {}, {}};
    const std::size_t n = 1 + rng() % 12;
    for (std::size_t i = 0; i < n; ++i) {
      c.names.push_back(rng() % 3 == 0 ? "n" + std::to_string(i) : std::to_string(i));
      c.node_maps.push_back(rng() % 4 == 0 ? with({{"c", static_cast<std::int64_t>(rng() % 3)}}) : AttrMap());
    }
    const std::size_t m = rng() % (4 * n + 2);
    for (std::size_t j = 0; j < m; ++j) {
      std::uint64_t u = rng() % n, v = rng() % n;
      if (!c.edges.empty() && rng() % 3 == 0) {  // the pair of an earlier edge (either way round)
        const auto& back = c.edges[rng() % c.edges.size()];
        u = back.u;
        v = back.v;
        if (rng() % 2 == 0) std::swap(u, v);
      }
      const std::uint64_t key = rng() % 5 == 0 ? 300 + rng() % 3 : rng() % 4;
      // The first of a pair's parallel edges is the heaviest.
      c.edges.push_back({u, v, key, with({{"w", static_cast<std::int64_t>(j == 0 ? 99 : rng() % 10)}})});
    }
    auto want = TypeParam::with_policy(RuntimePolicy(CompatibilityMode::strict));
    auto got = TypeParam::with_policy(RuntimePolicy(CompatibilityMode::strict));
    ASSERT_EQ(add_by_name(want, c), "");
    ASSERT_EQ(replay(got, c), "");
    deferred += !got.edge_store().fully_indexed();
    auto early = got.clone();
    expect_same(got, want);
    for (auto* g : {&got, &early}) {
      for (const std::string& a : c.names)
        for (const std::string& b : c.names) {
          EXPECT_EQ(g->has_edge(a, b), want.has_edge(a, b)) << a << " " << b;
          EXPECT_EQ(g->edge_keys_or_empty(a, b), want.edge_keys_or_empty(a, b)) << a << " " << b;
          for (std::uint64_t k : {0, 1, 2, 3, 300, 301, 302, 7}) {
            const AttrMap* x = g->edge_attrs(a, b, k);
            const AttrMap* y = want.edge_attrs(a, b, k);
            ASSERT_EQ(x == nullptr, y == nullptr) << a << " " << b << " " << k;
            if (x) {
              EXPECT_EQ(*x, *y);
            }
          }
        }
      EXPECT_FALSE(g->has_edge(c.names.front(), "absent"));
    }
    // Edits after the first lookup land where the adds by name land them (the clone: its own policy).
    const std::string u = c.names[rng() % n], v = c.names[rng() % n], w = c.names[rng() % n];
    for (auto* g : {&got, &want, &early}) {
      g->add_edge(u, v, std::nullopt, with({{"late", 1}}));
      g->remove_edge(v, u, std::nullopt);
      g->add_edge(w, u, 5, {});
    }
    EXPECT_EQ(store_pairs(early), store_pairs(want));
    expect_same(got, want);
  }
  EXPECT_GT(deferred, 150);
}

// replay_edges with keys that count each pair's edges (as a keyless add_edge chooses them), told so
// or not, against add_edge by names in turn: every pair new (the bucketed rows), repeats at the end
// of their rows, repeats behind other pairs, reversed pairs, self-loops with several keys, a hub
// whose row passes the indexed length, a single repeat at the very end, now and then an edge the
// gate refuses or a cached picture on the store.
std::string replay_edges_of(MultiGraph& g, std::vector<ReplayedKeyedEdge> edges, bool counted) {
  auto refused = g.replay_edges(std::move(edges), counted);
  return refused ? refused->display() : std::string();
}

std::string replay_edges_of(MultiDiGraph& g, std::vector<ReplayedKeyedEdge> edges, bool counted) {
  try {
    g.replay_edges(std::move(edges), counted);
  } catch (const qvx_classes::FailClosed& f) {
    return f.what();
  }
  return {};
}

TYPED_TEST(KeyedReplay, SeededCountedKeysMatchTheAddsByNameTold) {
  constexpr bool kDirected = std::is_same_v<TypeParam, MultiDiGraph>;
  std::mt19937_64 rng(20261219);
  int layouts[5] = {}, refusals = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = 1 + rng() % 40;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back(rng() % 3 == 0 ? "n" + std::to_string(i) : std::to_string(i));
    const int layout = static_cast<int>(rng() % 5);
    ++layouts[layout];
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    const std::size_t m = rng() % (5 * n + 3);
    if (layout == 0 || layout == 4) {  // every pair new; then (4) the first again at the very end
      for (std::uint64_t a = 0; a < n; ++a)
        for (std::uint64_t b = kDirected ? 0 : a; b < n; ++b) pairs.emplace_back(a, b);
      std::shuffle(pairs.begin(), pairs.end(), rng);
      pairs.resize(std::min(pairs.size(), m));
      if (!kDirected)
        for (auto& p : pairs)
          if (rng() % 2) std::swap(p.first, p.second);
      if (layout == 4 && !pairs.empty()) pairs.push_back(pairs.front());
    } else {
      for (std::size_t j = 0; j < m; ++j) {
        std::uint64_t u = rng() % n, v = layout == 3 ? 0 : rng() % n;  // 3: a hub
        if (rng() % 8 == 0) v = u;
        const std::size_t times = layout == 1 ? 1 + rng() % 3 : 1;  // 1: runs of one pair
        for (std::size_t t = 0; t < times; ++t) pairs.emplace_back(u, v);
        if (layout == 2 && !pairs.empty() && rng() % 2 == 0) {  // 2: a pair of some edges back
          auto back = pairs[rng() % pairs.size()];
          if (rng() % 2) std::swap(back.first, back.second);
          pairs.push_back(back);
        }
      }
    }
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> taken;
    std::vector<ReplayedKeyedEdge> edges;
    for (const auto& [u, v] : pairs) {
      const auto code = kDirected ? std::pair(u, v) : std::pair(std::min(u, v), std::max(u, v));
      const std::uint64_t key = taken[code]++;
      edges.push_back({u, v, key, with({{"w", static_cast<std::int64_t>(rng() % 50)}})});
    }
    if (!edges.empty() && rng() % 10 == 0) {
      edges[rng() % edges.size()].attrs = refused_map();
      ++refusals;
    }
    const bool with_cache = rng() % 8 == 0;
    auto want = TypeParam::with_policy(RuntimePolicy(CompatibilityMode::strict));
    auto told = TypeParam::with_policy(RuntimePolicy(CompatibilityMode::strict));
    auto untold = TypeParam::with_policy(RuntimePolicy(CompatibilityMode::strict));
    const std::vector<std::string_view> views(names.begin(), names.end());
    for (auto* g : {&want, &told, &untold}) {
      g->extend_nodes_with_attrs_unrecorded(views);
      if constexpr (!kDirected)
        if (with_cache) g->int_adj_rows();
    }
    std::string want_refusal;
    try {
      for (const auto& e : edges) {
        if constexpr (kDirected) {
          want.add_edge(names[e.u], names[e.v], e.key, e.attrs);
        } else {
          auto r = want.add_edge(names[e.u], names[e.v], e.key, e.attrs);
          if (const auto* refused = std::get_if<qvx_classes::Refusal>(&r)) {
            want_refusal = refused->display();
            break;
          }
        }
      }
    } catch (const qvx_classes::FailClosed& f) {
      want_refusal = f.what();
    }
    EXPECT_EQ(replay_edges_of(told, edges, true), want_refusal);
    EXPECT_EQ(replay_edges_of(untold, edges, false), want_refusal);
    expect_same(told, want);
    expect_same(untold, want);
    // Pairs put in without the index are found afterwards; later edits land alike.
    for (const auto& e : edges) {
      EXPECT_EQ(told.edge_keys_or_empty(names[e.u], names[e.v]), want.edge_keys_or_empty(names[e.u], names[e.v]));
      EXPECT_EQ(told.edge_keys_or_empty(names[e.v], names[e.u]), want.edge_keys_or_empty(names[e.v], names[e.u]));
    }
    const std::string& u = names[rng() % n];
    const std::string& v = names[rng() % n];
    for (auto* g : {&want, &told}) {
      g->add_edge(u, v, std::nullopt, with({{"late", 1}}));
      g->remove_edge(v, u, std::nullopt);
    }
    expect_same(told, want);
  }
  for (int k : layouts) EXPECT_GT(k, 30);
  EXPECT_GT(refusals, 10);
}

// A source with holes and reused slots: the kept-edge walk gives edges_ordered_within's edges in its
// order, each endpoint by its place among the kept nodes in node order and by its slot.
TYPED_TEST(KeyedReplay, KeptEdgesFollowTheWalkByNames) {
  auto g = TypeParam::with_policy(RuntimePolicy(CompatibilityMode::strict));
  for (int i = 0; i < 30; ++i) g.add_edge(std::to_string(i), std::to_string((i * 7) % 30), std::nullopt, {});
  for (int i = 0; i < 30; i += 4) g.add_edge(std::to_string(i), std::to_string(i), std::nullopt, {});
  for (int i = 0; i < 10; ++i) g.add_edge(std::to_string((i * 3) % 30), std::to_string(i), std::nullopt, {});
  g.remove_node("5");
  g.remove_node("12");
  g.add_edge("new", "3", std::nullopt, {});
  g.add_edge("9", "new", std::nullopt, {});
  const std::vector<std::string_view> order = g.nodes_ordered();
  for (int stride : {1, 2, 3}) {
    SCOPED_TRACE(stride);
    std::vector<bool> keep(order.size(), false);
    std::vector<std::string_view> kept;
    for (std::size_t i = 0; i < order.size(); i += stride) {
      keep[i] = true;
      kept.push_back(order[i]);
    }
    const auto by_name = g.edges_ordered_within(keep);
    const auto by_index = g.kept_keyed_edges(keep);
    ASSERT_EQ(by_index.size(), by_name.size());
    for (std::size_t i = 0; i < by_name.size(); ++i) {
      const auto& e = by_index[i];
      ASSERT_LT(e.u, kept.size());
      ASSERT_LT(e.v, kept.size());
      std::string_view u = kept[e.u], v = kept[e.v];
      if constexpr (std::is_same_v<TypeParam, MultiGraph>) {
        if (u > v) std::swap(u, v);  // the walk by names puts the lesser name first
        EXPECT_EQ(g.nodes().slot_of(kept[e.u]), e.su);
        EXPECT_EQ(g.nodes().slot_of(kept[e.v]), e.sv);
      } else {
        EXPECT_EQ(g.node_table().slot_of(u), e.su);
        EXPECT_EQ(g.node_table().slot_of(v), e.sv);
      }
      EXPECT_EQ(std::tuple(u, v, e.key, e.attrs), std::tuple(by_name[i].u, by_name[i].v, by_name[i].key, by_name[i].attrs));
    }
  }
}

// The edge half on a store that holds the nodes (added as one batch): each edge as add_edge_found by
// slot in turn, stopping at the first refusal.
TEST(KeyedReplayEdges, MatchesAddEdgeFoundAfterTheNodeBatch) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    auto want = MultiGraph::with_policy(policy_of(c));
    auto got = MultiGraph::with_policy(policy_of(c));
    for (auto* g : {&want, &got}) {
      std::vector<std::pair<std::string, AttrMap>> nodes;
      for (std::size_t i = 0; i < c.names.size(); ++i) nodes.emplace_back(c.names[i], c.node_maps[i]);
      if (!nodes.empty()) g->extend_nodes_with_attrs_unrecorded(std::move(nodes));
    }
    std::string want_refusal;
    for (const auto& e : c.edges) {
      auto r = want.add_edge_found(c.names[e.u], e.u, c.names[e.v], e.v, e.key, e.attrs);
      if (const auto* refused = std::get_if<qvx_classes::Refusal>(&r)) {
        want_refusal = refused->display();
        break;
      }
    }
    auto edges = c.edges;
    auto refused = got.replay_edges(std::move(edges));
    EXPECT_EQ(refused ? refused->display() : std::string(), want_refusal);
    expect_same(got, want);
  }
}

TEST(KeyedReplayEdges, RefusesAStoreWithEdgesOrHoles) {
  auto g = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  g.add_edge("a", "b", std::nullopt, {});
  EXPECT_THROW(g.replay_edges({}), qvx::Error);
  auto h = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  for (const char* n : {"a", "b", "c"}) h.add_node(n, {});
  h.remove_node("a");
  EXPECT_THROW(h.replay_edges({}), qvx::Error);
}

// Seeded edge tables where no pair comes twice (a Graph's edges, as an absorb hands them over): a hub
// whose row passes the indexed length, self-loops, keys past the static labels, now and then an edge
// the gate refuses, a pair given twice or a cached picture on the store. Each against add_edge_found
// in turn after the same node batch.
TEST(KeyedReplayEdges, SeededDistinctPairsMatchAddEdgeFound) {
  std::mt19937_64 rng(20261217);
  int cached = 0, repeated = 0, refusals = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = 1 + rng() % 70;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back(rng() % 2 ? std::to_string(i) : "v" + std::to_string(rng() % 500));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::shuffle(names.begin(), names.end(), rng);
    const std::size_t nodes = names.size();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (std::uint64_t a = 0; a < nodes; ++a)
      for (std::uint64_t b = a; b < nodes; ++b) pairs.emplace_back(a, b);
    std::shuffle(pairs.begin(), pairs.end(), rng);
    // The hub: node 0 joined to most others first, so its row is indexed early.
    std::stable_partition(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == 0 && rng() % 4 != 0; });
    pairs.resize(std::min<std::size_t>(pairs.size(), rng() % (4 * nodes + 40)));
    std::vector<ReplayedKeyedEdge> edges;
    for (const auto& [a, b] : pairs) {
      const bool swap = rng() % 2 == 0;
      const std::uint64_t key = rng() % 10 == 0 ? 300 + rng() % 5 : 0;
      AttrMap m = rng() % 3 == 0 ? AttrMap() : with({{"w", static_cast<std::int64_t>(rng() % 100)}});
      edges.push_back({swap ? b : a, swap ? a : b, key, std::move(m)});
    }
    if (!edges.empty() && rng() % 8 == 0) {
      edges[rng() % edges.size()].attrs = refused_map();
      ++refusals;
    }
    if (edges.size() > 1 && rng() % 10 == 0) {
      const auto& e = edges[rng() % edges.size()];
      edges.insert(edges.begin() + static_cast<std::ptrdiff_t>(rng() % edges.size()),
                   ReplayedKeyedEdge{e.v, e.u, e.key + 1, with({{"again", 1}})});
      ++repeated;
    }
    const bool with_cache = rng() % 10 == 0;
    cached += with_cache;
    auto want = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    auto got = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    std::vector<std::pair<std::string, AttrMap>> items;
    for (const auto& x : names) items.emplace_back(x, rng() % 5 == 0 ? with({{"c", 1}}) : AttrMap());
    for (auto* g : {&want, &got}) {
      g->extend_nodes_with_attrs_unrecorded(std::vector(items));
      if (with_cache) g->int_adj_rows();
    }
    std::string want_refusal;
    for (const auto& e : edges) {
      auto r = want.add_edge_found(names[e.u], e.u, names[e.v], e.v, e.key, e.attrs);
      if (const auto* refused = std::get_if<qvx_classes::Refusal>(&r)) {
        want_refusal = refused->display();
        break;
      }
    }
    auto given = edges;
    auto refused = got.replay_edges(std::move(given));
    EXPECT_EQ(refused ? refused->display() : std::string(), want_refusal);
    expect_same(got, want);
    // The pairs appended unindexed are found afterwards, and absent pairs are not.
    for (const auto& e : edges)
      EXPECT_EQ(got.has_edge_slots(e.u, e.v), want.has_edge_slots(e.u, e.v));
    EXPECT_EQ(*got.int_adj_rows(), *want.int_adj_rows());
  }
  EXPECT_GT(cached, 10);
  EXPECT_GT(repeated, 10);
  EXPECT_GT(refusals, 10);
}

// Arcs of distinct pairs (both ways of a pair, self-loops, user keys, a hub listed first) replayed
// onto the nodes against add_edge by names in turn, stopping at the first refusal; now and then a
// pair comes twice (two keys of one pair, apart) or a pair index stands at the replay's revision,
// and the replay then places edge by edge.
TEST(KeyedReplayEdges, SeededDistinctArcsMatchTheAddsByName) {
  std::mt19937_64 rng(20261220);
  int repeated = 0, indexed = 0, refusals = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = 1 + rng() % 60;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back(rng() % 2 ? std::to_string(i) : "v" + std::to_string(rng() % 500));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::shuffle(names.begin(), names.end(), rng);
    const std::size_t nodes = names.size();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (std::uint64_t a = 0; a < nodes; ++a)
      for (std::uint64_t b = 0; b < nodes; ++b) pairs.emplace_back(a, b);
    std::shuffle(pairs.begin(), pairs.end(), rng);
    std::stable_partition(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == 0 && rng() % 3 != 0; });
    pairs.resize(std::min<std::size_t>(pairs.size(), rng() % (5 * nodes + 40)));
    std::vector<ReplayedKeyedEdge> edges;
    for (const auto& [a, b] : pairs) {
      const std::uint64_t key = rng() % 8 == 0 ? 300 + rng() % 5 : 0;
      edges.push_back({a, b, key, rng() % 3 == 0 ? AttrMap() : with({{"w", static_cast<std::int64_t>(rng() % 100)}})});
    }
    if (!edges.empty() && rng() % 8 == 0) {
      edges[rng() % edges.size()].attrs = refused_map();
      ++refusals;
    }
    if (edges.size() > 1 && rng() % 8 == 0) {
      const auto e = edges[rng() % edges.size()];
      edges.insert(edges.begin() + static_cast<std::ptrdiff_t>(rng() % edges.size()),
                   ReplayedKeyedEdge{e.u, e.v, e.key + 1, with({{"again", 1}})});
      ++repeated;
    }
    const bool with_index = rng() % 8 == 0;
    indexed += with_index;
    auto want = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    auto got = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    for (auto* g : {&want, &got}) {
      for (const auto& x : names) g->add_node(x, x.size() % 3 == 0 ? with({{"c", 1}}) : AttrMap());
      // Enough misses publish a pair index at this revision, which the adds then patch.
      if (with_index)
        for (int i = 0; i < 80; ++i) g->has_edge_dense(0, 0);
    }
    if (with_index) ASSERT_TRUE(got.pair_index_current());
    std::string want_refusal;
    try {
      for (const auto& e : edges) want.add_edge(names[e.u], names[e.v], e.key, e.attrs);
    } catch (const qvx_classes::FailClosed& f) {
      want_refusal = f.what();
    }
    EXPECT_EQ(replay_edges_of(got, edges, false), want_refusal);
    expect_same(got, want);
    EXPECT_EQ(got.pair_index_current(), want.pair_index_current());  // patched as the adds patch it
    for (std::uint64_t a = 0; a < nodes; ++a)
      for (std::uint64_t b = 0; b < nodes; ++b) ASSERT_EQ(got.has_edge_dense(a, b), want.has_edge_dense(a, b));
  }
  EXPECT_GT(repeated, 10);
  EXPECT_GT(indexed, 10);
  EXPECT_GT(refusals, 10);
}

// A seeded MultiGraph: names out of name order, parallel edges of different weights (the first the
// heaviest), self-loops with several keys, hubs whose rows pass the indexed length, removals whose
// slots new nodes take again.
MultiGraph seeded_source(std::mt19937_64& rng) {
  auto g = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  const std::size_t n = 2 + rng() % 60;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) names.push_back(rng() % 2 ? "n" + std::to_string(rng() % 1000) : std::to_string(i));
  std::shuffle(names.begin(), names.end(), rng);
  for (const auto& x : names) g.add_node(x, rng() % 4 == 0 ? with({{"c", 1}}) : AttrMap());
  const std::size_t m = rng() % (5 * n + 1);
  for (std::size_t j = 0; j < m; ++j) {
    const std::string& u = names[rng() % n];
    const std::string& v = rng() % 8 == 0 ? u : names[(rng() % 2 == 0 ? 0 : rng()) % n];  // a hub: names[0]
    const std::size_t parallel = 1 + (rng() % 4 == 0 ? rng() % 3 : 0);
    for (std::size_t p = 0; p < parallel; ++p)
      g.add_edge(u, v, std::nullopt, with({{"w", static_cast<std::int64_t>(p == 0 ? 99 : rng() % 10)}}));
  }
  if (n > 4 && rng() % 3 == 0) {
    g.remove_node(names[1]);
    g.remove_node(names[3]);
    g.add_edge("fresh", names[0], std::nullopt, {});
    g.add_edge(names[2], "fresh", std::nullopt, with({{"w", 5}}));
  }
  return g;
}

// The kept-edge walk of seeded sources (holes, reused slots, parallel edges, self-loops, hubs) for
// every node kept, most of them, a few and none, against the walk by names: the walk reads the
// store in its own order when most pairs are walked and probes it otherwise, with the same result.
TEST(KeyedReplayKeptEdges, SeededSourcesFollowTheWalkByNames) {
  std::mt19937_64 rng(41);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const MultiGraph g = seeded_source(rng);
    const std::vector<std::string_view> order = g.nodes_ordered();
    for (int share : {100, 80, 10, 0}) {
      SCOPED_TRACE(share);
      std::vector<bool> keep(order.size());
      std::vector<std::string_view> kept;
      for (std::size_t i = 0; i < order.size(); ++i) {
        keep[i] = static_cast<int>(rng() % 100) < share;
        if (keep[i]) kept.push_back(order[i]);
      }
      const auto by_name = g.edges_ordered_within(keep);
      const auto by_index = g.kept_keyed_edges(keep);
      ASSERT_EQ(by_index.size(), by_name.size());
      for (std::size_t i = 0; i < by_name.size(); ++i) {
        const auto& e = by_index[i];
        ASSERT_LT(e.u, kept.size());
        ASSERT_LT(e.v, kept.size());
        EXPECT_EQ(g.nodes().slot_of(kept[e.u]), e.su);
        EXPECT_EQ(g.nodes().slot_of(kept[e.v]), e.sv);
        std::string_view u = kept[e.u], v = kept[e.v];
        if (u > v) std::swap(u, v);  // the walk by names puts the lesser name first
        EXPECT_EQ(std::tuple(u, v, e.key, e.attrs),
                  std::tuple(by_name[i].u, by_name[i].v, by_name[i].key, by_name[i].attrs));
      }
    }
  }
}

struct BothWays {
  std::vector<std::string_view> names;
  std::vector<AttrMap> node_maps;
  std::vector<qvx_classes::detail::KeptKeyedEdge> edges;
  std::vector<std::uint8_t> flipped;
  std::vector<std::pair<std::size_t, AttrMap>> replaced;
  std::vector<ReplayedKeyedEdge> arcs;  // what the arc-by-arc replay is given
};

// The replay's input for every node kept; `replace(i)` gives the map edge i takes instead of its
// stored one (as a live dict's converted map), or none.
template <class Replace>
BothWays both_ways(const MultiGraph& src, Replace&& replace) {
  BothWays w;
  w.names = src.nodes_ordered();
  for (std::string_view x : w.names) w.node_maps.push_back(*src.node_attrs(x));
  w.edges = src.kept_keyed_edges(std::vector<bool>(w.names.size(), true));
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < w.edges.size(); ++i) {
    const auto& e = w.edges[i];
    key = i > 0 && w.edges[i - 1].u == e.u && w.edges[i - 1].v == e.v ? key + 1 : 0;
    const bool flip = w.names[e.v] < w.names[e.u];
    w.flipped.push_back(flip);
    std::optional<AttrMap> own = replace(i);
    const AttrMap m = own ? *own : *e.attrs;
    if (own) w.replaced.emplace_back(i, std::move(*own));
    const std::uint64_t a = flip ? e.v : e.u, b = flip ? e.u : e.v;
    w.arcs.push_back({a, b, key, m});
    if (a != b) w.arcs.push_back({b, a, key, m});
  }
  return w;
}

BothWays both_ways(const MultiGraph& src) {
  return both_ways(src, [](std::size_t) { return std::optional<AttrMap>(); });
}

TEST(KeyedReplayBothWays, SeededSourcesMatchTheArcByArcReplay) {
  std::mt19937_64 rng(1217);
  int indexed_rows = 0;
  std::size_t replaced = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const MultiGraph src = seeded_source(rng);
    // Now and then some edges take maps of their own (emptied, or with other values).
    const unsigned share = rng() % 3 == 0 ? 1 + rng() % 4 : 0;
    BothWays w = both_ways(src, [&](std::size_t) {
      if (share == 0 || rng() % share != 0) return std::optional<AttrMap>();
      return std::optional<AttrMap>(rng() % 2 ? AttrMap() : with({{"live", static_cast<std::int64_t>(rng() % 9)}}));
    });
    replaced += w.replaced.size();
    auto want = MultiDiGraph::with_policy(src.runtime_policy().clone());
    auto got = MultiDiGraph::with_policy(src.runtime_policy().clone());
    want.replay_inserts(w.names, std::vector<AttrMap>(w.node_maps), std::vector<ReplayedKeyedEdge>(w.arcs));
    ASSERT_TRUE(got.replay_both_ways(w.names, std::move(w.node_maps), src, w.edges, w.flipped, std::move(w.replaced)));
    expect_same(got, want);
    for (const auto& row : got.succ_rows()) indexed_rows += row.has_index();
    // The pairs are found afterwards, and later edits land alike.
    for (std::string_view a : w.names)
      for (std::string_view b : w.names) EXPECT_EQ(got.edge_keys_or_empty(a, b), want.edge_keys_or_empty(a, b));
    if (w.names.size() < 2) continue;
    const std::string u(w.names.front()), v(w.names.back());
    for (auto* g : {&got, &want}) {
      g->add_edge(u, v, std::nullopt, with({{"late", 1}}));
      g->remove_edge(v, u, std::nullopt);
      g->remove_node(u);
    }
    expect_same(got, want);
  }
  EXPECT_GT(indexed_rows, 20);
  EXPECT_GT(replaced, 200);
}

// An arc the gate refuses (an incompatible name, or a self-loop under a policy that refuses them)
// leaves the store as it was, nothing of the input consumed: the caller replays arc by arc.
TEST(KeyedReplayBothWays, DeclinesWhatTheGateRefusesWithoutAChange) {
  const RuntimePolicy loops_refused(CompatibilityMode::strict, {}, qvx::runtime::EvidenceLedger(), {},
                                    qvx::runtime::LossMatrix{1.0, 0.1, 1.0});
  struct Refusal {
    const char* label;
    RuntimePolicy policy;
    bool loop;
    AttrMap attrs;
  };
  std::vector<Refusal> refusals;
  refusals.push_back({"an incompatible name", RuntimePolicy(CompatibilityMode::strict), false, refused_map()});
  refusals.push_back({"a self-loop under a policy refusing them", loops_refused, true, {}});
  for (auto& r : refusals) {
    SCOPED_TRACE(r.label);
    auto src = MultiGraph::with_policy(r.policy.clone());
    src.add_edge("a", "b", std::nullopt, with({{"w", 1}}));
    src.add_edge("b", "c", std::nullopt, {});
    // The store's own add would refuse it too: put in by index, as a mirror edit lands.
    if (r.loop) {
      auto plain = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
      plain.add_edge("a", "b", std::nullopt, with({{"w", 1}}));
      plain.add_edge("b", "c", std::nullopt, {});
      plain.add_edge("c", "c", std::nullopt, {});
      src = std::move(plain);
    } else {
      src.replace_edge_attrs("b", "c", 0, r.attrs);
      ASSERT_NE(src.edge_attrs("b", "c", 0)->get("__qvx_incompatible_x"), nullptr);
    }
    BothWays w = both_ways(src);
    const std::size_t maps = w.node_maps.size();
    auto got = MultiDiGraph::with_policy(r.policy.clone());
    EXPECT_FALSE(got.replay_both_ways(w.names, std::move(w.node_maps), src, w.edges, w.flipped, std::move(w.replaced)));
    EXPECT_EQ(got.node_count(), 0u);
    EXPECT_EQ(got.edge_count(), 0u);
    EXPECT_EQ(got.revision(), 0u);
    EXPECT_TRUE(got.runtime_policy().decision_log().records().empty());
    EXPECT_EQ(w.node_maps.size(), maps);
  }
}

// The map an edge takes decides, not its stored one: a refused name in a given map declines the
// replay (the given maps left as they were), a stored refused name that a given map replaces does
// not, wherever the edge sits in the walk.
TEST(KeyedReplayBothWays, GivenMapsDecideTheGate) {
  auto src = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  for (int i = 0; i < 12; ++i) src.add_edge(std::to_string(i), std::to_string((i * 5 + 1) % 12), std::nullopt, with({{"w", i}}));
  src.add_edge("3", "3", std::nullopt, {});
  const std::size_t edges = src.kept_keyed_edges(std::vector<bool>(src.node_count(), true)).size();
  for (std::size_t at = 0; at < edges; ++at) {
    SCOPED_TRACE(at);
    // A given map with a refused name: declined, nothing consumed.
    BothWays w = both_ways(src, [&](std::size_t i) {
      return i == at ? std::optional<AttrMap>(refused_map()) : i % 3 == 0 ? std::optional<AttrMap>(AttrMap()) : std::nullopt;
    });
    const auto given = w.replaced;
    auto got = MultiDiGraph::with_policy(src.runtime_policy().clone());
    EXPECT_FALSE(got.replay_both_ways(w.names, std::move(w.node_maps), src, w.edges, w.flipped, std::move(w.replaced)));
    EXPECT_EQ(got.revision(), 0u);
    EXPECT_EQ(w.replaced, given);
    // A stored refused name that a given map replaces: replayed, as arc by arc.
    MultiGraph marked = src.clone();
    const auto e = marked.kept_keyed_edges(std::vector<bool>(marked.node_count(), true))[at];
    ASSERT_TRUE(marked.replace_edge_attrs_slots(e.su, e.sv, e.key, refused_map()));
    for (bool replace : {true, false}) {
      SCOPED_TRACE(replace);
      BothWays v = both_ways(marked, [&](std::size_t i) {
        return replace && i == at ? std::optional<AttrMap>(with({{"live", 1}})) : std::nullopt;
      });
      auto want = MultiDiGraph::with_policy(marked.runtime_policy().clone());
      auto took = MultiDiGraph::with_policy(marked.runtime_policy().clone());
      EXPECT_EQ(took.replay_both_ways(v.names, std::vector<AttrMap>(v.node_maps), marked, v.edges, v.flipped,
                                      std::move(v.replaced)),
                replace);
      if (!replace) continue;
      want.replay_inserts(v.names, std::move(v.node_maps), std::vector<ReplayedKeyedEdge>(v.arcs));
      expect_same(took, want);
    }
  }
}

// A seeded MultiGraph whose keys are not always 0, 1, ...: seeded_source's shapes, then now and
// then edges under given keys (small, large, past the static labels), runs of parallel edges longer
// than those labels, and removals by key that leave gaps in a pair's keys.
MultiGraph seeded_keyed_source(std::mt19937_64& rng) {
  MultiGraph g = seeded_source(rng);
  const std::vector<std::string_view> views = g.nodes_ordered();
  const std::vector<std::string> names(views.begin(), views.end());
  const std::size_t n = names.size();
  if (rng() % 3 == 0) {
    const std::string& u = names[rng() % n];
    const std::string& v = rng() % 4 == 0 ? u : names[rng() % n];
    for (std::uint64_t k = 0; k < 30 + rng() % 15; ++k)
      g.add_edge(u, v, std::nullopt, with({{"w", static_cast<std::int64_t>(k == 0 ? 99 : rng() % 10)}}));
  }
  for (std::size_t j = rng() % 6; j > 0; --j) {
    const std::uint64_t given[] = {0, 1, 5, 40, std::uint64_t{1} << 40, (std::uint64_t{1} << 63) + 3};
    g.add_edge(names[rng() % n], names[rng() % n], given[rng() % 6], with({{"w", static_cast<std::int64_t>(j)}}));
  }
  if (rng() % 3 == 0) {
    const auto edges = g.edges_ordered();
    for (std::size_t j = 0; j < 3 && !edges.empty(); ++j) {
      const auto& e = edges[rng() % edges.size()];
      g.remove_edge(std::string(e.u), std::string(e.v), e.key);
    }
  }
  return g;
}

// What MultiGraph.to_directed writes, by definition: the nodes added in node order, then for each
// edge of edges_ordered() (the lesser name first) its arc and then the reverse arc (one arc for a
// self-loop), each added without a key, both with the edge's stored map.
MultiDiGraph directed_by_adds(const MultiGraph& src) {
  auto g = MultiDiGraph::with_policy(src.runtime_policy().clone());
  for (std::string_view x : src.nodes_ordered()) g.add_node(x, *src.node_attrs(x));
  for (const auto& e : src.edges_ordered()) {
    g.add_edge(e.u, e.v, std::nullopt, *e.attrs);
    if (e.u != e.v) g.add_edge(e.v, e.u, std::nullopt, *e.attrs);
  }
  return g;
}

using PairRow = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;

// The pairs of edges_ordered() in its order, as replay_multigraph_both_ways reports them, and
// whether every pair's keys are 0, 1, ... in order.
std::pair<std::vector<PairRow>, bool> pairs_by_names(const MultiGraph& src) {
  const std::vector<std::string_view> names = src.nodes_ordered();
  const auto place = [&](std::string_view x) {
    return static_cast<std::uint32_t>(std::find(names.begin(), names.end(), x) - names.begin());
  };
  std::vector<PairRow> out;
  bool kept = true;
  std::uint64_t next_key = 0;
  const auto edges = src.edges_ordered();
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto& e = edges[i];
    const bool run_goes_on = i > 0 && edges[i - 1].u == e.u && edges[i - 1].v == e.v;
    next_key = run_goes_on ? next_key : 0;
    kept = kept && e.key == next_key++;
    if (run_goes_on) {
      ++std::get<2>(out.back());
      continue;
    }
    const std::uint64_t su = *src.nodes().slot_of(e.u), sv = *src.nodes().slot_of(e.v);
    const auto at = src.edge_store().index_of({std::min(su, sv), std::max(su, sv)});
    out.emplace_back(place(e.u), place(e.v), 1, static_cast<std::uint32_t>(at.value()));
  }
  return {out, kept};
}

std::vector<PairRow> pair_rows(const std::vector<qvx_classes::detail::BothWaysPair>& pairs) {
  std::vector<PairRow> out;
  for (const auto& p : pairs) out.emplace_back(p.a, p.b, p.keys, p.source);
  return out;
}

// The copy both ways written from the source's rows and store against adding its nodes and arcs
// one by one: slots, rows both sides with their keys, the edge store's pairs and maps in position
// order, revision, every record and the posterior; the pairs reported in walk order; lookups and
// later edits afterwards.
TEST(KeyedReplayMultigraphBothWays, SeededSourcesMatchTheAddsOfEveryArc) {
  std::mt19937_64 rng(2029);
  int indexed_rows = 0, unkept = 0, past_labels = 0, holes = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const MultiGraph src = seeded_keyed_source(rng);
    holes += src.nodes().slot_count() != src.node_count();
    const MultiDiGraph want = directed_by_adds(src);
    auto got = MultiDiGraph::with_policy(src.runtime_policy().clone());
    const std::vector<std::string_view> names = src.nodes_ordered();
    std::vector<AttrMap> node_maps;
    for (std::string_view x : names) node_maps.push_back(*src.node_attrs(x));
    std::vector<qvx_classes::detail::BothWaysPair> pairs;
    bool keys_kept = false;
    ASSERT_TRUE(got.replay_multigraph_both_ways(names, std::move(node_maps), src, pairs, keys_kept));
    expect_same(got, want);
    const auto [by_names, kept] = pairs_by_names(src);
    EXPECT_EQ(pair_rows(pairs), by_names);
    EXPECT_EQ(keys_kept, kept);
    unkept += !kept;
    for (const auto& p : pairs) past_labels += p.keys > 33;
    for (const auto& row : got.succ_rows()) indexed_rows += row.has_index();
    // The pairs are found afterwards, and later edits land alike.
    MultiDiGraph edited = directed_by_adds(src);
    for (std::string_view a : names)
      for (std::string_view b : names) ASSERT_EQ(got.edge_keys_or_empty(a, b), want.edge_keys_or_empty(a, b));
    if (names.size() < 2) continue;
    const std::string u(names.front()), v(names.back());
    for (auto* g : {&got, &edited}) {
      g->add_edge(u, v, std::nullopt, with({{"late", 1}}));
      g->add_edge(v, v, 7, {});
      g->remove_edge(v, u, std::nullopt);
      g->remove_node(u);
    }
    expect_same(got, edited);
  }
  EXPECT_GT(indexed_rows, 20);
  EXPECT_GT(unkept, 30);
  EXPECT_GT(past_labels, 30);
  EXPECT_GT(holes, 30);
}

// Each pair's first arc leaves the end with the lesser name: names that agree in their first eight
// bytes, end there, hold a NUL or are prefixes of one another are told apart by their whole texts,
// also when removals and new nodes put slot order out of node order.
TEST(KeyedReplayMultigraphBothWays, OrientsByWholeNamesWhereTheirFirstBytesTie) {
  using namespace std::string_literals;
  const std::vector<std::vector<std::string>> name_sets = {
      {"vertex10", "vertex100", "vertex1000", "vertex10x", "vertex11", "vertex1", "vertex"},
      {""s, "a"s, "ab"s, "ab\0"s, "ab\0c"s, "aaaaaaaa"s, "aaaaaaaa\0"s, "aaaaaaaab"s, "aaaaaaa"s, "\0"s, "\0\0"s},
      {"\xc3\xa9x"s, "ex"s, "\xc3\xa9"s, "\xe6\x97\xa5\xe6\x9c\xac" "0"s, "\xe6\x97\xa5\xe6\x9c\xac"s, "zzzzzzzz\xff"s, "zzzzzzzz"s},
  };
  std::mt19937_64 rng(2031);
  int holes = 0;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> names = name_sets[round % name_sets.size()];
    std::shuffle(names.begin(), names.end(), rng);
    auto src = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    for (const auto& x : names) src.add_node(x, {});
    const std::size_t n = names.size();
    for (std::size_t j = 0; j < 3 * n; ++j) {
      const std::string& u = names[rng() % n];
      const std::string& v = rng() % 6 == 0 ? u : names[rng() % n];
      for (std::uint64_t k = 0, run = 1 + rng() % 3; k < run; ++k)
        src.add_edge(u, v, std::nullopt, with({{"w", static_cast<std::int64_t>(k == 0 ? 99 : rng() % 10)}}));
    }
    if (round % 2 == 1) {
      // A hole, then a new node in the freed slot, last in node order.
      src.remove_node(names[rng() % n]);
      src.add_edge("vertex1000"s + "\0"s, names[rng() % n], std::nullopt, with({{"w", 5}}));
    }
    holes += src.nodes().slot_count() != src.node_count() || round % 2 == 1;
    auto got = MultiDiGraph::with_policy(src.runtime_policy().clone());
    const std::vector<std::string_view> order = src.nodes_ordered();
    std::vector<AttrMap> node_maps;
    for (std::string_view x : order) node_maps.push_back(*src.node_attrs(x));
    std::vector<qvx_classes::detail::BothWaysPair> pairs;
    bool keys_kept = false;
    ASSERT_TRUE(got.replay_multigraph_both_ways(order, std::move(node_maps), src, pairs, keys_kept));
    expect_same(got, directed_by_adds(src));
    EXPECT_EQ(pair_rows(pairs), pairs_by_names(src).first);
  }
  EXPECT_GT(holes, 30);
}

// The gate asks every stored map and the observations of the arcs there are: a refusal declines
// the build with nothing changed and nothing consumed (the caller then replays arc by arc).
TEST(KeyedReplayMultigraphBothWays, DeclinesWhatTheGateRefusesWithoutAChange) {
  const RuntimePolicy loops_refused(CompatibilityMode::strict, {}, qvx::runtime::EvidenceLedger(), {},
                                    qvx::runtime::LossMatrix{1.0, 0.1, 1.0});
  struct Row {
    const char* label;
    RuntimePolicy policy;
    bool add_loop;
    int refused_at;  // the edge ("0"-"1", "1"-"2", "2"-"2") whose map names the refused prefix, or -1
    bool declined;
  };
  const std::vector<Row> table = {
      {"nothing refused", RuntimePolicy(CompatibilityMode::strict), true, -1, false},
      {"the first stored map refused", RuntimePolicy(CompatibilityMode::strict), false, 0, true},
      {"the last stored map refused", RuntimePolicy(CompatibilityMode::strict), true, 2, true},
      {"self-loops refused", loops_refused, true, -1, true},
      {"self-loops refused, none there", loops_refused, false, -1, false},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.label);
    auto src = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    for (const char* x : {"2", "0", "1"}) src.add_node(x, with({{"c", 1}}));
    src.add_edge("0", "1", std::nullopt, with({{"w", 1}}));
    src.add_edge("0", "1", std::nullopt, with({{"w", 2}}));
    src.add_edge("1", "2", std::nullopt, {});
    if (r.add_loop) src.add_edge("2", "2", std::nullopt, {});
    const char* ends[3][2] = {{"0", "1"}, {"1", "2"}, {"2", "2"}};
    if (r.refused_at >= 0) {
      ASSERT_TRUE(src.replace_edge_attrs(ends[r.refused_at][0], ends[r.refused_at][1], 0, refused_map()));
    }
    src.set_runtime_policy(r.policy.clone());
    const std::vector<std::string_view> names = src.nodes_ordered();
    std::vector<AttrMap> node_maps;
    for (std::string_view x : names) node_maps.push_back(*src.node_attrs(x));
    std::vector<qvx_classes::detail::BothWaysPair> pairs;
    bool keys_kept = false;
    auto got = MultiDiGraph::with_policy(r.policy.clone());
    EXPECT_EQ(got.replay_multigraph_both_ways(names, std::move(node_maps), src, pairs, keys_kept), !r.declined);
    if (!r.declined) {
      expect_same(got, directed_by_adds(src));
      continue;
    }
    EXPECT_EQ(got.node_count(), 0u);
    EXPECT_EQ(got.edge_count(), 0u);
    EXPECT_EQ(got.edge_store().size(), 0u);
    EXPECT_EQ(got.revision(), 0u);
    EXPECT_TRUE(got.runtime_policy().decision_log().records().empty());
    EXPECT_EQ(node_maps, std::vector<AttrMap>(names.size(), with({{"c", 1}})));
  }
}

}  // namespace

// Seeded tables of distinct pairs (a simple graph's edges, each under key 0, as the absorbs hand
// them over): self-loops, a hub whose row passes the indexed length, maps shared between edges, now
// and then a policy that refuses self-loops or every edge, or a cached picture on the store. The
// one-go placement against add_edge_found in turn after the same node batch; then the pairs it put
// in unindexed are found, on the store and on a clone made before any lookup, and edits agree.
TEST(KeyedSimplePairs, SeededPairsMatchAddEdgeFound) {
  std::mt19937_64 rng(1712);
  int cached = 0, refusing = 0, indexed_rows = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = 1 + rng() % 60;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back(rng() % 2 ? std::to_string(i) : "v" + std::to_string(i));
    std::shuffle(names.begin(), names.end(), rng);
    std::vector<qvx_classes::detail::SimplePair> pairs;
    for (std::uint32_t a = 0; a < n; ++a)
      for (std::uint32_t b = a; b < n; ++b)
        if (a != b || rng() % 4 == 0) pairs.push_back(rng() % 2 ? qvx_classes::detail::SimplePair{a, b}
                                                                 : qvx_classes::detail::SimplePair{b, a});
    std::shuffle(pairs.begin(), pairs.end(), rng);
    std::stable_partition(pairs.begin(), pairs.end(),
                          [&](const auto& p) { return (p.u == 0 || p.v == 0) && rng() % 4 != 0; });
    pairs.resize(std::min<std::size_t>(pairs.size(), rng() % (4 * n + 40)));
    std::vector<AttrMap> maps;
    for (std::size_t i = 0; i < pairs.size(); ++i)
      maps.push_back(i > 0 && rng() % 5 == 0 ? maps[rng() % i]
                                             : with({{"w", static_cast<std::int64_t>(i == 0 ? 99 : rng() % 10)}}));
    const int policy = rng() % 10;  // 0: self-loops refused, 1: every edge refused
    refusing += policy < 2 && !pairs.empty();
    const auto make = [&] {
      if (policy >= 2) return MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
      return MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict, {}, qvx::runtime::EvidenceLedger(), {},
                                                   qvx::runtime::LossMatrix{1.0, policy == 0 ? 0.1 : 0.05, 1.0}));
    };
    const bool with_cache = rng() % 10 == 0;
    cached += with_cache;
    auto want = make();
    auto got = make();
    std::vector<std::pair<std::string, AttrMap>> items;
    for (const auto& x : names) items.emplace_back(x, rng() % 5 == 0 ? with({{"c", 1}}) : AttrMap());
    for (auto* g : {&want, &got}) {
      g->extend_nodes_with_attrs_unrecorded(std::vector(items));
      if (with_cache) g->int_adj_rows();
    }
    std::string want_refusal;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const auto [u, v] = pairs[i];
      auto r = want.add_edge_found(names[u], u, names[v], v, 0, maps[i]);
      if (const auto* refused = std::get_if<qvx_classes::Refusal>(&r)) {
        want_refusal = refused->display();
        break;
      }
    }
    auto refused = got.place_simple_pairs(pairs, std::vector<AttrMap>(maps));
    EXPECT_EQ(refused ? refused->display() : std::string(), want_refusal);
    auto early = got.clone();
    expect_same(got, want);
    EXPECT_EQ(indexed_rows_of(got.adjacency()), indexed_rows_of(want.adjacency()));
    for (const auto& row : got.adjacency()) indexed_rows += row.has_index();
    for (auto* g : {&got, &early}) {
      for (std::uint64_t a = 0; a < n; ++a)
        for (std::uint64_t b = 0; b < n; ++b) {
          ASSERT_EQ(g->edge_keys_or_empty(names[a], names[b]), want.edge_keys_or_empty(names[a], names[b]));
          const AttrMap* x = g->edge_attrs(names[a], names[b], 0);
          const AttrMap* y = want.edge_attrs(names[a], names[b], 0);
          ASSERT_EQ(x == nullptr, y == nullptr);
          if (x) EXPECT_EQ(*x, *y);
        }
    }
    EXPECT_EQ(*got.int_adj_rows(), *want.int_adj_rows());
    const std::string u = names[rng() % n], v = names[rng() % n], gone = names[rng() % n];
    for (auto* g : {&got, &want}) {
      g->add_edge(u, v, std::nullopt, with({{"late", 1}}));
      g->remove_edge(v, u, 0);
      g->remove_node(gone);
    }
    expect_same(got, want);
  }
  EXPECT_GT(cached, 10);
  EXPECT_GT(refusing, 20);
  EXPECT_GT(indexed_rows, 20);
}

// The same tables as arcs (reciprocal arcs apart, self-loops, hubs on both sides, batches on both
// sides of the grouped size) into a MultiDiGraph: the one-go placement against the indexed batch of
// the same items under key 0, then lookups, a clone before any lookup and edits.
TEST(KeyedSimplePairs, SeededArcsMatchTheIndexedBatch) {
  std::mt19937_64 rng(2712);
  int grouped = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = 1 + rng() % 50;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back(rng() % 2 ? std::to_string(i) : "v" + std::to_string(i));
    std::shuffle(names.begin(), names.end(), rng);
    std::vector<qvx_classes::detail::SimplePair> arcs;
    for (std::uint32_t a = 0; a < n; ++a)
      for (std::uint32_t b = 0; b < n; ++b)
        if (a != b || rng() % 4 == 0) arcs.push_back({a, b});
    std::shuffle(arcs.begin(), arcs.end(), rng);
    std::stable_partition(arcs.begin(), arcs.end(),
                          [&](const auto& p) { return (p.u == 0 || p.v == 1) && rng() % 3 != 0; });
    arcs.resize(std::min<std::size_t>(arcs.size(), rng() % (10 * n + 40)));
    grouped += arcs.size() >= qvx_classes::detail::kGroupedRowsFrom;
    std::vector<AttrMap> maps;
    for (std::size_t i = 0; i < arcs.size(); ++i)
      maps.push_back(i > 0 && rng() % 5 == 0 ? maps[rng() % i]
                                             : with({{"w", static_cast<std::int64_t>(i == 0 ? 99 : rng() % 10)}}));
    auto want = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    auto got = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    std::vector<std::pair<std::string, AttrMap>> items;
    for (const auto& x : names) items.emplace_back(x, rng() % 5 == 0 ? with({{"c", 1}}) : AttrMap());
    for (auto* g : {&want, &got}) g->extend_nodes_with_attrs_unrecorded(std::vector(items));
    std::vector<MultiDiGraph::IndexKeyedEdgeItem> batch;
    for (std::size_t i = 0; i < arcs.size(); ++i) batch.push_back({arcs[i].u, arcs[i].v, 0, maps[i]});
    std::vector<std::uint64_t> keys;
    const std::uint64_t made =
        arcs.empty() ? 0 : want.extend_keyed_edges_by_index_unrecorded({}, std::move(batch), keys);
    EXPECT_EQ(got.place_simple_arcs(arcs, std::vector<AttrMap>(maps)), made);
    auto early = got.clone();
    expect_same(got, want);
    for (auto* g : {&got, &early})
      for (std::uint64_t a = 0; a < n; ++a)
        for (std::uint64_t b = 0; b < n; ++b) {
          ASSERT_EQ(g->edge_keys_or_empty(names[a], names[b]), want.edge_keys_or_empty(names[a], names[b]));
          const AttrMap* x = g->edge_attrs(names[a], names[b], 0);
          const AttrMap* y = want.edge_attrs(names[a], names[b], 0);
          ASSERT_EQ(x == nullptr, y == nullptr);
          if (x) EXPECT_EQ(*x, *y);
        }
    const std::string u = names[rng() % n], v = names[rng() % n];
    for (auto* g : {&got, &want}) {
      g->add_edge(u, v, std::nullopt, with({{"late", 1}}));
      g->remove_edge(v, u, 0);
      g->remove_node(names[n - 1]);
    }
    expect_same(got, want);
  }
  EXPECT_GT(grouped, 30);
}

TEST(KeyedSimplePairs, RefuseAStoreWithEdgesOrHoles) {
  const std::vector<qvx_classes::detail::SimplePair> one{{0, 1}};
  auto g = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  g.add_edge("a", "b", std::nullopt, {});
  EXPECT_THROW(g.place_simple_pairs(one, std::vector<AttrMap>(1)), qvx::Error);
  auto h = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  for (const char* x : {"a", "b", "c"}) h.add_node(x, {});
  h.remove_node("a");
  EXPECT_THROW(h.place_simple_arcs(one, std::vector<AttrMap>(1)), qvx::Error);
}

// A simple source with holes and rows out of slot order: nodes added, some removed, edges added in
// a shuffled order and some removed and added again, self-loops, (directed) reciprocal arcs, hubs.
template <class Simple>
Simple seeded_simple_source(std::mt19937_64& rng) {
  auto g = Simple::with_policy(RuntimePolicy(CompatibilityMode::strict));
  // A hub's rows pass the size from which a keyed row keeps an index.
  const bool hub = rng() % 4 == 0;
  const std::size_t n = hub ? 40 + rng() % 20 : 1 + rng() % 40;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) names.push_back(rng() % 2 ? std::to_string(i) : "v" + std::to_string(i));
  for (const auto& x : names) g.add_node(x, rng() % 6 == 0 ? with({{"c", 1}}) : AttrMap());
  std::vector<std::pair<std::size_t, std::size_t>> ends;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b)
      if (rng() % 100 < (a == b ? 10u : 25u) || (hub && (a == 0) != (b == 0))) ends.emplace_back(a, b);
  std::shuffle(ends.begin(), ends.end(), rng);
  for (const auto& [a, b] : ends) g.add_edge(names[a], names[b], with({{"w", static_cast<std::int64_t>(rng() % 7)}}));
  for (std::size_t i = 0; i < ends.size() / 8; ++i) {
    const auto& [a, b] = ends[rng() % ends.size()];
    g.remove_edge(names[a], names[b]);
    if (rng() % 2) g.add_edge(names[b], names[a], with({{"back", 1}}));
  }
  for (std::size_t i = 0; i < n / 5; ++i) g.remove_node(names[rng() % n]);
  return g;
}

// The source's edges as its rows list them (live slots in order, each row in row order; undirected:
// an edge from its lower slot), ends as dense indices, each with the map stored for it.
template <class Simple>
std::pair<std::vector<qvx_classes::detail::SimplePair>, std::vector<AttrMap>> row_walk(const Simple& g,
                                                                                      const std::vector<qvx_classes::Row>& rows,
                                                                                      bool undirected) {
  const auto& table = g.node_table();
  std::vector<std::uint32_t> dense(table.slot_count(), ~0u);
  for (std::uint32_t s = 0, next = 0; s < table.slot_count(); ++s)
    if (table.is_live(s)) dense[s] = next++;
  const std::vector<std::string_view> names = g.nodes();
  std::pair<std::vector<qvx_classes::detail::SimplePair>, std::vector<AttrMap>> out;
  for (std::uint32_t s = 0; s < table.slot_count(); ++s) {
    if (!table.is_live(s)) continue;
    for (const std::uint32_t t : rows[s]) {
      if (undirected && t < s) continue;
      out.first.push_back({dense[s], dense[t]});
      out.second.push_back(*g.edge_attrs(names[dense[s]], names[dense[t]]));
    }
  }
  return out;
}

// Rows built whole from a Graph's rows against the placement in pair order, under policies that
// refuse some pairs (the general placement then serves), with a cached picture, then edits.
TEST(KeyedRowsFromSimpleRows, GraphPairsMatchThePlacementInPairOrder) {
  std::mt19937_64 rng(3117);
  int holes = 0, indexed_rows = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const auto g = seeded_simple_source<qvx_classes::Graph>(rng);
    holes += g.node_table().live_count() != g.node_table().slot_count();
    auto [pairs, maps] = row_walk(g, g.adj_indices(), true);
    const int policy = rng() % 10;  // 0: self-loops refused, 1: every edge refused
    const auto make = [&] {
      if (policy >= 2) return MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
      return MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict, {}, qvx::runtime::EvidenceLedger(), {},
                                                   qvx::runtime::LossMatrix{1.0, policy == 0 ? 0.1 : 0.05, 1.0}));
    };
    const bool with_cache = rng() % 10 == 0;
    auto want = make();
    auto got = make();
    std::vector<std::pair<std::string, AttrMap>> items;
    for (std::string_view x : g.nodes()) items.emplace_back(std::string(x), *g.node_attrs(x));
    for (auto* h : {&want, &got}) {
      h->extend_nodes_with_attrs_unrecorded(std::vector(items));
      if (with_cache) h->int_adj_rows();
    }
    const auto want_refusal = want.place_simple_pairs(pairs, std::vector<AttrMap>(maps));
    const auto got_refusal = got.place_graph_pairs(g, pairs, std::vector<AttrMap>(maps));
    EXPECT_EQ(got_refusal ? got_refusal->display() : "", want_refusal ? want_refusal->display() : "");
    expect_same(got, want);
    for (const auto& row : got.adjacency()) indexed_rows += row.has_index();
    EXPECT_EQ(*got.int_adj_rows(), *want.int_adj_rows());
    if (items.empty()) continue;
    const std::string u = items[rng() % items.size()].first, v = items[rng() % items.size()].first;
    for (auto* h : {&got, &want}) {
      h->add_edge(u, v, std::nullopt, with({{"late", 1}}));
      h->remove_edge(v, u, 0);
      h->remove_node(items.back().first);
    }
    expect_same(got, want);
  }
  EXPECT_GT(holes, 100);
  EXPECT_GT(indexed_rows, 20);
}

// Rows built whole from a DiGraph's rows against the indexed batch of its arcs in walk order.
TEST(KeyedRowsFromSimpleRows, DigraphArcsMatchTheIndexedBatch) {
  std::mt19937_64 rng(3118);
  int holes = 0, reciprocal = 0, indexed_rows = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const auto g = seeded_simple_source<qvx_classes::DiGraph>(rng);
    holes += g.node_table().live_count() != g.node_table().slot_count();
    auto [arcs, maps] = row_walk(g, g.succ_rows().rows(), false);
    for (const auto& a : arcs) reciprocal += a.u < a.v && g.has_edge(g.nodes()[a.v], g.nodes()[a.u]);
    auto want = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    auto got = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    std::vector<std::pair<std::string, AttrMap>> items;
    for (std::string_view x : g.nodes()) items.emplace_back(std::string(x), *g.node_attrs(x));
    for (auto* h : {&want, &got}) h->extend_nodes_with_attrs_unrecorded(std::vector(items));
    std::vector<MultiDiGraph::IndexKeyedEdgeItem> batch;
    for (std::size_t i = 0; i < arcs.size(); ++i) batch.push_back({arcs[i].u, arcs[i].v, 0, maps[i]});
    std::vector<std::uint64_t> keys;
    const std::uint64_t made = arcs.empty() ? 0 : want.extend_keyed_edges_by_index_unrecorded({}, std::move(batch), keys);
    EXPECT_EQ(got.place_digraph_arcs(g, arcs, std::vector<AttrMap>(maps)), made);
    expect_same(got, want);
    EXPECT_EQ(indexed_rows_of(got.succ_rows()), indexed_rows_of(want.succ_rows()));
    EXPECT_EQ(indexed_rows_of(got.pred_rows()), indexed_rows_of(want.pred_rows()));
    for (const auto* rows : {&got.succ_rows(), &got.pred_rows()})
      for (const auto& row : *rows) indexed_rows += row.has_index();
    if (items.empty()) continue;
    const std::string u = items[rng() % items.size()].first, v = items[rng() % items.size()].first;
    for (auto* h : {&got, &want}) {
      h->add_edge(u, v, std::nullopt, with({{"late", 1}}));
      h->remove_edge(v, u, 0);
      h->remove_node(items.front().first);
    }
    expect_same(got, want);
  }
  EXPECT_GT(holes, 100);
  EXPECT_GT(reciprocal, 100);
  EXPECT_GT(indexed_rows, 20);
}

// Arcs that are not the source's walk are an internal fault, not a silently different store.
TEST(KeyedRowsFromSimpleRows, RefuseArcsThatAreNotTheSourcesWalk) {
  auto g = qvx_classes::DiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  for (const char* x : {"a", "b", "c"}) g.add_node(x, {});
  g.add_edge("a", "b", {});
  g.add_edge("c", "a", {});
  for (const std::vector<qvx_classes::detail::SimplePair>& arcs :
       {std::vector<qvx_classes::detail::SimplePair>{{2, 0}, {0, 1}}, {{0, 1}}, {{0, 1}, {2, 0}, {2, 1}}}) {
    auto h = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    for (const char* x : {"a", "b", "c"}) h.add_node(x, {});
    EXPECT_THROW(h.place_digraph_arcs(g, arcs, std::vector<AttrMap>(arcs.size())), qvx::Error);
  }
}

// The bare placements with the maps written afterwards in a shuffled order (as the absorbs write
// them, in the source's store order) against the general placements given the maps in walk order
// (the indexed batch, the placement in pair order); a bare placement that declines (a refused pair,
// a cached picture) leaves the store as it was.
TEST(KeyedRowsFromSimpleRows, BarePlacementsTakeTheirMapsInAnyOrder) {
  std::mt19937_64 rng(3119);
  int declined = 0, placed = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const bool directed = round % 2 == 1;
    const auto g = seeded_simple_source<qvx_classes::Graph>(rng);
    const auto dg = seeded_simple_source<qvx_classes::DiGraph>(rng);
    auto [pairs, maps] = directed ? row_walk(dg, dg.succ_rows().rows(), false) : row_walk(g, g.adj_indices(), true);
    std::vector<std::size_t> order(pairs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::pair<std::string, AttrMap>> items;
    if (directed) {
      for (std::string_view x : dg.nodes()) items.emplace_back(std::string(x), *dg.node_attrs(x));
      auto want = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
      auto got = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
      for (auto* h : {&want, &got}) h->extend_nodes_with_attrs_unrecorded(std::vector(items));
      std::vector<MultiDiGraph::IndexKeyedEdgeItem> batch;
      for (std::size_t i = 0; i < pairs.size(); ++i) batch.push_back({pairs[i].u, pairs[i].v, 0, maps[i]});
      std::vector<std::uint64_t> keys;
      const std::uint64_t made =
          pairs.empty() ? 0 : want.extend_keyed_edges_by_index_unrecorded({}, std::move(batch), keys);
      EXPECT_EQ(got.place_digraph_arcs_bare(dg, pairs), made);
      for (std::size_t i : order) got.placed_attrs_unchecked(i) = maps[i];
      expect_same(got, want);
      EXPECT_EQ(indexed_rows_of(got.succ_rows()), indexed_rows_of(want.succ_rows()));
      EXPECT_EQ(indexed_rows_of(got.pred_rows()), indexed_rows_of(want.pred_rows()));
      placed += !pairs.empty();
      continue;
    }
    for (std::string_view x : g.nodes()) items.emplace_back(std::string(x), *g.node_attrs(x));
    // Self-loops refused, or every pair refused, or a cached picture: the bare placement declines.
    const int policy = rng() % 6;
    const auto make = [&] {
      if (policy >= 2) return MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
      return MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict, {}, qvx::runtime::EvidenceLedger(), {},
                                                   qvx::runtime::LossMatrix{1.0, policy == 0 ? 0.1 : 0.05, 1.0}));
    };
    const bool with_cache = policy == 2;
    auto want = make();
    auto got = make();
    for (auto* h : {&want, &got}) {
      h->extend_nodes_with_attrs_unrecorded(std::vector(items));
      if (with_cache) h->int_adj_rows();
    }
    const bool would_refuse = std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return policy == 1 || (policy == 0 && p.u == p.v); });
    if (!got.place_graph_pairs_bare(g, pairs)) {
      EXPECT_TRUE(pairs.empty() || with_cache || would_refuse);
      expect_same(got, want);  // nothing changed
      ++declined;
      continue;
    }
    EXPECT_FALSE(with_cache || would_refuse);
    for (std::size_t i : order) got.placed_attrs_unchecked(i) = maps[i];
    EXPECT_FALSE(want.place_simple_pairs(pairs, std::vector<AttrMap>(maps)).has_value());
    expect_same(got, want);
    EXPECT_EQ(indexed_rows_of(got.adjacency()), indexed_rows_of(want.adjacency()));
    ++placed;
  }
  EXPECT_GT(declined, 20);
  EXPECT_GT(placed, 100);
}

// The MultiDiGraph placement that reads the arcs off the source's rows against the placement given
// the walk's arcs and the indexed batch: the same store, rows, indexes, revision and records, the
// predecessor rows still to be made on both, also when the first thing done to the result is a
// change.
TEST(KeyedRowsFromSimpleRows, DigraphRowsMatchThePlacementOfTheWalk) {
  std::mt19937_64 rng(3121);
  int pending = 0, changed_first = 0, holes = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const bool change_first = round % 2 == 1;
    const auto g = seeded_simple_source<qvx_classes::DiGraph>(rng);
    holes += g.node_table().live_count() != g.node_table().slot_count();
    auto [arcs, maps] = row_walk(g, g.succ_rows().rows(), false);
    std::vector<std::pair<std::string, AttrMap>> items;
    for (std::string_view x : g.nodes()) items.emplace_back(std::string(x), *g.node_attrs(x));
    auto want = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    auto walked = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    auto got = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    for (auto* h : {&want, &walked, &got}) h->extend_nodes_with_attrs_unrecorded(std::vector(items));
    std::vector<MultiDiGraph::IndexKeyedEdgeItem> batch;
    for (std::size_t i = 0; i < arcs.size(); ++i) batch.push_back({arcs[i].u, arcs[i].v, 0, AttrMap()});
    std::vector<std::uint64_t> keys;
    const std::uint64_t made = arcs.empty() ? 0 : want.extend_keyed_edges_by_index_unrecorded({}, std::move(batch), keys);
    EXPECT_EQ(got.place_digraph_rows_bare(g), made);
    EXPECT_EQ(walked.place_digraph_arcs_bare(g, arcs), made);
    EXPECT_EQ(got.pred_rows_pending(), !arcs.empty());
    EXPECT_EQ(walked.pred_rows_pending(), !arcs.empty());
    pending += got.pred_rows_pending();
    if (change_first && !items.empty()) {
      const std::string u = items[rng() % items.size()].first, v = items[rng() % items.size()].first;
      for (auto* h : {&got, &walked, &want}) {
        h->remove_edge(u, v, 0);
        h->add_edge(v, u, std::nullopt, with({{"late", 1}}));
      }
      ++changed_first;
    }
    expect_same(got, want);
    expect_same(walked, want);
    EXPECT_EQ(indexed_rows_of(got.succ_rows()), indexed_rows_of(want.succ_rows()));
    EXPECT_EQ(indexed_rows_of(got.pred_rows()), indexed_rows_of(want.pred_rows()));
  }
  EXPECT_GT(pending, 100);
  EXPECT_GT(changed_first, 100);
  EXPECT_GT(holes, 50);
}

// A simple source whose names are "0", "1", ... in their own slots, some removed (their slots holes,
// the names after them out of their own slots once the table is renumbered).
template <class Simple>
Simple seeded_decimal_source(std::mt19937_64& rng) {
  auto g = Simple::with_policy(RuntimePolicy(CompatibilityMode::strict));
  const std::size_t n = 1 + rng() % 40;
  for (std::size_t i = 0; i < n; ++i) g.add_node(std::to_string(i), {});
  for (std::size_t k = 0; k < 3 * n; ++k)
    g.add_edge(std::to_string(rng() % n), std::to_string(rng() % n), with({{"w", static_cast<std::int64_t>(k)}}));
  for (std::size_t i = 0; i < n / 6; ++i) g.remove_node(std::to_string(rng() % n));
  return g;
}

// A store whose nodes came as one name run from a source's names, against the node batch of the
// same names: the same node tables (slots, identity prefix, indexed names), maps, revision and
// records; then the source's edges placed in both (the bare placement in the one, the placement in
// walk order in the other) and edits by name, old and new names, on both.
TEST(KeyedRowsFromSimpleRows, NodeRunsMatchTheNodeBatch) {
  std::mt19937_64 rng(3120);
  int holes = 0, decimal_prefix = 0, indexed_names = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const bool directed = round % 2 == 1;
    const bool decimal = round % 3 == 0;
    const auto g = decimal ? seeded_decimal_source<qvx_classes::Graph>(rng) : seeded_simple_source<qvx_classes::Graph>(rng);
    const auto dg =
        decimal ? seeded_decimal_source<qvx_classes::DiGraph>(rng) : seeded_simple_source<qvx_classes::DiGraph>(rng);
    const std::vector<std::string_view> names = directed ? dg.nodes() : g.nodes();
    holes += directed ? dg.node_table().has_holes() : g.node_table().has_holes();
    std::vector<std::pair<std::string, AttrMap>> items;
    std::vector<AttrMap> maps;
    for (std::string_view x : names) {
      items.emplace_back(std::string(x), directed ? *dg.node_attrs(x) : *g.node_attrs(x));
      maps.push_back(items.back().second);
    }
    const auto name_at = [&](std::size_t i) { return names[i]; };
    const std::string fresh = "new", old = items.empty() ? "0" : items[rng() % items.size()].first;
    if (directed) {
      auto [arcs, arc_maps] = row_walk(dg, dg.succ_rows().rows(), false);
      auto want = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
      auto got = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
      want.extend_nodes_with_attrs_unrecorded(std::vector(items));
      got.adopt_node_run(*qvx_classes::NodeTable::from_name_run(names.size(), name_at, true), std::vector(maps));
      EXPECT_EQ(got.node_table().identity_prefix(), want.node_table().identity_prefix());
      EXPECT_EQ(got.node_table().indexed_count(), want.node_table().indexed_count());
      EXPECT_EQ(got.node_table().slot_count(), want.node_table().slot_count());
      decimal_prefix += got.node_table().identity_prefix() > 1;
      indexed_names += got.node_table().indexed_count() > 0;
      expect_same(got, want);
      std::vector<MultiDiGraph::IndexKeyedEdgeItem> batch;
      for (std::size_t i = 0; i < arcs.size(); ++i) batch.push_back({arcs[i].u, arcs[i].v, 0, arc_maps[i]});
      std::vector<std::uint64_t> keys;
      const std::uint64_t made = arcs.empty() ? 0 : want.extend_keyed_edges_by_index_unrecorded({}, std::move(batch), keys);
      EXPECT_EQ(got.place_digraph_arcs_bare(dg, arcs), made);
      for (std::size_t i = 0; i < arcs.size(); ++i) got.placed_attrs_unchecked(i) = arc_maps[i];
      expect_same(got, want);
      for (auto* h : {&got, &want}) {
        h->add_node(old, with({{"again", 1}}));
        h->add_edge(fresh, old, std::nullopt, with({{"late", 1}}));
        h->remove_node(old);
        h->add_node(old, {});
      }
      expect_same(got, want);
      continue;
    }
    auto [pairs, pair_maps] = row_walk(g, g.adj_indices(), true);
    auto want = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    auto got = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
    want.extend_nodes_with_attrs_unrecorded(std::vector(items));
    got.adopt_node_run(qvx_classes::MultiNodeTable::from_name_run(names.size(), name_at), std::vector(maps));
    EXPECT_EQ(got.nodes().identity_slots(), want.nodes().identity_slots());
    EXPECT_EQ(got.nodes().indexed_count(), want.nodes().indexed_count());
    EXPECT_EQ(got.nodes().order(), want.nodes().order());
    decimal_prefix += got.nodes().identity_slots() > 1;
    indexed_names += got.nodes().indexed_count() > 0;
    expect_same(got, want);
    if (!pairs.empty()) {
      EXPECT_TRUE(got.place_graph_pairs_bare(g, pairs));
      for (std::size_t i = 0; i < pairs.size(); ++i) got.placed_attrs_unchecked(i) = pair_maps[i];
      EXPECT_FALSE(want.place_simple_pairs(pairs, std::vector<AttrMap>(pair_maps)).has_value());
    }
    expect_same(got, want);
    for (auto* h : {&got, &want}) {
      h->add_node(old, with({{"again", 1}}));
      h->add_edge(fresh, old, std::nullopt, with({{"late", 1}}));
      h->remove_node(old);
      h->add_node(old, {});  // into the freed slot
    }
    expect_same(got, want);
    EXPECT_EQ(got.nodes().order(), want.nodes().order());
  }
  EXPECT_GT(holes, 100);
  EXPECT_GT(decimal_prefix, 50);
  EXPECT_GT(indexed_names, 100);
}

// A name run of no names, or a store that already holds nodes, is refused as a broken invariant.
TEST(KeyedRowsFromSimpleRows, NodeRunsGoIntoStoresWithoutNodes) {
  const std::vector<std::string_view> names{"a", "0"};
  const auto name_at = [&](std::size_t i) { return names[i]; };
  auto d = MultiDiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  d.adopt_node_run(*qvx_classes::NodeTable::from_name_run(0, name_at, true), {});
  EXPECT_EQ(d.revision(), 0u);
  d.add_node("x", {});
  EXPECT_THROW(d.adopt_node_run(*qvx_classes::NodeTable::from_name_run(2, name_at, true), std::vector<AttrMap>(2)),
               qvx::Error);
  auto m = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  EXPECT_THROW(m.adopt_node_run(qvx_classes::MultiNodeTable::from_name_run(2, name_at), std::vector<AttrMap>(1)),
               qvx::Error);
  m.adopt_node_run(qvx_classes::MultiNodeTable::from_name_run(2, name_at), std::vector<AttrMap>(2));
  EXPECT_EQ(m.nodes_ordered(), (std::vector<std::string_view>{"a", "0"}));
  EXPECT_EQ(m.nodes().slot_of("0"), std::optional<std::uint64_t>(1));
  EXPECT_EQ(m.nodes().identity_slots(), 0u);
}
