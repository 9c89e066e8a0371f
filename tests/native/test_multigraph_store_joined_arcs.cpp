// MultiGraph::place_joined_arcs against its definition: each arc of the source's edge walk added in
// turn as one named keyed batch, on seeded directed multigraphs with parallel arcs of different
// weights, reciprocal arcs under shared and unshared keys, keys past 2^63, self-loops, hubs whose rows
// get an index, holes after removals; then the same edits on both results.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "classes/multidigraph_store.hpp"
#include "multigraph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace mg_test;
using qvx_classes::MultiDiGraph;

std::string name(std::size_t i) { return "n" + std::to_string(i); }

MultiDiGraph random_source(std::uint32_t seed) {
  std::mt19937 rng(seed);
  const auto below = [&](std::size_t k) { return static_cast<std::size_t>(rng() % k); };
  MultiDiGraph g(CompatibilityMode::strict);
  const std::size_t n = 1 + below(14);
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  for (std::size_t i : order) g.add_node(name(i), below(4) == 0 ? ints({{"c", static_cast<std::int64_t>(i)}}) : AttrMap());
  const std::size_t arcs = below(4 * n + 2);
  for (std::size_t e = 0; e < arcs; ++e) {
    const std::size_t u = below(n), v = below(10) == 0 ? u : below(n);
    std::optional<std::uint64_t> key;
    switch (below(6)) {
      case 0: key = below(4); break;
      case 1: key = (std::uint64_t{1} << 63) + below(3); break;
      default: break;
    }
    const auto w = static_cast<std::int64_t>(below(1000));
    g.add_edge(name(u), name(v), key, below(3) == 0 ? ints({{"w", w}, {"u", 1}}) : ints({{"w", w}}));
    if (below(3) == 0) g.add_edge(name(v), name(u), below(2) ? key : std::nullopt, ints({{"w", -w}, {"back", 1}}));
  }
  if (below(4) == 0 && n > 3) {
    // A hub both ways: rows past the length that gets an index.
    for (std::size_t i = 0; i < 40; ++i) {
      g.add_edge(name(0), "h" + std::to_string(i), std::nullopt, ints({{"w", static_cast<std::int64_t>(i)}}));
      if (i % 3 == 0) g.add_edge("h" + std::to_string(i), name(0), std::nullopt, ints({{"w", 7}}));
    }
  }
  // Removals: holes in the node table, gaps in rows and cells, then arcs added again at the ends.
  const auto walk = g.edges_ordered();
  std::vector<std::tuple<std::string, std::string, std::uint64_t>> drop;
  for (const auto& a : walk)
    if (below(5) == 0) drop.emplace_back(std::string(a.u), std::string(a.v), a.key);
  for (const auto& [u, v, k] : drop) g.remove_edge(u, v, k);
  if (below(3) == 0) g.remove_node(name(below(n)));
  for (std::size_t e = 0, more = below(n + 1); e < more; ++e)
    g.add_edge(name(below(n)), name(below(n)), std::nullopt, ints({{"again", 1}}));
  return g;
}

MultiGraph with_nodes_of(const MultiDiGraph& g) {
  MultiGraph out = fresh();
  std::vector<std::pair<std::string, AttrMap>> nodes;
  for (std::string_view n : g.nodes_ordered()) {
    const AttrMap* a = g.node_attrs(n);
    nodes.emplace_back(std::string(n), a ? *a : AttrMap());
  }
  if (!nodes.empty()) out.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  return out;
}

MultiGraph joined(const MultiDiGraph& g) {
  MultiGraph out = with_nodes_of(g);
  out.place_joined_arcs(g);
  return out;
}

MultiGraph by_definition(const MultiDiGraph& g) {
  MultiGraph out = with_nodes_of(g);
  std::vector<MultiGraph::KeyedEdgeItem> items;
  for (const auto& a : g.edges_ordered()) items.push_back({a.u, a.v, a.key, a.attrs ? *a.attrs : AttrMap()});
  if (!items.empty()) out.extend_keyed_edges_with_attrs_unrecorded(std::move(items));
  return out;
}

