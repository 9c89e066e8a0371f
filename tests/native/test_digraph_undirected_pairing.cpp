// undirected_pairing against its definition on a seeded table of DiGraphs (names of every kind,
// holes, self-loops, reciprocal arcs, reordered and removed arcs, hubs with long rows): the walk's
// pairs and second arcs as found arc by arc through the edge store, and the rows, entries and
// capacities, as linking the pairs one by one leaves them; then the undirected store built with
// those rows against the one that links them itself (shape, orientation, revision, records, and
// the policy's refusals); the same for the pairing that places no arc and the build from the pairs
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/digraph_undirected_pairing.hpp"
#include "classes/fail_closed.hpp"
#include "classes/graph_store.hpp"
#include "graph_store_test_util.hpp"

namespace {

using graph_store_test::Names;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx::runtime::RuntimePolicy;
using qvx_classes::DiGraph;
using qvx_classes::Graph;
using qvx_classes::UndirectedPairing;
using Edges = std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>;

std::string name_of(std::uint64_t i, int kind) {
  if (kind == 0) return std::to_string(i);
  if (kind == 1) return "n" + std::to_string(i);
  return "(" + std::to_string(i % 3) + ", 't" + std::to_string(i) + "')";
}

DiGraph random_digraph(std::mt19937& rng) {
  DiGraph g(CompatibilityMode::strict);
  const int kind = static_cast<int>(rng() % 3);
  const std::uint64_t n = std::vector<std::uint64_t>{1, 3, 8, 20, 70}[rng() % 5];
  std::vector<std::uint64_t> order(n);
  for (std::uint64_t i = 0; i < n; ++i) order[i] = i;
  // Half the graphs keep integer names in their own slots (ordered inline by their decimal texts).
  if (kind != 0 || rng() % 2 == 0) std::shuffle(order.begin(), order.end(), rng);
  for (std::uint64_t i : order) g.add_node(name_of(i, kind), {});
  const std::size_t m = rng() % (4 * n + 1);
  for (std::size_t k = 0; k < m; ++k) {
    std::uint64_t a = rng() % n, b = rng() % n;
    if (rng() % 10 == 0) b = a;
    AttrMap w;
    if (rng() % 2) w.insert("w", CgseValue::from_int(static_cast<std::int64_t>(k)));
    g.add_edge(name_of(a, kind), name_of(b, kind), std::move(w));
    if (rng() % 3 == 0) g.add_edge(name_of(b, kind), name_of(a, kind), {});
  }
  // A hub with more predecessors and successors than the short-run sort takes.
  if (n == 70 && rng() % 2) {
    const std::uint64_t hub = rng() % n;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (rng() % 4 != 0) g.add_edge(name_of(i, kind), name_of(hub, kind), {});
      if (rng() % 4 == 0) g.add_edge(name_of(hub, kind), name_of(i, kind), {});
    }
  }
  if (n > 2 && rng() % 3 == 0) g.remove_node(name_of(rng() % n, kind));
  if (n > 2 && rng() % 3 == 0) g.remove_edge(name_of(rng() % n, kind), name_of(rng() % n, kind));
  if (n > 2 && rng() % 4 == 0) {
    // Successor rows in an order of their own.
    auto names = g.nodes();
    const std::string owner(names[rng() % names.size()]);
    auto row = g.successors(owner);
    if (row && row->size() > 1) {
      std::vector<std::string> rev(row->rbegin(), row->rend());
      g.apply_row_orders({{owner, rev}}, 0);
    }
  }
  return g;
}

struct Definition {
  std::vector<qvx_classes::DensePair> pairs;
  decltype(UndirectedPairing::pair_at) pair_at;
  std::vector<std::pair<std::size_t, std::size_t>> repeats;
  std::vector<std::pair<std::size_t, bool>> loop_runs;
};

// Arc by arc along the walk: an arc u -> v is a second arc when v -> u exists and came first.
Definition define(const DiGraph& g) {
  Definition d;
  d.pair_at.assign(g.edge_store().size(), UndirectedPairing::kNone);
  for (const auto& e : g.dense_edges_with_positions()) {
    const bool loop = e.u == e.v;
    if (!d.loop_runs.empty() && d.loop_runs.back().second == loop)
      ++d.loop_runs.back().first;
    else
      d.loop_runs.emplace_back(1, loop);
    const auto reverse = g.edge_position_dense(e.v, e.u);
    if (e.u > e.v && reverse) {
      const auto at = d.pair_at[*reverse];
      d.pair_at[e.pos] = at | UndirectedPairing::kRepeat;
      d.repeats.emplace_back(e.pos, at);
      continue;
    }
    d.pair_at[e.pos] = static_cast<decltype(d.pair_at)::value_type>(d.pairs.size());
    d.pairs.push_back({e.u, e.v});
  }
  return d;
}

