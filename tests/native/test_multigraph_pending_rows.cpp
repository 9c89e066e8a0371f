// A MultiGraph store that took a Graph's edges through the bare placement leaves its rows pending and
// makes them on first need. Against the placement in pair order (rows made at once): each first
// operation from a table (readers, every kind of mutator, clones and clones of clones) gives the same
// rows with their keys, orders and indexes, edge store, counts, revision and records. Memory running
// out while the rows are made leaves them pending and the store whole; readers on many threads make
// them once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "classes/detail/keyed_replay.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "refusing_allocator.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx::runtime::RuntimePolicy;
using qvx_classes::Graph;
using qvx_classes::MultiGraph;
using qvx_classes::detail::SimplePair;

AttrMap weight(std::int64_t w) {
  AttrMap m;
  m.insert("w", CgseValue::from_int(w));
  return m;
}

// Int and text names, self-loops, a hub whose rows pass the indexed length, removed edges and nodes.
Graph seeded_graph(std::mt19937_64& rng) {
  auto g = Graph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  const bool hub = rng() % 4 == 0;
  const std::size_t n = hub ? 40 + rng() % 20 : 1 + rng() % 30;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) names.push_back(rng() % 2 ? std::to_string(i) : "v" + std::to_string(i));
  for (const auto& x : names) g.add_node(x, {});
  std::vector<std::pair<std::size_t, std::size_t>> ends;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a; b < n; ++b)
      if (rng() % 100 < (a == b ? 10u : 22u) || (hub && a == 0)) ends.emplace_back(a, b);
  std::shuffle(ends.begin(), ends.end(), rng);
  for (const auto& [a, b] : ends)
    rng() % 2 ? g.add_edge(names[a], names[b], weight(rng() % 5)) : g.add_edge(names[b], names[a], {});
  for (std::size_t i = 0; i < ends.size() / 8; ++i) {
    const auto& [a, b] = ends[rng() % ends.size()];
    g.remove_edge(names[a], names[b]);
  }
  for (std::size_t i = 0; i < n / 6; ++i) g.remove_node(names[rng() % n]);
  return g;
}

// G.edges() as the absorb walks it: live slots in order, each row in row order, an edge from its
// lower slot, ends as dense indices; with each edge's stored map.
std::pair<std::vector<SimplePair>, std::vector<AttrMap>> walk(const Graph& g) {
  const auto& table = g.node_table();
  std::vector<std::uint32_t> dense(table.slot_count(), ~0u);
  for (std::uint32_t s = 0, next = 0; s < table.slot_count(); ++s)
    if (table.is_live(s)) dense[s] = next++;
  const std::vector<std::string_view> names = g.nodes();
  std::pair<std::vector<SimplePair>, std::vector<AttrMap>> out;
  for (std::uint32_t s = 0; s < table.slot_count(); ++s) {
    if (!table.is_live(s)) continue;
    for (const std::uint32_t t : g.adj_indices()[s]) {
      if (t < s) continue;
      out.first.push_back({dense[s], dense[t]});
      out.second.push_back(*g.edge_attrs(names[dense[s]], names[dense[t]]));
    }
  }
  return out;
}

// The two stores of g: the bare placement (rows pending) and the placement in pair order.
std::pair<MultiGraph, MultiGraph> placed(const Graph& g) {
  auto got = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  auto want = MultiGraph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  std::vector<std::pair<std::string, AttrMap>> items;
  for (std::string_view x : g.nodes()) items.emplace_back(std::string(x), AttrMap());
  for (auto* h : {&got, &want}) h->extend_nodes_with_attrs_unrecorded(std::vector(items));
  auto [pairs, maps] = walk(g);
  if (!pairs.empty()) {
    EXPECT_TRUE(got.place_graph_pairs_bare(g, pairs));
    for (std::size_t i = 0; i < pairs.size(); ++i) got.placed_attrs_unchecked(i) = maps[i];
    EXPECT_FALSE(want.place_simple_pairs(pairs, std::move(maps)).has_value());
  }
  EXPECT_EQ(got.rows_pending(), !pairs.empty());
  EXPECT_FALSE(want.rows_pending());
  return {std::move(got), std::move(want)};
}

using Row = std::vector<std::tuple<std::uint64_t, std::vector<std::uint64_t>>>;

