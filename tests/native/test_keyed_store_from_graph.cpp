// The MultiDiGraph store of a Graph store both ways, written from its rows and store, against the same
// arcs (row-major, key 0) given to the general indexed batch: node order and slots, both rows with
// their keys, the edge store's pairs in position order with their maps, the edge count, the revision,
// every record and the posterior; then lookups and edits alike. Seeded sources with self-loops, holes,
// reused slots and given maps; then stored maps the keyed store refuses, given maps standing in.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx::runtime::RuntimePolicy;
using qvx_classes::DiGraph;
using qvx_classes::Graph;
using qvx_classes::MultiDiGraph;

AttrMap with(const char* k, std::int64_t v) {
  AttrMap m;
  m.insert(k, CgseValue::from_int(v));
  return m;
}

using Record = std::tuple<std::string, int, double, std::vector<std::pair<std::string, std::string>>>;

std::vector<Record> records(const RuntimePolicy& p) {
  std::vector<Record> out;
  for (const auto& r : p.decision_log().records()) {
    std::vector<std::pair<std::string, std::string>> ev;
    for (const auto& t : r.evidence) ev.emplace_back(std::string(t.signal.view()), std::string(t.observed_value.view()));
    out.emplace_back(std::string(r.operation.view()), static_cast<int>(r.action), r.incompatibility_probability,
                     std::move(ev));
  }
  return out;
}

using Rows = std::vector<std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>>;
Rows rows_of(const std::vector<qvx_classes::KeyedRow>& rows) {
  Rows out;
  for (const auto& r : rows) {
    auto& row = out.emplace_back();
    for (const auto& [t, keys] : r) row.emplace_back(t, keys.keys());
  }
  return out;
}

std::vector<std::tuple<std::uint64_t, std::uint64_t, std::vector<std::pair<std::uint64_t, AttrMap>>>> store_of(
    const MultiDiGraph& g) {
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::vector<std::pair<std::uint64_t, AttrMap>>>> out;
  for (const auto& [pair, cell] : g.edge_store()) {
    std::vector<std::pair<std::uint64_t, AttrMap>> maps;
    cell.for_each([&](std::uint64_t k, const AttrMap& m) { maps.emplace_back(k, m); });
    out.emplace_back(pair.first, pair.second, std::move(maps));
  }
  return out;
}

void expect_same(const MultiDiGraph& got, const MultiDiGraph& want) {
  EXPECT_EQ(got.nodes_ordered(), want.nodes_ordered());
  for (std::string_view n : want.nodes_ordered())
    EXPECT_EQ(got.node_table().slot_of(n), want.node_table().slot_of(n)) << n;
  EXPECT_EQ(got.node_attr_maps(), want.node_attr_maps());
  EXPECT_EQ(rows_of(got.succ_rows()), rows_of(want.succ_rows()));
  EXPECT_EQ(rows_of(got.pred_rows()), rows_of(want.pred_rows()));
  EXPECT_EQ(store_of(got), store_of(want));
  EXPECT_EQ(got.edge_count(), want.edge_count());
  EXPECT_EQ(got.revision(), want.revision());
  EXPECT_EQ(records(got.runtime_policy()), records(want.runtime_policy()));
  EXPECT_EQ(got.runtime_policy().posterior(), want.runtime_policy().posterior());
}

Graph seeded_graph(std::mt19937_64& rng) {
  Graph g(CompatibilityMode::strict);
  const std::uint64_t n = std::vector<std::uint64_t>{0, 1, 3, 8, 25, 90}[rng() % 6];
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < n; ++i) names.push_back("n" + std::to_string((i * 7919) % (n + 3)));
  for (const auto& x : names) g.add_node(x, rng() % 4 == 0 ? with("c", static_cast<std::int64_t>(rng() % 3)) : AttrMap());
  const std::uint64_t m = n == 0 ? 0 : rng() % (4 * n + 1);
  for (std::uint64_t e = 0; e < m; ++e) {
    const std::string& u = names[rng() % n];
    const std::string& v = rng() % 10 == 0 ? u : names[rng() % n];
    g.add_edge(u, v, rng() % 3 == 0 ? AttrMap() : with("w", static_cast<std::int64_t>(rng() % 100)));
  }
  if (n > 40 && rng() % 2 == 0)  // a hub whose rows get an index
    for (std::uint64_t i = 1; i <= 40; ++i) g.add_edge(names[0], names[i], with("hub", static_cast<std::int64_t>(i)));
  if (n > 3 && rng() % 3 == 0) {
    g.remove_node(names[rng() % n]);
    if (rng() % 2 == 0) g.add_edge("late", names[rng() % n], with("w", 7));  // may take the freed slot
  }
  return g;
}