Names dense_names(const DiGraph& g) {
  Names out;
  for (auto n : g.nodes()) out.emplace_back(n);
  return out;
}

Edges edges_of(const std::vector<qvx_classes::DensePair>& pairs, bool loop_maps) {
  Edges out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    AttrMap a;
    if (loop_maps || i % 3 == 0) a.insert("i", CgseValue::from_int(static_cast<std::int64_t>(i)));
    out.emplace_back(pairs[i].u, pairs[i].v, std::move(a));
  }
  return out;
}

// The records without their clocks.
std::vector<qvx::runtime::DecisionRecord> record_ops(const Graph& g) {
  std::vector<qvx::runtime::DecisionRecord> out;
  for (const auto& r : g.runtime_policy().decision_log().records()) {
    out.push_back(r);
    out.back().ts_unix_ms = 0;
  }
  return out;
}

// Two fresh undirected stores alike in nodes, edges, rows (entries and capacities), orientation,
// maps, revision, records and posterior.
void expect_same_store(const Graph& built, const Graph& linked, const std::string& which) {
  ASSERT_EQ(graph_store_test::node_names(built), graph_store_test::node_names(linked)) << which;
  ASSERT_EQ(graph_store_test::store_order(built), graph_store_test::store_order(linked)) << which;
  ASSERT_EQ(built.edge_order(), linked.edge_order()) << which;
  ASSERT_EQ(built.adj_indices().size(), linked.adj_indices().size()) << which;
  for (std::size_t d = 0; d < linked.adj_indices().size(); ++d) {
    const auto& a = built.adj_indices()[d];
    const auto& b = linked.adj_indices()[d];
    ASSERT_EQ(std::vector<std::uint32_t>(a.begin(), a.end()), std::vector<std::uint32_t>(b.begin(), b.end()))
        << which << " row " << d;
    ASSERT_EQ(a.capacity(), b.capacity()) << which << " row " << d;
  }
  for (std::size_t p = 0; p < linked.edge_count(); ++p)
    ASSERT_EQ(built.edge_store().at_position(p).second, linked.edge_store().at_position(p).second) << which;
  for (const auto& [u, v] : graph_store_test::store_order(linked)) EXPECT_TRUE(built.has_edge(u, v)) << which;
  EXPECT_EQ(built.revision(), linked.revision()) << which;
  EXPECT_EQ(record_ops(built), record_ops(linked)) << which;
  EXPECT_EQ(built.runtime_policy().posterior(), linked.runtime_policy().posterior()) << which;
}

// The pairing that places no arc: the placing pairing's pairs, loop runs and rows (entries and
// capacities), nothing placed; the store built from its pairs alone against the one that links the
// same pairs with empty maps.
void check_unplaced_pairing(const DiGraph& g, const std::string& what) {
  const UndirectedPairing placed = qvx_classes::undirected_pairing(g, true);
  UndirectedPairing got = qvx_classes::undirected_pairing_unplaced(g);
  ASSERT_EQ(got.pairs, placed.pairs) << what;
  ASSERT_EQ(got.loop_runs, placed.loop_runs) << what;
  EXPECT_TRUE(got.pair_at.empty()) << what;
  EXPECT_TRUE(got.repeats.empty()) << what;
  ASSERT_EQ(got.rows.size(), placed.rows.size()) << what;
  for (std::size_t d = 0; d < got.rows.size(); ++d) {
    const auto& a = got.rows[d];
    const auto& b = placed.rows[d];
    ASSERT_EQ(std::vector<std::uint32_t>(a.begin(), a.end()), std::vector<std::uint32_t>(b.begin(), b.end()))
        << what << " row " << d;
    ASSERT_EQ(a.capacity(), b.capacity()) << what << " row " << d;
  }
  Graph linked(CompatibilityMode::strict), bare(CompatibilityMode::strict);
  Edges le;
  for (const auto& p : placed.pairs) le.emplace_back(p.u, p.v, AttrMap());
  linked.add_fresh_nodes_and_edges_unrecorded(dense_names(g), std::vector<AttrMap>(g.node_count()), le);
  bare.add_fresh_nodes_and_linked_pairs_unrecorded(dense_names(g), std::vector<AttrMap>(g.node_count()), got.pairs,
                                                   std::move(got.rows));
  expect_same_store(bare, linked, what + " pairs alone");
}