std::vector<Row> rows_of(const std::vector<qvx_classes::MultiRow>& rows) {
  std::vector<Row> out;
  for (const auto& r : rows) {
    auto& row = out.emplace_back();
    for (const auto& [t, keys] : r) row.emplace_back(t, keys.keys());
  }
  return out;
}

std::vector<bool> indexed_of(const std::vector<qvx_classes::MultiRow>& rows) {
  std::vector<bool> out;
  for (const auto& r : rows) out.push_back(r.has_index());
  return out;
}

using Cells = std::vector<std::tuple<std::uint64_t, std::uint64_t, std::vector<std::pair<std::uint64_t, AttrMap>>>>;

Cells cells_of(const MultiGraph& g) {
  Cells out;
  for (const auto& [pair, cell] : g.edge_store()) {
    std::vector<std::pair<std::uint64_t, AttrMap>> keyed;
    cell.for_each([&](std::uint64_t k, const AttrMap& m) { keyed.emplace_back(k, m); });
    out.emplace_back(pair.first, pair.second, std::move(keyed));
  }
  return out;
}

std::vector<std::tuple<std::string, std::size_t, double>> records_of(const MultiGraph& g) {
  std::vector<std::tuple<std::string, std::size_t, double>> out;
  for (const auto& r : g.runtime_policy().decision_log().records())
    out.emplace_back(std::string(r.operation.view()), r.evidence.size(), r.incompatibility_probability);
  return out;
}

// What stays the same whether the rows were made: read before the rows.
std::tuple<std::vector<std::string_view>, Cells, std::uint64_t, std::uint64_t, std::uint64_t> unrowed(const MultiGraph& g) {
  return {g.nodes_ordered(), cells_of(g), g.edge_count(), g.key_total(), g.revision()};
}

void expect_same(const MultiGraph& got, const MultiGraph& want) {
  EXPECT_EQ(unrowed(got), unrowed(want));
  EXPECT_EQ(rows_of(got.adjacency()), rows_of(want.adjacency()));
  EXPECT_EQ(indexed_of(got.adjacency()), indexed_of(want.adjacency()));
  EXPECT_EQ(records_of(got), records_of(want));
  EXPECT_EQ(got.runtime_policy().posterior(), want.runtime_policy().posterior());
}

std::string name_at(const MultiGraph& g, std::uint64_t k) {
  const auto names = g.nodes_ordered();
  return names.empty() ? std::string("x") : std::string(names[k % names.size()]);
}

// (name, first operation; its result compared where it has one)
using Touch = std::function<std::string(MultiGraph&, std::uint64_t)>;
const std::vector<std::pair<const char*, Touch>>& touches() {
  static const std::vector<std::pair<const char*, Touch>> table = {
      {"neighbors", [](MultiGraph& g, std::uint64_t k) {
         std::string out;
         if (auto nb = g.neighbors(name_at(g, k)))
           for (auto x : *nb) out += std::string(x) + ",";
         return out;
       }},
      {"edges_ordered", [](MultiGraph& g, std::uint64_t) {
         std::string out;
         for (const auto& e : g.edges_ordered()) out += std::string(e.u) + "-" + std::string(e.v) + ",";
         return out;
       }},
      {"int_adj_rows", [](MultiGraph& g, std::uint64_t) { return std::to_string(g.int_adj_rows()->size()); }},
      {"isolates", [](MultiGraph& g, std::uint64_t) { return std::to_string(g.isolates().size()); }},
      {"clone", [](MultiGraph& g, std::uint64_t) {
         MultiGraph c = g.clone();
         MultiGraph cc = c.clone();
         return std::to_string(rows_of(cc.adjacency()) == rows_of(g.adjacency()));
       }},
      {"add_edge", [](MultiGraph& g, std::uint64_t k) {
         g.add_edge(name_at(g, k), name_at(g, k / 3), std::nullopt, weight(3));
         return std::string();
       }},
      {"add_edge new node keyed", [](MultiGraph& g, std::uint64_t k) {
         g.add_edge(name_at(g, k), "new", 7, {});
         return std::string();
       }},
      {"add_node", [](MultiGraph& g, std::uint64_t) {
         g.add_node("new", {});
         return std::string();
       }},
      {"remove_edge", [](MultiGraph& g, std::uint64_t k) {
         const auto e = g.edges_ordered();
         return e.empty() ? std::string() : std::to_string(g.remove_edge(std::string(e[k % e.size()].u), std::string(e[k % e.size()].v), 0));
       }},
      {"remove_node", [](MultiGraph& g, std::uint64_t k) { return std::to_string(g.remove_node(name_at(g, k))); }},
      {"remove_nodes_from", [](MultiGraph& g, std::uint64_t k) {
         const std::string a = name_at(g, k), b = name_at(g, k / 7);
         return std::to_string(g.remove_nodes_from({a, b}));
       }},
      {"clear_edges", [](MultiGraph& g, std::uint64_t k) {
         g.clear_edges();
         g.add_edge(name_at(g, k), name_at(g, k / 3), std::nullopt, {});
         return std::string();
       }},
      {"keyed batch", [](MultiGraph& g, std::uint64_t k) {
         std::vector<std::string> ends;
         for (std::uint64_t i = 0; i < 5; ++i) {
           ends.push_back(name_at(g, k + i));
           ends.push_back(name_at(g, k / 5 + 2 * i));
         }
         std::vector<MultiGraph::KeyedEdgeItem> items;
         for (std::uint64_t i = 0; i < 5; ++i) items.push_back({ends[2 * i], ends[2 * i + 1], i % 2, weight(i)});
         return std::to_string(g.extend_keyed_edges_with_attrs_unrecorded(std::move(items)));
       }},
      {"canonicalize_rows", [](MultiGraph& g, std::uint64_t) {
         g.canonicalize_rows();
         return std::string();
       }},
  };
  return table;
}