MultiDiGraph with_nodes_of(const Graph& g) {
  auto d = MultiDiGraph::with_policy(RuntimePolicy(g.mode()));
  std::vector<std::pair<std::string, AttrMap>> nodes;
  const auto& table = g.node_table();
  for (std::uint64_t s = 0; s < table.slot_count(); ++s)
    if (auto name = table.name_in_slot(s)) nodes.emplace_back(std::string(*name), g.node_attr_maps()[s]);
  if (!nodes.empty()) d.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  return d;
}

// The former build: the row-major arcs, each with its edge's map, through the general batch.
MultiDiGraph former(const Graph& g, const std::vector<std::pair<std::size_t, AttrMap>>& given) {
  MultiDiGraph d = with_nodes_of(g);
  const auto arcs = DiGraph::undirected_arcs(g, DiGraph::ArcOrder::RowMajor);
  const auto& table = g.node_table();
  std::vector<std::uint64_t> dense(table.slot_count(), 0);
  for (std::uint64_t s = 0, next = 0; s < table.slot_count(); ++s)
    if (table.is_live(s)) dense[s] = next++;
  std::vector<MultiDiGraph::IndexKeyedEdgeItem> items;
  for (const auto& a : arcs) {
    AttrMap map = g.edge_store().at_position(a.edge).second;
    for (const auto& [pos, m] : given)
      if (pos == a.edge) map = m;
    items.push_back({dense[a.tail], dense[a.head], 0, std::move(map)});
  }
  std::vector<std::uint64_t> keys;
  if (!items.empty()) d.extend_keyed_edges_by_index_unrecorded({}, std::move(items), keys);
  return d;
}

TEST(KeyedStoreFromGraph, SeededSourcesMatchTheIndexedBatch) {
  std::mt19937_64 rng(2217);
  std::size_t given_total = 0, loops = 0, indexed_rows = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const Graph g = seeded_graph(rng);
    std::vector<std::pair<std::size_t, AttrMap>> given;
    if (rng() % 3 == 0)
      for (std::size_t p = 0; p < g.edge_store().size(); ++p)
        if (rng() % 4 == 0) given.emplace_back(p, rng() % 2 ? AttrMap() : with("live", static_cast<std::int64_t>(p)));
    given_total += given.size();
    for (const auto& [pair, map] : g.edge_store()) loops += pair.first == pair.second;
    const std::vector<std::pair<std::size_t, AttrMap>> given_copy = given;
    const MultiDiGraph want = former(g, given);
    MultiDiGraph got = with_nodes_of(g);
    ASSERT_TRUE(got.absorb_graph_both_ways_unrecorded(g, std::move(given)));
    expect_same(got, want);
    for (const auto& row : got.pred_rows()) indexed_rows += row.has_index();
    // Every pair is found (the index is built on the first lookup), and later edits land alike.
    const auto names = want.nodes_ordered();
    for (std::string_view a : names)
      for (std::string_view b : names) EXPECT_EQ(got.edge_keys_or_empty(a, b), want.edge_keys_or_empty(a, b));
    if (names.size() < 2) continue;
    MultiDiGraph again = former(g, given_copy);
    const std::string u(names.front()), v(names.back());
    for (MultiDiGraph* d : {&got, &again}) {
      d->add_edge(u, v, std::nullopt, with("late", 1));
      d->remove_edge(v, u, std::nullopt);
      d->remove_node(u);
    }
    expect_same(got, again);
  }
  EXPECT_GT(given_total, 200u);
  EXPECT_GT(loops, 50u);
  EXPECT_GT(indexed_rows, 0u);
}

// A stored map with a name the keyed store refuses declines the build with nothing changed; a given
// map in its place is what counts.
TEST(KeyedStoreFromGraph, StoredMapsTheStoreRefusesDecline) {
  Graph g(CompatibilityMode::strict);
  g.extend_attr_edges_unrecorded({{"a", "b", with("w", 1)}, {"b", "c", with("__qvx_incompatible_x", 1)}, {"c", "c", {}}});
  ASSERT_EQ(g.edge_store().size(), 3u);
  std::size_t refused = 0;
  for (std::size_t p = 0; p < 3; ++p)
    if (g.edge_store().at_position(p).second.size() != 0 && g.edge_store().at_position(p).second.begin()->key() != "w")
      refused = p;
  MultiDiGraph d = with_nodes_of(g);
  const MultiDiGraph untouched = with_nodes_of(g);
  EXPECT_FALSE(d.absorb_graph_both_ways_unrecorded(g, {}));
  expect_same(d, untouched);
  std::vector<std::pair<std::size_t, AttrMap>> given;
  given.emplace_back(refused, with("w", 2));
  const MultiDiGraph want = former(g, given);
  ASSERT_TRUE(d.absorb_graph_both_ways_unrecorded(g, std::move(given)));
  expect_same(d, want);
  EXPECT_EQ(d.edge_count(), 5u);
}

}  // namespace