// The pairing of g against its definition, the rows against the linking store's, and the store
// built on the given rows against the linking one.
void check_pairing(const DiGraph& g, const std::string& what) {
  check_unplaced_pairing(g, what);
  const Definition want = define(g);
  for (const bool with_rows : {false, true}) {
    UndirectedPairing got = qvx_classes::undirected_pairing(g, with_rows);
    ASSERT_EQ(got.pairs, want.pairs) << what;
    ASSERT_EQ(got.pair_at, want.pair_at) << what;
    ASSERT_EQ(got.repeats, want.repeats) << what;
    ASSERT_EQ(got.loop_runs, want.loop_runs) << what;
    if (!with_rows) {
      EXPECT_TRUE(got.rows.empty()) << what;
      continue;
    }
    // The store that links the pairs one by one.
    Graph linked(CompatibilityMode::strict);
    Edges le = edges_of(want.pairs, false);
    linked.add_fresh_nodes_and_edges_unrecorded(dense_names(g), std::vector<AttrMap>(g.node_count()), le);
    ASSERT_EQ(got.rows.size(), linked.adj_indices().size()) << what;
    for (std::size_t d = 0; d < got.rows.size(); ++d) {
      const auto& a = got.rows[d];
      const auto& b = linked.adj_indices()[d];
      ASSERT_EQ(std::vector<std::uint32_t>(a.begin(), a.end()), std::vector<std::uint32_t>(b.begin(), b.end()))
          << what << " row " << d;
      ASSERT_EQ(a.capacity(), b.capacity()) << what << " row " << d;
    }
    // The same store built on the rows given.
    Graph given(CompatibilityMode::strict);
    Edges ge = edges_of(want.pairs, false);
    given.add_fresh_nodes_and_linked_edges_unrecorded(dense_names(g), std::vector<AttrMap>(g.node_count()), ge,
                                                      std::move(got.rows));
    {
      const Graph* built = &given;
      const std::string& which = what;
      ASSERT_EQ(graph_store_test::node_names(*built), graph_store_test::node_names(linked)) << which;
      ASSERT_EQ(graph_store_test::store_order(*built), graph_store_test::store_order(linked)) << which;
      ASSERT_EQ(built->edge_order(), linked.edge_order()) << which;
      for (const auto& n : graph_store_test::node_names(linked))
        ASSERT_EQ(graph_store_test::row(*built, n), graph_store_test::row(linked, n)) << which;
      for (std::size_t p = 0; p < linked.edge_count(); ++p)
        ASSERT_EQ(built->edge_store().at_position(p).second, linked.edge_store().at_position(p).second) << which;
      EXPECT_EQ(built->revision(), linked.revision()) << which;
      EXPECT_EQ(record_ops(*built), record_ops(linked)) << which;
      EXPECT_EQ(built->runtime_policy().posterior(), linked.runtime_policy().posterior()) << which;
    }
  }
}

TEST(DigraphUndirectedPairing, MatchesTheWalkAndTheLinkedRows) {
  for (std::uint32_t seed = 0; seed < 400; ++seed) {
    std::mt19937 rng(seed);
    check_pairing(random_digraph(rng), "seed " + std::to_string(seed));
  }
}

// Predecessor rows already in node order (arcs added tail by tail) are read as they stand; one arc
// from a smaller tail added last puts a row out of order at its end only. A graph whose marks and
// pair slots exceed a few megabytes takes the walk's second stage of hints.
TEST(DigraphUndirectedPairing, RowsInNodeOrderAndPastTheCaches) {
  struct Case {
    const char* what;
    std::uint64_t n;
    std::size_t per_tail;  // arcs per tail, heads at random
    bool late_descent;     // a smaller tail's arc added last into some rows
    bool shuffled;         // arcs added in random order, not tail by tail
  };
  const std::vector<Case> cases = {
      {"tail by tail", 60, 5, false, false},
      {"tail by tail, late descents", 60, 5, true, false},
      {"past the caches", 160000, 6, false, true},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(11);
    DiGraph g(CompatibilityMode::strict);
    for (std::uint64_t i = 0; i < c.n; ++i) g.add_node(std::to_string(i), {});
    std::vector<std::pair<std::uint64_t, std::uint64_t>> arcs;
    for (std::uint64_t u = 0; u < c.n; ++u)
      for (std::size_t k = 0; k < c.per_tail; ++k) {
        const std::uint64_t v = rng() % c.n;
        arcs.emplace_back(u, v);
        // About one arc in eight has its reverse arc too.
        if (rng() % 8 == 0) arcs.emplace_back(v, u);
      }
    if (c.shuffled)
      std::shuffle(arcs.begin(), arcs.end(), rng);
    else
      std::stable_sort(arcs.begin(), arcs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [u, v] : arcs) g.add_edge(std::to_string(u), std::to_string(v), {});
    if (c.late_descent)
      for (std::uint64_t v = 10; v < c.n; v += 7) g.add_edge(std::to_string(v - 9), std::to_string(v), {});
    if (c.shuffled) g.remove_node(std::to_string(c.n / 2));
    // The case shows what it claims: rows in order, out of order only at their end, or large.
    std::size_t ordered = 0, rows = 0;
    for (const auto& r : g.pred_rows().rows()) {
      rows += r.size() > 1;
      ordered += r.size() > 1 && std::is_sorted(r.begin(), r.end());
    }
    if (c.shuffled)
      ASSERT_GT(g.edge_store().size() * 4 + c.n * 8, std::size_t{4} << 20) << c.what;
    else if (c.late_descent)
      ASSERT_LT(ordered, rows) << c.what;
    else
      ASSERT_EQ(ordered, rows) << c.what;
    check_pairing(g, c.what);
  }
}