// Everything the store holds that a reader can reach: the edge store's pairs in order with their
// cells (keys in order, maps), every row's entries with their keys, the counts, the revision and
// the records apart from their clocks.
void expect_same_store(const MultiGraph& got, const MultiGraph& want) {
  ASSERT_EQ(got.edge_store().size(), want.edge_store().size());
  for (std::size_t i = 0; i < want.edge_store().size(); ++i) {
    const auto& [gp, gc] = got.edge_store().at_position(i);
    const auto& [wp, wc] = want.edge_store().at_position(i);
    ASSERT_EQ(gp, wp) << "store position " << i;
    ASSERT_EQ(gc.keys(), wc.keys()) << "store position " << i;
    for (std::uint64_t k : wc.keys()) EXPECT_EQ(*gc.get(k), *wc.get(k)) << "store position " << i << " key " << k;
  }
  ASSERT_EQ(got.adjacency().size(), want.adjacency().size());
  for (std::size_t s = 0; s < want.adjacency().size(); ++s) {
    const auto& gr = got.adjacency()[s];
    const auto& wr = want.adjacency()[s];
    ASSERT_EQ(gr.size(), wr.size()) << "row " << s;
    // A row built whole holds an index exactly where the adds would have built one.
    EXPECT_EQ(gr.has_index(), wr.has_index()) << "row " << s;
    for (std::size_t j = 0; j < wr.size(); ++j) {
      EXPECT_EQ(gr.begin()[j].first, wr.begin()[j].first) << "row " << s << " entry " << j;
      EXPECT_EQ(gr.begin()[j].second.keys(), wr.begin()[j].second.keys()) << "row " << s << " entry " << j;
    }
  }
  EXPECT_EQ(got.key_total(), want.key_total());
  EXPECT_EQ(got.edge_count(), want.edge_count());
  EXPECT_EQ(got.revision(), want.revision());
  const auto& gl = got.runtime_policy().decision_log().records();
  const auto& wl = want.runtime_policy().decision_log().records();
  ASSERT_EQ(gl.size(), wl.size());
  for (std::size_t i = 0; i < wl.size(); ++i) {
    auto a = gl[i], b = wl[i];
    a.ts_unix_ms = b.ts_unix_ms = 0;
    EXPECT_EQ(a, b) << "record " << i;
  }
  expect_consistent(got);
}

TEST(MultiGraphJoinedArcs, SeededSourcesMatchTheWalkAddedArcByArc) {
  std::size_t merged_pairs = 0, hubs = 0;
  for (std::uint32_t seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const MultiDiGraph g = random_source(seed);
    MultiGraph got = joined(g);
    MultiGraph want = by_definition(g);
    expect_same_store(got, want);
    if (got.key_total() < g.edge_count()) ++merged_pairs;
    for (const auto& row : got.adjacency()) hubs += row.size() >= 32;
    // Later edits land alike: a keyless edge on a joined pair chooses its key against the cell the
    // join left, a removal finds the edge through the index built now, a new node reuses no slot.
    const auto edges = want.edges_ordered();
    for (MultiGraph* h : {&got, &want}) {
      if (!edges.empty()) {
        const auto& e = edges[seed % edges.size()];
        const std::string u(e.u), v(e.v);
        add(*h, u, v, std::nullopt, ints({{"late", 1}}));
        EXPECT_TRUE(h->remove_edge(u, v, e.key));
      }
      add(*h, "fresh", "n0", std::nullopt, {});
    }
    expect_same_store(got, want);
  }
  // The table reaches the cases that matter.
  EXPECT_GT(merged_pairs, 50u);
  EXPECT_GT(hubs, 10u);
}

TEST(MultiGraphJoinedArcs, ReciprocalArcsMergeIntoTheEarlierNodesPair) {
  MultiDiGraph g(CompatibilityMode::strict);
  for (const char* n : {"a", "b", "c"}) g.add_node(n, {});
  g.add_edge("b", "a", 0, ints({{"w", 1}, {"from_b", 1}}));
  g.add_edge("a", "b", 0, ints({{"w", 2}}));
  g.add_edge("a", "b", 5, ints({{"w", 3}}));
  g.add_edge("b", "a", 7, ints({{"w", 4}}));
  g.add_edge("c", "a", 0, ints({{"w", 5}}));
  MultiGraph out = joined(g);
  // a's arcs come first: the pair a-b holds a->b's keys 0 and 5, then b->a's key 7; key 0's map is
  // a->b's updated by b->a's.
  EXPECT_EQ(row_keys(out, "a", "b"), (std::vector<std::uint64_t>{0, 5, 7}));
  EXPECT_EQ(row_keys(out, "b", "a"), (std::vector<std::uint64_t>{0, 5, 7}));
  EXPECT_EQ(*out.edge_attrs("a", "b", 0), ints({{"w", 1}, {"from_b", 1}}));
  EXPECT_EQ(*out.edge_attrs("a", "b", 7), ints({{"w", 4}}));
  // a's row: b (made by a's own row), then c (made later, from c's row).
  EXPECT_EQ(names(*out.neighbors("a")), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(out.edge_count(), 4u);
  expect_same_store(out, by_definition(g));
}

TEST(MultiGraphJoinedArcs, RefusesAStoreThatIsNotTheSourcesNodesAlone) {
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", std::nullopt, {});
  MultiGraph with_edge = with_nodes_of(g);
  add(with_edge, "a", "b");
  EXPECT_THROW(with_edge.place_joined_arcs(g), qvx::Error);
  MultiGraph fewer = fresh();
  fewer.add_node("a", {});
  EXPECT_THROW(fewer.place_joined_arcs(g), qvx::Error);
}

}  // namespace
