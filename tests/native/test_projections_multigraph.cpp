// The simple projections of the MultiGraph store: the collapse to the first parallel edge, the
// minimum-weight projection and their weight reading.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/projection_rows.hpp"
#include "classes/projections.hpp"
#include "graph_store_test_util.hpp"

namespace {

using graph_store_test::attrs;
using graph_store_test::canonical;
using graph_store_test::Names;
using graph_store_test::node_names;
using graph_store_test::Pairs;
using graph_store_test::row;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::Graph;
using qvx_classes::MultiGraph;
using qvx_classes::multigraph_neighbor_rows;
using qvx_classes::multigraph_to_graph;
using qvx_classes::project_multigraph_min_weight;
using qvx_classes::projection_weight;

// Checks that the store answered with a key. A failed ASSERT returns from this helper only, so the
// calling test goes on with the failure recorded.
void add(MultiGraph& g, std::string_view u, std::string_view v, std::uint64_t key, AttrMap a) {
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(g.add_edge(u, v, key, std::move(a))));
}

// Both projections of one store, for the checks they share.
std::vector<Graph> both(const MultiGraph& g) {
  // The collapse comes first and the minimum-weight form second. The graphs are returned by value
  // and can outlive the calls that built them.
  std::vector<Graph> out;
  out.push_back(multigraph_to_graph(g));
  out.push_back(project_multigraph_min_weight(g, "w"));
  return out;
}

AttrMap w(std::int64_t x) { return attrs({{"w", CgseValue::from_int(x)}}); }

// A null map, a missing key and a value that is no integer give -1, which none of the ids used
// here equals.
std::int64_t int_at(const AttrMap* m, const char* key) {
  if (m == nullptr || m->get(key) == nullptr || !m->get(key)->is_int()) return -1;
  return m->get(key)->as_int();
}

TEST(MultiGraphProjections, CollapseKeepsTheFirstKeyMinWeightTheLightest) {
  MultiGraph g(CompatibilityMode::strict);
  add(g, "1", "2", 0, w(5));  // key 'a'
  // The endpoints are given the other way round and still join the same pair, as the graph is
  // undirected.
  add(g, "2", "1", 1, w(1));  // key 'b'

  const Graph first = multigraph_to_graph(g);
  EXPECT_EQ(first.edge_count(), 1u);
  EXPECT_EQ(*first.edge_attrs("1", "2"), w(5));

  const Graph light = project_multigraph_min_weight(g, "w");
  EXPECT_EQ(light.edge_count(), 1u);
  EXPECT_EQ(*light.edge_attrs("1", "2"), w(1));
  // Both projections have been built by now, and the two parallel edges are still in the source.
  EXPECT_EQ(g.edge_count(), 2u);  // the source is untouched
}

TEST(MultiGraphProjections, TiesGoToTheFirstKeyAndSelfLoopsArePairs) {
  MultiGraph g(CompatibilityMode::strict);
  auto tagged = [](std::int64_t weight, std::int64_t id) {
    return attrs({{"w", CgseValue::from_int(weight)}, {"id", CgseValue::from_int(id)}});
  };
  add(g, "x", "y", 0, tagged(3, 1));
  add(g, "x", "y", 1, tagged(3, 2));  // equal weight: not taken
  add(g, "x", "y", 2, tagged(2, 3));  // strictly lighter: taken
  add(g, "x", "y", 3, tagged(2, 4));
  add(g, "x", "x", 0, tagged(7, 5));
  add(g, "x", "x", 1, tagged(6, 6));

  const Graph light = project_multigraph_min_weight(g, "w");
  // Weights 3, 3, 2, 2 in key order: id 1 is kept, id 2 only ties, id 3 is strictly lighter and id
  // 4 ties with it.
  EXPECT_EQ(int_at(light.edge_attrs("x", "y"), "id"), 3);
  // A self-loop competes among its own parallels, where 6 beats 7.
  EXPECT_EQ(int_at(light.edge_attrs("x", "x"), "id"), 6);
  const Graph first = multigraph_to_graph(g);
  EXPECT_EQ(int_at(first.edge_attrs("x", "y"), "id"), 1);
  EXPECT_EQ(int_at(first.edge_attrs("x", "x"), "id"), 5);
  // Six keyed edges leave two pairs, x-y and the loop x-x.
  EXPECT_EQ(light.edge_count(), 2u);
  EXPECT_EQ(first.edge_count(), 2u);
}