// A policy that refuses self-loops only, or every edge: the build on given rows refuses the edge
// the linking build refuses, with the same record, and makes nothing.
TEST(DigraphUndirectedPairing, GivenRowsBuildRefusesWhatTheGateRefuses) {
  struct Case {
    const char* what;
    double reject_false_positive;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  };
  const std::vector<Case> cases = {
      {"loops refused, a loop after edges", 0.2, {{0, 1}, {1, 2}, {2, 2}, {0, 2}}},
      {"loops refused, no loop", 0.2, {{0, 1}, {1, 2}}},
      {"all refused, a loop first", 0.05, {{1, 1}, {0, 1}}},
      {"all refused, no edge", 0.05, {}},
  };
  for (const Case& c : cases) {
    auto policy = [&] {
      return RuntimePolicy(CompatibilityMode::strict, {}, {}, {}, qvx::runtime::LossMatrix{1.0, 1.0, c.reject_false_positive});
    };
    std::vector<qvx_classes::DensePair> pairs;
    for (const auto& [u, v] : c.pairs) pairs.push_back({u, v});
    Graph linked = Graph::with_policy(policy());
    Graph given = Graph::with_policy(policy());
    Edges le = edges_of(pairs, true), ge = edges_of(pairs, true);
    std::vector<qvx_classes::Row> rows(3);
    for (const auto& [u, v] : c.pairs) {
      rows[u].push_back(static_cast<std::uint32_t>(v));
      if (u != v) rows[v].push_back(static_cast<std::uint32_t>(u));
    }
    bool linked_refused = false, given_refused = false;
    // The pairs alone, against the linking build of the same pairs with empty maps.
    {
      Graph linked_bare = Graph::with_policy(policy());
      Graph bare = Graph::with_policy(policy());
      Edges empty_maps;
      for (const auto& p : pairs) empty_maps.emplace_back(p.u, p.v, AttrMap());
      std::vector<qvx_classes::Row> bare_rows = rows;
      bool a = false, b = false;
      try {
        linked_bare.add_fresh_nodes_and_edges_unrecorded({"a", "b", "c"}, std::vector<AttrMap>(3), empty_maps);
      } catch (const qvx_classes::FailClosed&) {
        a = true;
      }
      try {
        bare.add_fresh_nodes_and_linked_pairs_unrecorded({"a", "b", "c"}, std::vector<AttrMap>(3), pairs,
                                                         std::move(bare_rows));
      } catch (const qvx_classes::FailClosed&) {
        b = true;
      }
      EXPECT_EQ(b, a) << c.what << " pairs alone";
      EXPECT_EQ(bare.node_count(), linked_bare.node_count()) << c.what << " pairs alone";
      EXPECT_EQ(bare.edge_count(), linked_bare.edge_count()) << c.what << " pairs alone";
      EXPECT_EQ(bare.revision(), linked_bare.revision()) << c.what << " pairs alone";
      EXPECT_EQ(record_ops(bare), record_ops(linked_bare)) << c.what << " pairs alone";
      EXPECT_EQ(bare.runtime_policy().posterior(), linked_bare.runtime_policy().posterior()) << c.what << " pairs alone";
    }
    try {
      linked.add_fresh_nodes_and_edges_unrecorded({"a", "b", "c"}, std::vector<AttrMap>(3), le);
    } catch (const qvx_classes::FailClosed&) {
      linked_refused = true;
    }
    try {
      given.add_fresh_nodes_and_linked_edges_unrecorded({"a", "b", "c"}, std::vector<AttrMap>(3), ge, std::move(rows));
    } catch (const qvx_classes::FailClosed&) {
      given_refused = true;
    }
    EXPECT_EQ(given_refused, linked_refused) << c.what;
    EXPECT_EQ(given.node_count(), linked.node_count()) << c.what;
    EXPECT_EQ(given.edge_count(), linked.edge_count()) << c.what;
    EXPECT_EQ(given.revision(), linked.revision()) << c.what;
    EXPECT_EQ(record_ops(given), record_ops(linked)) << c.what;
    EXPECT_EQ(given.runtime_policy().posterior(), linked.runtime_policy().posterior()) << c.what;
  }
}