TEST(MultiGraphPendingRows, FirstOperationsMatchThePlacementInPairOrder) {
  for (const auto& [name, touch] : touches()) {
    SCOPED_TRACE(name);
    std::mt19937_64 rng(std::hash<std::string>{}(name) % 10000);
    int pending = 0, indexed = 0;
    for (int round = 0; round < 60; ++round) {
      SCOPED_TRACE(round);
      const Graph g = seeded_graph(rng);
      auto [got, want] = placed(g);
      pending += got.rows_pending();
      // A clone made while the rows wait carries them pending, its own to make.
      MultiGraph early = got.clone();
      EXPECT_EQ(early.rows_pending(), got.rows_pending());
      MultiGraph early_want = want.clone();
      const std::vector<bool> with_index = indexed_of(want.adjacency());
      indexed += std::count(with_index.begin(), with_index.end(), true) > 0;
      const std::uint64_t k = rng();
      for (auto [x, r] : {std::pair{&got, &want}, std::pair{&early, &early_want}}) {
        EXPECT_EQ(touch(*x, k), touch(*r, k));
        EXPECT_FALSE(x->rows_pending());
        expect_same(*x, *r);
      }
    }
    EXPECT_GT(pending, 40);
    EXPECT_GT(indexed, 3);
  }
}

// Every allocation of the making refused in turn: each throws with the rows still pending and the
// store as it was, and the next attempt makes them as the placement in pair order does.
TEST(MultiGraphPendingRows, MemoryRunningOutWhileMakingLeavesThemPending) {
  std::mt19937_64 rng(4411);
  int refused = 0;
  for (int round = 0; round < 12; ++round) {
    const Graph g = seeded_graph(rng);
    auto [got, want] = placed(g);
    if (!got.rows_pending()) continue;
    const auto before = unrowed(got);
    for (std::int64_t budget = 0;; ++budget) {
      SCOPED_TRACE(budget);
      bool threw = false;
      {
        qvx_test::AllocationBudget limit(budget);
        try {
          (void)got.adjacency();
        } catch (const std::bad_alloc&) {
          threw = true;
        }
      }
      if (!threw) break;
      ++refused;
      EXPECT_TRUE(got.rows_pending());
      EXPECT_EQ(unrowed(got), before);
    }
    expect_same(got, want);
  }
  EXPECT_GT(refused, 20);
}

// Readers on several threads at once make the rows once; each sees the rows of the placement in
// pair order.
TEST(MultiGraphPendingRows, ReadersOnManyThreadsSeeOneMaking) {
  std::mt19937_64 rng(4412);
  for (int round = 0; round < 20; ++round) {
    const Graph g = seeded_graph(rng);
    auto [got, want] = placed(g);
    const auto expected = rows_of(want.adjacency());
    std::vector<std::vector<Row>> seen(6);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
      threads.emplace_back([&, t] { seen[t] = rows_of(std::as_const(got).adjacency()); });
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, expected);
    expect_same(got, want);
  }
}

}  // namespace