TEST(MultiGraphProjections, WeightReading) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    AttrMap map;
    double expected;
  };
  // Each case gives a rank used to compare parallel edges, with the smallest winning. No expected
  // value is NaN, which would equal nothing, not even itself.
  const std::vector<Case> cases = {
      {"true", attrs({{"w", CgseValue::from_bool(true)}}), 1.0},
      {"false", attrs({{"w", CgseValue::from_bool(false)}}), 0.0},
      {"int", attrs({{"w", CgseValue::from_int(4)}}), 4.0},
      {"float", attrs({{"w", CgseValue::from_float(0.25)}}), 0.25},
      {"numeric text", attrs({{"w", CgseValue::from_string("2.5")}}), 2.5},
      {"missing", attrs({{"other", CgseValue::from_int(9)}}), 1.0},
      {"empty map", AttrMap(), 1.0},
      // +inf takes no edge: it loses to every finite weight
      {"infinity", attrs({{"w", CgseValue::from_float(inf)}}), inf},
      {"infinity text", attrs({{"w", CgseValue::from_string("Infinity")}}), inf},
      // unusable values rank before everything, so the search meets and refuses them
      {"negative int", attrs({{"w", CgseValue::from_int(-4)}}), -inf},
      {"nested map", attrs({{"w", CgseValue::from_map(w(3))}}), -inf},
      {"unparsable text", attrs({{"w", CgseValue::from_string("heavy")}}), -inf},
      {"negative infinity", attrs({{"w", CgseValue::from_float(-inf)}}), -inf},
      {"NaN", attrs({{"w", CgseValue::from_float(nan)}}), -inf},
  };
  // Infinities of the same sign compare equal, so exact comparison works for all the cases.
  for (const Case& c : cases) EXPECT_EQ(projection_weight(c.map, "w"), c.expected) << c.what;
}

// Each pair holds one edge that should win and one that should lose, placed first for some pairs
// and second for others, so position alone cannot explain the outcome.
TEST(MultiGraphProjections, UnusableWeightsSurviveInfinityLoses) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  MultiGraph g(CompatibilityMode::strict);
  add(g, "a", "b", 0, attrs({{"w", CgseValue::from_float(2.0)}}));
  // NaN ranks as minus infinity and so beats 2.0. Compared directly, NaN is less than nothing and
  // would have been dropped.
  add(g, "a", "b", 1, attrs({{"w", CgseValue::from_float(nan)}}));  // unusable: kept for the search to refuse
  add(g, "a", "c", 0, attrs({{"w", CgseValue::from_string("0.5")}}));
  add(g, "a", "c", 1, attrs({{"w", CgseValue::from_string("oops")}}));  // unusable, listed later: still kept
  add(g, "b", "c", 0, AttrMap());                                       // missing: 1.0
  // The missing weight counts as 1.0 and false as 0.0, so the second key wins.
  add(g, "b", "c", 1, attrs({{"w", CgseValue::from_bool(false)}}));     // 0.0
  add(g, "c", "d", 0, attrs({{"w", CgseValue::from_float(inf)}}));
  // Plus infinity comes first here, so it has to be displaced, not merely passed over.
  add(g, "c", "d", 1, attrs({{"w", CgseValue::from_int(5)}}));  // finite beats +inf
  add(g, "d", "e", 0, attrs({{"w", CgseValue::from_int(-2)}}));
  add(g, "d", "e", 1, attrs({{"w", CgseValue::from_int(1)}}));  // -2 survives with its value

  const Graph light = project_multigraph_min_weight(g, "w");
  // NaN is unequal to itself, so the value is tested directly and not by comparing whole maps.
  EXPECT_TRUE(std::isnan(light.edge_attrs("a", "b")->get("w")->as_float()));
  EXPECT_EQ(*light.edge_attrs("a", "c"), attrs({{"w", CgseValue::from_string("oops")}}));
  EXPECT_EQ(*light.edge_attrs("b", "c"), attrs({{"w", CgseValue::from_bool(false)}}));
  EXPECT_EQ(*light.edge_attrs("c", "d"), w(5));
  // The rank only decides the choice. The edge keeps its own attributes, so -2 is found here and
  // not minus infinity.
  EXPECT_EQ(*light.edge_attrs("d", "e"), w(-2));
}