// The undirected store as graph_absorb_digraph stages it: the nodes, then the distinct pairs with
// their maps (or the pairs alone, the maps written in place after them), the rows given by the
// pairing against the rows the batch links (entries and capacities, store order, orientation, maps,
// revision with and without a folded change, records, posterior).
TEST(DigraphUndirectedPairing, DistinctEdgesOnGivenRowsMatchTheLinkedBatch) {
  for (std::uint32_t seed = 0; seed < 400; ++seed) {
    std::mt19937 rng(seed);
    const DiGraph g = random_digraph(rng);
    UndirectedPairing got = qvx_classes::undirected_pairing(g, true);
    if (got.pairs.empty()) continue;
    const bool merged = seed % 2 == 0;
    const std::string what = "seed " + std::to_string(seed);
    auto nodes = [&] {
      std::vector<std::pair<std::string, AttrMap>> items;
      for (const auto& n : dense_names(g)) items.emplace_back(n, AttrMap());
      return items;
    };
    Graph linked(CompatibilityMode::strict), given(CompatibilityMode::strict), placed(CompatibilityMode::strict);
    linked.extend_nodes_with_attrs_unrecorded(nodes());
    given.extend_nodes_with_attrs_unrecorded(nodes());
    placed.extend_nodes_with_attrs_unrecorded(nodes());
    linked.extend_distinct_index_attr_edges_unrecorded(edges_of(got.pairs, seed % 3 == 0), merged);
    // A second pairing for its rows: a copied row keeps its entries, not its capacity.
    UndirectedPairing again = qvx_classes::undirected_pairing(g, true);
    given.extend_distinct_index_attr_edges_with_rows_unrecorded(edges_of(got.pairs, seed % 3 == 0), std::move(got.rows),
                                                                merged);
    // The pairs alone, then each map written where it lies, last edge first (the order is free).
    placed.extend_distinct_index_pairs_with_rows_unrecorded(again.pairs, std::move(again.rows));
    Edges maps = edges_of(got.pairs, seed % 3 == 0);
    for (std::size_t i = maps.size(); i-- > 0;) placed.placed_attrs_unchecked(i) = std::move(std::get<2>(maps[i]));
    if (merged) placed.fold_changed_a_map();
    for (const Graph* built : {&given, &placed}) {
      const std::string which = what + (built == &given ? " given" : " placed");
      ASSERT_EQ(built->adj_indices().size(), linked.adj_indices().size()) << which;
      for (std::size_t d = 0; d < linked.adj_indices().size(); ++d) {
        const auto& a = built->adj_indices()[d];
        const auto& b = linked.adj_indices()[d];
        ASSERT_EQ(std::vector<std::uint32_t>(a.begin(), a.end()), std::vector<std::uint32_t>(b.begin(), b.end()))
            << which << " row " << d;
        ASSERT_EQ(a.capacity(), b.capacity()) << which << " row " << d;
      }
      ASSERT_EQ(graph_store_test::store_order(*built), graph_store_test::store_order(linked)) << which;
      ASSERT_EQ(built->edge_order(), linked.edge_order()) << which;
      for (std::size_t p = 0; p < linked.edge_count(); ++p)
        ASSERT_EQ(built->edge_store().at_position(p).second, linked.edge_store().at_position(p).second) << which;
      for (const auto& [u, v] : graph_store_test::store_order(linked)) EXPECT_TRUE(built->has_edge(u, v)) << which;
      EXPECT_EQ(built->revision(), linked.revision()) << which;
      EXPECT_EQ(record_ops(*built), record_ops(linked)) << which;
      EXPECT_EQ(built->runtime_policy().posterior(), linked.runtime_policy().posterior()) << which;
    }
  }
}

}  // namespace
