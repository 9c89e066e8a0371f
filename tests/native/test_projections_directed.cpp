// The projections of the directed stores: the DiGraph's undirected snapshot, the MultiDiGraph's
// directed and undirected projections and their minimum-weight forms.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/projection_rows.hpp"
#include "classes/projections.hpp"
#include "graph_store_test_util.hpp"

namespace {

using graph_store_test::attrs;
using graph_store_test::Names;
using graph_store_test::node_names;
using graph_store_test::Pairs;
using graph_store_test::row;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;
using qvx_classes::MultiDiGraph;
using qvx_classes::multidigraph_neighbor_rows;
using qvx_classes::multidigraph_to_digraph;
using qvx_classes::multidigraph_to_undirected;
using qvx_classes::project_multidigraph_min_weight;
using qvx_classes::project_multidigraph_undirected_min_weight;

AttrMap w(std::int64_t x) { return attrs({{"w", CgseValue::from_int(x)}}); }
// The id tells edges of equal weight apart, so a check can name the very edge that was kept.
AttrMap tagged(std::int64_t weight, std::int64_t id) {
  return attrs({{"w", CgseValue::from_int(weight)}, {"id", CgseValue::from_int(id)}});
}
// A null map, a missing id and an id that is no integer all give -1. The ids used here start at 0
// or above, so an absent edge fails its check instead of being dereferenced.
std::int64_t id_of(const AttrMap* m) {
  return m && m->get("id") && m->get("id")->is_int() ? m->get("id")->as_int() : -1;
}

// Copies the views into strings. No value gives an empty list, so here an absent row and an empty
// one look the same.
Names names_of(const std::optional<std::vector<std::string_view>>& v) {
  Names out;
  if (v)
    for (auto n : *v) out.emplace_back(n);
  return out;
}
// Keys in the map's own iteration order, for checks on where a merged key ends up.
Names keys_of(const AttrMap& m) {
  Names out;
  for (const auto& e : m) out.emplace_back(e.key());
  return out;
}
// Keeps each edge's endpoints as stored, so comparing two lists checks orientation as well as
// order.
Pairs store_pairs(const Graph& g) {
  Pairs out;
  for (const auto& e : g.edges_in_store_order()) out.emplace_back(e.u, e.v);
  return out;
}

TEST(DiGraphUndirectedSnapshot, OppositeArcsMergeTheLaterWinning) {
  DiGraph g(CompatibilityMode::strict);
  g.add_node("1", AttrMap());
  g.add_node("2", AttrMap());
  g.add_edge("1", "2", w(1));
  // The merge overwrites w in place and appends c: {w: 1} becomes {w: 2, c: 3}, with w still the
  // first key.
  g.add_edge("2", "1", attrs({{"w", CgseValue::from_int(2)}, {"c", CgseValue::from_int(3)}}));
  const Graph u = g.to_undirected();
  EXPECT_EQ(u.edge_count(), 1u);
  EXPECT_EQ(*u.edge_attrs("1", "2"), attrs({{"w", CgseValue::from_int(2)}, {"c", CgseValue::from_int(3)}}));
  EXPECT_EQ(keys_of(*u.edge_attrs("1", "2")), (Names{"w", "c"}));
}

TEST(DiGraphUndirectedSnapshot, NodeAndRowOrdersFollowTheArcWalk) {
  // Node order z, y, x; the walk meets z->x, then y->z, then x->y and x->z (merged).
  DiGraph g(CompatibilityMode::strict);
  for (const char* n : {"z", "y", "x"}) g.add_node(n, AttrMap());
  // Arcs are inserted starting from x although x is last in node order. Following insertion order
  // would give z the row y, x, while the walk by source node gives x, y.
  g.add_edge("x", "y", attrs({{"k", CgseValue::from_int(1)}, {"only_xy", CgseValue::from_int(0)}}));
  g.add_edge("y", "z", AttrMap());
  g.add_edge("z", "x", attrs({{"k", CgseValue::from_int(2)}}));
  // This arc finds the edge already made by z->x: k goes from 2 to 3 and m is appended. It adds no
  // row entry, so z stays ahead of y in x's row.
  g.add_edge("x", "z", attrs({{"k", CgseValue::from_int(3)}, {"m", CgseValue::from_int(4)}}));
  const Graph u = g.to_undirected();
  EXPECT_EQ(node_names(u), (Names{"z", "y", "x"}));
  EXPECT_EQ(row(u, "z"), (Names{"x", "y"}));
  EXPECT_EQ(row(u, "y"), (Names{"z", "x"}));
  EXPECT_EQ(row(u, "x"), (Names{"z", "y"}));
  EXPECT_EQ(*u.edge_attrs("z", "x"), attrs({{"k", CgseValue::from_int(3)}, {"m", CgseValue::from_int(4)}}));
  EXPECT_EQ(keys_of(*u.edge_attrs("x", "z")), (Names{"k", "m"}));
  EXPECT_EQ(*u.edge_attrs("x", "y"), attrs({{"k", CgseValue::from_int(1)}, {"only_xy", CgseValue::from_int(0)}}));
}

// 1->2 key 0 {w: 1}, 1->2 key 1 {w: 9}, 2->1 {w: 4}.
MultiDiGraph small_multidigraph() {
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_edge("1", "2", 0, w(1));
  g.add_edge("1", "2", 1, w(9));
  g.add_edge("2", "1", std::nullopt, w(4));
  return g;
}

TEST(MultiDiGraphProjections, DirectedKeepsTheFirstKeyUndirectedMergesDirections) {
  const MultiDiGraph g = small_multidigraph();
  const DiGraph d = multidigraph_to_digraph(g);
  // Opposite directions stay separate arcs; only the two parallel 1->2 edges collapse, to key 0.
  EXPECT_EQ(d.edge_count(), 2u);
  EXPECT_EQ(*d.edge_attrs("1", "2"), w(1));
  EXPECT_EQ(*d.edge_attrs("2", "1"), w(4));
  const Graph u = multidigraph_to_undirected(g);
  EXPECT_EQ(u.edge_count(), 1u);
  EXPECT_EQ(*u.edge_attrs("1", "2"), w(4));  // the later direction's value
  // Going through the DiGraph by hand gives the same merged value as the direct call.
  EXPECT_EQ(*d.to_undirected().edge_attrs("1", "2"), w(4));
}

// The lightest edge over both directions and all keys, not the merged first edges.
TEST(MultiDiGraphProjections, UndirectedMinWeightTakesTheLightestOfAll) {
  const MultiDiGraph g = small_multidigraph();
  const Graph light = project_multidigraph_undirected_min_weight(g, "w");
  EXPECT_EQ(light.edge_count(), 1u);
  // The weights are 1, 9 and 4. Merging the first edge of each direction would have left 4, so 1
  // shows that the choice is made over the keyed edges themselves.
  EXPECT_EQ(*light.edge_attrs("1", "2"), w(1));
}

// Under the negative-weight rule negatives compete by value, in both projections; under the
// weighted searches' rule the first negative met is the one handed on (for the search to refuse).
TEST(MultiDiGraphProjections, NegativeRuleKeepsTheLeastNegative) {
  using qvx_classes::ProjectionRule;
  // Each edge's id gives its place in insertion order. The lightest edge is never the first one
  // met for its pair, so keeping the first would be noticed.
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", 0, tagged(-1, 1));
  g.add_edge("a", "b", 1, tagged(-5, 2));
  g.add_edge("b", "a", 0, tagged(-7, 3));  // the other direction, lighter still
  g.add_edge("a", "c", 0, tagged(2, 4));
  g.add_edge("a", "c", 1, tagged(-3, 5));
  const DiGraph d = project_multidigraph_min_weight(g, "w", ProjectionRule::BellmanFord);
  // Each direction chooses for itself: -5 beats -1 on a->b, and the -7 on b->a plays no part
  // there.
  EXPECT_EQ(id_of(d.edge_attrs("a", "b")), 2);
  EXPECT_EQ(id_of(d.edge_attrs("b", "a")), 3);
  EXPECT_EQ(id_of(d.edge_attrs("a", "c")), 5);
  const Graph u = project_multidigraph_undirected_min_weight(g, "w", ProjectionRule::BellmanFord);
  EXPECT_EQ(u.edge_count(), 2u);
  // With both directions in one contest, -7 beats -5 and -1.
  EXPECT_EQ(id_of(u.edge_attrs("a", "b")), 3);
  EXPECT_EQ(id_of(u.edge_attrs("a", "c")), 5);
  // Without a rule argument the size of a negative weight does not count: -1 and -5 rank alike,
  // and the first met, id 1, stays.
  EXPECT_EQ(id_of(project_multidigraph_min_weight(g, "w").edge_attrs("a", "b")), 1);
  // Even the -7 of the other direction cannot displace the first negative, since it only ties with
  // it.
  EXPECT_EQ(id_of(project_multidigraph_undirected_min_weight(g, "w").edge_attrs("a", "b")), 1);
}

TEST(MultiDiGraphProjections, MinWeightTiesGoToTheFirstMet) {
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", 0, tagged(9, 1));
  g.add_edge("a", "b", 1, tagged(3, 2));  // lightest of a->b
  g.add_edge("a", "b", 2, tagged(3, 3));  // tie within the pair
  g.add_edge("b", "a", 0, tagged(3, 4));  // tie across directions
  g.add_edge("a", "c", 0, tagged(5, 5));
  g.add_edge("c", "a", 0, tagged(4, 6));  // strictly lighter the other way
  g.add_edge("c", "c", 0, tagged(2, 7));
  g.add_edge("c", "c", 1, tagged(1, 8));  // self-loop: the lighter key

  const DiGraph d = project_multidigraph_min_weight(g, "w");
  // Trace for a->b: 9 is kept, 3 replaces it, and the second 3 is not strictly lighter, so id 2
  // stays.
  EXPECT_EQ(id_of(d.edge_attrs("a", "b")), 2);
  EXPECT_EQ(id_of(d.edge_attrs("b", "a")), 4);
  EXPECT_EQ(id_of(d.edge_attrs("a", "c")), 5);
  EXPECT_EQ(id_of(d.edge_attrs("c", "a")), 6);
  EXPECT_EQ(id_of(d.edge_attrs("c", "c")), 8);
  // The eight keyed edges fall into five ordered pairs: a->b, b->a, a->c, c->a and c->c.
  EXPECT_EQ(d.edge_count(), 5u);

  const Graph u = project_multidigraph_undirected_min_weight(g, "w");
  // a comes first in node order, so its edges are met before those of b; the 3 of b->a only ties
  // and id 2 stays.
  EXPECT_EQ(id_of(u.edge_attrs("a", "b")), 2);
  // Coming later does not matter when the weight is strictly lighter: 4 from c->a replaces 5 from
  // a->c.
  EXPECT_EQ(id_of(u.edge_attrs("a", "c")), 6);
  EXPECT_EQ(id_of(u.edge_attrs("c", "c")), 8);
  EXPECT_EQ(u.edge_count(), 3u);

  // The plain projection looks at no weights: it keeps key 0 for a->b although that weighs 9
  // against 3.
  const DiGraph first = multidigraph_to_digraph(g);
  EXPECT_EQ(id_of(first.edge_attrs("a", "b")), 1);
  EXPECT_EQ(id_of(first.edge_attrs("c", "c")), 7);
}

// Node order with a hole, rows set apart from insertion order on both sides.
MultiDiGraph reordered_multidigraph() {
  // The first slot is freed later, so node order p, q, r, s no longer matches slot numbers from 0.
  MultiDiGraph g(CompatibilityMode::strict);
  g.add_node("gone", AttrMap());
  g.add_node("p", attrs({{"size", CgseValue::from_int(3)}}));
  for (const char* n : {"q", "r", "s"}) g.add_node(n, AttrMap());
  g.add_edge("p", "q", std::nullopt, w(2));
  g.add_edge("p", "r", std::nullopt, w(1));
  g.add_edge("r", "p", std::nullopt, w(5));
  g.add_edge("q", "r", std::nullopt, w(1));
  g.add_edge("s", "r", std::nullopt, w(1));
  // The two r->q edges weigh 7 and then 0, so the first key and the lightest key differ and the
  // two projections can be told apart.
  g.add_edge("r", "q", std::nullopt, w(7));
  g.add_edge("r", "q", std::nullopt, w(0));
  g.remove_node("gone");
  // Insertion would give p the successors q, r and r the predecessors p, q, s. All rows with more
  // than one entry that are set here are reversed, which replaying the edges in insertion order
  // cannot reproduce.
  g.set_row_orders({{"p", {"r", "q"}}, {"r", {"q", "p"}}}, {{"r", {"s", "q", "p"}}, {"p", {"r"}}});
  return g;
}

TEST(MultiDiGraphProjections, DirectedRowsFollowTheSourceOnBothSides) {
  const MultiDiGraph g = reordered_multidigraph();
  // Checks first that the source really has the set orders; otherwise the comparisons below could
  // pass on insertion order.
  ASSERT_EQ(names_of(g.successors("p")), (Names{"r", "q"}));
  ASSERT_EQ(names_of(g.predecessors("r")), (Names{"s", "q", "p"}));
  std::vector<DiGraph> both;
  both.push_back(multidigraph_to_digraph(g));
  both.push_back(project_multidigraph_min_weight(g, "w"));
  // The expected rows come from the source once and serve both projections, so successors and
  // predecessors are each held against the same lists.
  const auto rows = multidigraph_neighbor_rows(g);
  for (const DiGraph& d : both) {
    Names order;
    for (auto n : d.nodes()) order.emplace_back(n);
    EXPECT_EQ(order, (Names{"p", "q", "r", "s"}));
    EXPECT_EQ(*d.node_attrs("p"), attrs({{"size", CgseValue::from_int(3)}}));
    for (const auto& [name, listed] : rows.successors) EXPECT_EQ(names_of(d.successors(name)), listed) << name;
    for (const auto& [name, listed] : rows.predecessors) EXPECT_EQ(names_of(d.predecessors(name)), listed) << name;
  }
  // Parallel edges r->q: the collapse keeps the first, 7, and the minimum-weight form the second,
  // 0.
  EXPECT_EQ(*both[0].edge_attrs("r", "q"), w(7));
  EXPECT_EQ(*both[1].edge_attrs("r", "q"), w(0));
}

// The minimum-weight undirected projection is the plain one with other attributes: same nodes,
// same edges in the same order, same rows.
TEST(MultiDiGraphProjections, UndirectedMinWeightHasThePlainProjectionsShape) {
  const MultiDiGraph g = reordered_multidigraph();
  const Graph plain = multidigraph_to_undirected(g);
  const Graph light = project_multidigraph_undirected_min_weight(g, "w");
  EXPECT_EQ(node_names(light), node_names(plain));
  // Which attributes win must not affect when an edge is created: the first edge met for a pair
  // fixes its place and endpoints, even if a lighter one replaces its attributes.
  EXPECT_EQ(store_pairs(light), store_pairs(plain));
  for (const std::string& n : node_names(plain)) EXPECT_EQ(row(light, n), row(plain, n)) << n;
  EXPECT_EQ(*light.node_attrs("p"), *plain.node_attrs("p"));
  EXPECT_EQ(*light.edge_attrs("p", "r"), w(1));
  // p->r weighs 1 and r->p weighs 5. The plain form lets the later direction overwrite, the other
  // keeps the lighter.
  EXPECT_EQ(*plain.edge_attrs("p", "r"), w(5));
  EXPECT_EQ(*light.edge_attrs("q", "r"), w(0));
  // Only first keys merge here: 1 from q->r, then 7 from r->q. The 0 sits on r->q's second key, so
  // just the minimum-weight form sees it.
  EXPECT_EQ(*plain.edge_attrs("q", "r"), w(7));
}

TEST(MultiDiGraphProjections, PolicyIsACopyWithoutBuildRecords) {
  MultiDiGraph g(CompatibilityMode::hardened);
  g.add_edge("a", "b", std::nullopt, w(1));
  g.add_edge("b", "a", std::nullopt, w(2));
  g.add_node("c", AttrMap());
  const auto& log = g.runtime_policy().decision_log();
  // With an empty log, the equality checks below would hold even if nothing had been copied.
  ASSERT_FALSE(log.records().empty());
  const DiGraph d = multidigraph_to_digraph(g);
  const DiGraph dl = project_multidigraph_min_weight(g, "w");
  const Graph ul = project_multidigraph_undirected_min_weight(g, "w");
  // Equality rules out records added while building as well as records lost from the source.
  EXPECT_EQ(d.runtime_policy().decision_log(), log);
  EXPECT_EQ(dl.runtime_policy().decision_log(), log);
  EXPECT_EQ(ul.runtime_policy().decision_log(), log);
  EXPECT_EQ(d.mode(), CompatibilityMode::hardened);
  EXPECT_EQ(dl.mode(), CompatibilityMode::hardened);
  EXPECT_EQ(ul.mode(), CompatibilityMode::hardened);
  // The plain undirected projection ends with DiGraph::to_undirected, whose own records stay.
  const Graph u = multidigraph_to_undirected(g);
  EXPECT_EQ(u.runtime_policy().decision_log().records().size(), log.records().size() + 4);
}

// Against a direct reading of the rule on random multidigraphs: per unordered pair the strictly
// lightest keyed edge in the walk order over both directions.
TEST(MultiDiGraphProjections, RandomMultidigraphsMatchTheRule) {
  // The fixed seed makes each run build the same graphs, so a failure can be repeated.
  std::mt19937_64 rng(1512);
  for (int round = 0; round < 30; ++round) {
    MultiDiGraph g(CompatibilityMode::strict);
    const int n = 2 + static_cast<int>(rng() % 6);
    // Between 0 and 39 edges over 2 to 7 nodes: some rounds may have no edges, and crowded ones
    // have many parallels.
    const int m = static_cast<int>(rng() % 40);
    for (int e = 0; e < m; ++e) {
      // u and v are drawn independently, so self-loops occur too.
      const std::string u = std::to_string(rng() % n), v = std::to_string(rng() % n);
      // Only the weights 0 to 3 are used, so ties are frequent and the first-met rule matters.
      // None is negative, so comparing plain integers agrees with the default ranking.
      g.add_edge(u, v, std::nullopt, tagged(static_cast<std::int64_t>(rng() % 4), e));
    }
    // The maps hold pointers to attributes owned by g, which is not changed while they are in use.
    std::map<std::pair<std::string, std::string>, const AttrMap*> lightest, directed;
    for (const auto& e : g.edges_ordered()) {
      const std::string a(e.u), b(e.v);
      // Sorting the two names gives both directions one key. It serves the lookup only and says
      // nothing about how the edge is stored.
      const auto key = a < b ? std::pair{a, b} : std::pair{b, a};
      auto better = [&](const AttrMap* kept) {
        // Strictly less, so an equal weight leaves the earlier edge in place. A null pointer marks
        // a pair not met before.
        return !kept || e.attrs->get("w")->as_int() < kept->get("w")->as_int();
      };
      // Looking up a new pair inserts a null that is replaced at once, so no null stays and the
      // map's size is the number of pairs.
      if (better(lightest[key])) lightest[key] = e.attrs;
      if (better(directed[{a, b}])) directed[{a, b}] = e.attrs;
    }
    const Graph u = project_multidigraph_undirected_min_weight(g, "w");
    const DiGraph d = project_multidigraph_min_weight(g, "w");
    // The loops below look up only the expected pairs; the counts rule out additional edges.
    ASSERT_EQ(u.edge_count(), lightest.size());
    ASSERT_EQ(d.edge_count(), directed.size());
    for (const auto& [pair, attrs_kept] : lightest)
      EXPECT_EQ(id_of(u.edge_attrs(pair.first, pair.second)), id_of(attrs_kept));
    for (const auto& [pair, attrs_kept] : directed)
      EXPECT_EQ(id_of(d.edge_attrs(pair.first, pair.second)), id_of(attrs_kept));
    const Graph plain = multidigraph_to_undirected(g);
    // Random graphs must also keep the plain projection's edge order and endpoints.
    EXPECT_EQ(store_pairs(u), store_pairs(plain));
  }
}

}  // namespace