// Node order (with a removed node's slot reused), node maps, rows set apart from insertion order.
MultiGraph reordered_multigraph() {
  MultiGraph g(CompatibilityMode::strict);
  g.add_node("gone", AttrMap());
  g.add_node("b", attrs({{"colour", CgseValue::from_string("red")}}));
  g.add_node("c", AttrMap());
  g.remove_node("gone");
  // Walking slots in number order would put a first. The projections have to follow node order
  // instead: b, c, a, lonely.
  g.add_node("a", AttrMap());  // takes the freed slot 0 but comes last in node order
  add(g, "a", "b", 0, w(4));
  add(g, "b", "c", 0, w(2));
  add(g, "c", "a", 0, w(1));
  // The second c-a edge is heavier, so both projections keep key 0 and differ in nothing the
  // shared checks look at.
  add(g, "c", "a", 1, w(3));
  g.add_node("lonely", AttrMap());
  // Insertion builds b's row as a, c and c's as b, a. Both are reversed, so replaying the edges
  // alone would give the wrong rows.
  g.set_row_orders({{"b", {"c", "a"}}, {"c", {"a", "b"}}});
  return g;
}

TEST(MultiGraphProjections, NodesRowsAndEdgeOrderFollowTheSource) {
  const MultiGraph g = reordered_multigraph();
  const Names order = {"b", "c", "a", "lonely"};
  // One set of expectations covers both projections, since they may differ only in which parallel
  // edge's attributes they keep.
  for (const Graph& p : both(g)) {
    EXPECT_EQ(node_names(p), order);
    EXPECT_EQ(*p.node_attrs("b"), attrs({{"colour", CgseValue::from_string("red")}}));
    EXPECT_TRUE(p.node_attrs("a")->empty());
    // Covers the row of lonely too, which is empty.
    for (const auto& [name, neighbours] : multigraph_neighbor_rows(g)) EXPECT_EQ(row(p, name), neighbours) << name;
    EXPECT_EQ(row(p, "b"), (Names{"c", "a"}));
    EXPECT_EQ(row(p, "c"), (Names{"a", "b"}));
    // Edge order as the multigraph's walk gives its pairs, endpoints as it gives them.
    Pairs walk;
    // Dropping repeats by looking only at the last pair relies on parallel edges coming one after
    // another in the walk. The two c-a edges give one entry.
    for (const auto& e : g.edges_ordered())
      if (walk.empty() || walk.back() != std::pair<std::string, std::string>(e.u, e.v)) walk.emplace_back(e.u, e.v);
    Pairs stored;
    for (const auto& e : p.edges_in_store_order()) stored.emplace_back(e.u, e.v);
    // Endpoints are compared as ordered pairs, so an edge stored the other way round would fail.
    EXPECT_EQ(stored, walk);
  }
}