// A store without attributes of many edges (the records' run passes the ledger's retention), the
// rows reordered by removals and re-adds, holes, self-loops at the walk's ends and side by side.
Graph large_graph(std::mt19937_64& rng) {
  auto g = Graph::with_policy(RuntimePolicy(CompatibilityMode::strict));
  const std::size_t n = 300;
  for (std::size_t i = 0; i < n; ++i) g.add_node(std::to_string(i), {});
  g.add_edge("0", "0", {});
  for (int i = 0; i < 6000; ++i) {
    const std::size_t a = rng() % n, b = rng() % 50 == 0 ? a : rng() % n;
    g.add_edge(std::to_string(a), std::to_string(b), {});
  }
  for (int i = 0; i < 500; ++i) {
    const std::string a = std::to_string(rng() % n), b = std::to_string(rng() % n);
    if (g.has_edge(a, b)) {
      g.remove_edge(a, b);
      if (rng() % 2) g.add_edge(b, a, {});
    }
  }
  for (const char* x : {"7", "8", "150"}) g.remove_node(x);
  g.add_edge("298", "298", {});
  g.add_edge("299", "299", {});
  return g;
}

// The cells written straight from the source's rows, against the pairs listed first and placed
// (the general placement where those are refused): the same cells, rows once made, counts,
// revision, records and posterior; declined, with nothing changed, exactly where no pairs are to
// be placed in one go.
TEST(MultiGraphPendingRows, RowsReadStraightMatchTheListedPairs) {
  const qvx::runtime::LossMatrix policies[] = {{}, {1.0, 0.1, 1.0}, {1.0, 1.0, 0.1}, {1.0, 0.5, 1.0}};
  int straight = 0, declined = 0;
  for (int round = 0; round < 240; ++round) {
    SCOPED_TRACE(round);
    std::mt19937_64 rng(round);
    const Graph g = round % 20 == 0 ? large_graph(rng) : seeded_graph(rng);
    const auto& losses = policies[round % 4];
    const auto policy = [&] { return RuntimePolicy(CompatibilityMode::strict, {}, {}, {}, losses); };
    auto got = MultiGraph::with_policy(policy());
    auto want = MultiGraph::with_policy(policy());
    std::vector<std::pair<std::string, AttrMap>> items;
    for (std::string_view x : g.nodes()) items.emplace_back(std::string(x), AttrMap());
    for (auto* h : {&got, &want}) h->extend_nodes_with_attrs_unrecorded(std::vector(items));
    auto pairs = walk(g).first;
    // The former path: the listed pairs placed in one go, else in general (a refusal its answer).
    const auto listed = [&](MultiGraph& h) {
      if (pairs.empty() || h.place_graph_pairs_bare(g, pairs)) return std::optional<std::string>();
      const auto refused = h.place_simple_pairs(pairs, std::vector<AttrMap>(pairs.size()));
      return refused ? std::optional<std::string>(refused->display()) : std::optional<std::string>();
    };
    const auto want_refused = listed(want);
    const auto before = unrowed(got);
    const auto records_before = records_of(got);
    const bool placed_straight = got.place_graph_rows_bare(g);
    if (placed_straight) {
      ++straight;
      EXPECT_TRUE(got.rows_pending());
      EXPECT_FALSE(want_refused.has_value());
    } else {
      ++declined;
      EXPECT_EQ(unrowed(got), before);
      EXPECT_EQ(records_of(got), records_before);
      EXPECT_FALSE(got.rows_pending());
      EXPECT_EQ(listed(got), want_refused);
    }
    // Declined exactly where there are no pairs or the policy would refuse one kind of pair.
    const bool admitted = losses.allow_false_negative * 0.22 <= losses.validate_cost &&
                          losses.allow_false_negative * 0.22 <= 0.78 * losses.reject_false_positive;
    EXPECT_EQ(placed_straight, !pairs.empty() && admitted);
    EXPECT_EQ(got.rows_pending(), want.rows_pending());
    expect_same(got, want);
  }
  EXPECT_GT(straight, 100);
  EXPECT_GT(declined, 60);
}