TEST(MultiGraphProjections, PolicyIsACopyWithoutBuildRecords) {
  MultiGraph g(CompatibilityMode::hardened);
  add(g, "p", "q", 0, w(1));
  add(g, "q", "r", 0, w(1));
  g.add_node("s", AttrMap());
  const auto& source_log = g.runtime_policy().decision_log();
  // An empty log would make the equality below hold without any copying.
  ASSERT_FALSE(source_log.records().empty());
  for (const Graph& p : both(g)) {
    EXPECT_EQ(p.mode(), CompatibilityMode::hardened);
    EXPECT_EQ(p.runtime_policy().mode(), CompatibilityMode::hardened);
    // Each projection creates nodes and edges in hardened mode, yet its log must show the source's
    // records and nothing more.
    EXPECT_EQ(p.runtime_policy().decision_log(), source_log);
  }
}

TEST(MultiGraphProjections, EmptyAndEdgelessStores) {
  MultiGraph g(CompatibilityMode::strict);
  // An empty store gives an empty graph, not an error.
  EXPECT_EQ(multigraph_to_graph(g).node_count(), 0u);
  g.add_node("only", AttrMap());
  // A node without edges is carried over too, so nodes do not depend on edges being projected.
  const Graph p = project_multigraph_min_weight(g, "w");
  EXPECT_EQ(node_names(p), (Names{"only"}));
  EXPECT_EQ(p.edge_count(), 0u);
}

// Against a direct reading of the rule on random multigraphs: per pair the strictly lightest key
// in key order, and the collapse's first key.
TEST(MultiGraphProjections, RandomMultigraphsMatchTheRule) {
  // Fixed seed, so the same thirty graphs are built on every run.
  std::mt19937_64 rng(20261215);
  for (int round = 0; round < 30; ++round) {
    MultiGraph g(CompatibilityMode::strict);
    // From 2 to 8 nodes with at most 39 edges, the ends drawn independently: parallel edges,
    // self-loops and isolated pairs all come up.
    const int n = 2 + static_cast<int>(rng() % 7);
    const int m = static_cast<int>(rng() % 40);
    for (int e = 0; e < m; ++e) {
      const std::string u = std::to_string(rng() % n), v = std::to_string(rng() % n);
      // With weights 0 to 3 many parallels tie. The id, which is the edge's number in the round,
      // makes each map unique, so comparing maps shows which edge was kept.
      AttrMap a =
          attrs({{"w", CgseValue::from_int(static_cast<std::int64_t>(rng() % 4))}, {"id", CgseValue::from_int(e)}});
      // Without a given key the store picks one, so the check below reads the keys back instead of
      // assuming them.
      ASSERT_TRUE(std::holds_alternative<std::uint64_t>(g.add_edge(u, v, std::nullopt, std::move(a))));
    }
    const Graph light = project_multigraph_min_weight(g, "w");
    const Graph first = multigraph_to_graph(g);
    std::size_t pairs = 0;
    for (const auto& e : g.edges_ordered()) {
      const auto keyed = g.keyed_edges_between(e.u, e.v);
      ASSERT_TRUE(keyed.has_value());
      // The walk visits each parallel edge; only the one holding the pair's first key goes on, so
      // a pair with three edges is counted and checked once.
      if (keyed->front().first != e.key) continue;  // one check per pair
      ++pairs;
      // Starts at the first key and moves only to a strictly lighter edge, so weights 2, 1, 1
      // select the second.
      const AttrMap* lightest = keyed->front().second;
      for (const auto& [k, a] : *keyed)
        if (a->get("w")->as_int() < lightest->get("w")->as_int()) lightest = a;
      EXPECT_EQ(*light.edge_attrs(e.u, e.v), *lightest);
      EXPECT_EQ(*first.edge_attrs(e.u, e.v), *keyed->front().second);
    }
    // The lookups cover the pairs of the source; the counts show that neither projection holds
    // more edges than that.
    EXPECT_EQ(light.edge_count(), pairs);
    EXPECT_EQ(first.edge_count(), pairs);
  }
}

}  // namespace
