// The single-pair hop-count, path and reachability kernels of the length entries, and the
// MultiGraph bidirectional Dijkstra search over parallel edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/bidirectional_dijkstra.hpp"
#include "algorithms/shortest_paths/pair_lengths.hpp"
#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "weight_attrs_test_util.hpp"

namespace {

using qvx::algo::BidirectionalPathOutcome;
using Kind = qvx::algo::BidirectionalPathOutcome::Kind;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;
using qvx_classes::MultiDiGraph;
using qvx_classes::MultiGraph;
using weight_attrs_test::kInf;
using weight_attrs_test::w;
using weight_attrs_test::wf;
using weight_attrs_test::wi;

using Edges = std::vector<std::pair<std::string, std::string>>;

// Adds the nodes before the edges, in list order, so a node's index is its place in `nodes`; the
// tests that compare index paths such as {0, 1, 2, 3} rely on this. Edges carry empty attributes,
// hence no "w".
template <class Store>
Store build(const std::vector<std::string>& nodes, const Edges& edges) {
  Store g(CompatibilityMode::strict);
  for (const auto& n : nodes) g.add_node(n, AttrMap());
  for (const auto& [u, v] : edges) {
    // The multi stores take a key argument that the simple ones lack. `if constexpr` discards the
    // other branch for a given Store, so one template compiles for all four. The nullopt leaves
    // the choice of key to the store, and a repeated pair becomes a parallel edge.
    if constexpr (std::is_same_v<Store, MultiGraph> || std::is_same_v<Store, MultiDiGraph>)
      g.add_edge(u, v, std::nullopt, AttrMap());
    else
      g.add_edge(u, v, AttrMap());
  }
  return g;
}

// a-b-c-d plus e alone; on the directed stores the edges point a->b->c->d.
const std::vector<std::string> kNodes{"a", "b", "c", "d", "e"};
const Edges kChain{{"a", "b"}, {"b", "c"}, {"c", "d"}};

TEST(PairHopCounts, EveryShapeAgreesOnTheChain) {
  const auto g = build<Graph>(kNodes, kChain);
  const auto dg = build<DiGraph>(kNodes, kChain);
  const auto mg = build<MultiGraph>(kNodes, kChain);
  const auto mdg = build<MultiDiGraph>(kNodes, kChain);
  // Turns the directed path into a hop count: a, b, c, d is four nodes, so 3 hops, and a path of
  // one node gives 0. The empty result must be handled first, since there is no node list to
  // measure.
  auto directed_hops = [&](const char* s, const char* t) -> std::optional<std::uint64_t> {
    const auto p = qvx::algo::bfs_shortest_path_directed(dg, s, t).value;
    if (!p) return std::nullopt;
    return p->size() - 1;
  };
  struct Case {
    const char* s;
    const char* t;
    std::optional<std::uint64_t> undirected;
    std::optional<std::uint64_t> directed;
  };
  // d to a separates the two columns: 3 hops when edges run both ways, none along the arrows. b to
  // b is a real answer of 0, not an empty one. The isolated e and the unknown name zz give the
  // same empty result here.
  for (const Case& c : {Case{"a", "d", 3, 3}, Case{"d", "a", 3, std::nullopt}, Case{"b", "b", 0, 0},
                        Case{"a", "e", std::nullopt, std::nullopt}, Case{"a", "zz", std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(std::string(c.s) + "->" + c.t);
    EXPECT_EQ(qvx::algo::bfs_shortest_path_length(g, c.s, c.t).value, c.undirected);
    EXPECT_EQ(qvx::algo::multigraph_bidirectional_bfs_path_length(mg, c.s, c.t), c.undirected);
    // Reachability has to agree with the length being present, not with it being nonzero: b to b
    // has length 0 and still counts as reachable.
    EXPECT_EQ(qvx::algo::bfs_has_path(g, c.s, c.t).value, c.undirected.has_value());
    EXPECT_EQ(directed_hops(c.s, c.t), c.directed);
    EXPECT_EQ(qvx::algo::multidigraph_bfs_path_length(mdg, c.s, c.t), c.directed);
    EXPECT_EQ(qvx::algo::bfs_has_path_directed(dg, c.s, c.t).value, c.directed.has_value());
  }
}

TEST(PairHopCounts, UndirectedCountersFollowTheQueue) {
  // Star around a with a tail b-f: the target f leaves the queue last.
  const auto g = build<Graph>({"a", "b", "c", "d", "f"}, {{"a", "b"}, {"a", "c"}, {"a", "d"}, {"b", "f"}});
  // The search goes a, then b, c, d, then f through b, so f is two hops away.
  const auto out = qvx::algo::bfs_shortest_path_length(g, "a", "f");
  EXPECT_EQ(out.value, 2u);
  EXPECT_EQ(out.algorithm, "bfs_shortest_path_length");
  EXPECT_EQ(out.complexity, "O(|V| + |E|)");
  // Discovered: a, b, c, d, f. Scanned rows of a (3), b (2), c (1), d (1). Largest queue 3.
  EXPECT_EQ(out.nodes_touched, 5u);
  // The rows hold 8 entries in all, two for each of the four edges. The expected 7 leaves out f's
  // own row, because the search stops when f leaves the queue.
  EXPECT_EQ(out.edges_scanned, 7u);
  // Scanning a queues b, c and d. Taking b out and putting f in brings the queue back to 3, so the
  // peak is never 4.
  EXPECT_EQ(out.queue_peak, 3u);
  // With source and target equal, the answer is 0 and the source is the one node touched.
  const auto same = qvx::algo::bfs_shortest_path_length(g, "c", "c");
  EXPECT_EQ(same.value, 0u);
  EXPECT_EQ(same.nodes_touched, 1u);
}

TEST(PairHopCounts, DirectedPathTakesTheFirstParent) {
  // Two routes a->x->t and a->y->t; x is first in a's row. A direct a->t among three successors
  // answers at once.
  const auto two = build<DiGraph>({"a", "x", "y", "t"}, {{"a", "x"}, {"a", "y"}, {"x", "t"}, {"y", "t"}});
  // x and y are both one hop from a, and x is scanned first, so t gets x as its parent. The later
  // edge y->t must not replace it.
  EXPECT_EQ(qvx::algo::bfs_shortest_path_directed(two, "a", "t").value,
            (std::vector<std::string>{"a", "x", "t"}));
  // t is the last of a's three successors, and x->t also exists. The answer must still be the
  // one-hop path, not a route through x.
  const auto direct = build<DiGraph>({"a", "x", "y", "t"}, {{"a", "x"}, {"a", "y"}, {"a", "t"}, {"x", "t"}});
  EXPECT_EQ(qvx::algo::bfs_shortest_path_directed(direct, "a", "t").value, (std::vector<std::string>{"a", "t"}));
  // t has no outgoing edge, so the reverse query ends with no path at all.
  EXPECT_EQ(qvx::algo::bfs_shortest_path_directed(direct, "t", "a").value, std::nullopt);
}

TEST(PairHopCounts, ParallelEdgesCountOnce) {
  // Four edges join two pairs. The count follows neighbours, not edges, so 1 to 3 is 2 hops.
  const auto mg = build<MultiGraph>({"1", "2", "3"}, {{"1", "2"}, {"1", "2"}, {"2", "3"}, {"2", "3"}});
  EXPECT_EQ(qvx::algo::multigraph_bidirectional_bfs_path_length(mg, "1", "3"), 2u);
  // The extra 2->1 edge makes a cycle between 1 and 2 that the search must get past. Node 3 has no
  // outgoing edge, so the way back from it is empty.
  const auto mdg = build<MultiDiGraph>({"1", "2", "3"}, {{"1", "2"}, {"1", "2"}, {"2", "1"}, {"2", "3"}});
  EXPECT_EQ(qvx::algo::multidigraph_bfs_path_length(mdg, "1", "3"), 2u);
  EXPECT_EQ(qvx::algo::multidigraph_bfs_path_length(mdg, "3", "1"), std::nullopt);
}

// Each case changes the weight of the direct edge s->t, while the detour s->m->t stays at 2 + 3 =
// 5. The result shows whether the direct edge was used, skipped or refused.
TEST(DirectedLengthSearch, WeightRuleAndEarlyExit) {
  struct Case {
    const char* name;
    AttrMap first;  // on s->t
    // Empty when no path is expected. `refused` is checked separately, since it concerns a weight
    // the search could not use.
    std::optional<double> length;
    bool refused;
  };
  std::vector<Case> cases;
  cases.push_back({"plain", wi(2), 2.0, false});
  // A negative weight stops the search with no path, even though the detour of 5 is available. An
  // infinite weight, in the next case, just takes its edge out of play.
  cases.push_back({"negative", wi(-2), std::nullopt, true});
  cases.push_back({"infinite skipped, detour used", wf(kInf), 5.0, false});
  cases.push_back({"unparsable text", w(CgseValue::from_string("abc")), std::nullopt, true});
  // The loop variable is a non-const reference because the attribute map is moved out of the case
  // into the store.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiGraph g(CompatibilityMode::strict);
    for (const char* n : {"s", "t", "m"}) g.add_node(n, AttrMap());
    g.add_edge("s", "t", std::move(c.first));
    g.add_edge("s", "m", wi(2));
    g.add_edge("m", "t", wi(3));
    const auto out = qvx::algo::dijkstra_shortest_path_length_directed(g, "s", "t", "w");
    EXPECT_EQ(out.unusable.has_value(), c.refused);
    // An ASSERT, so that a missing path ends the test before `out.path` is dereferenced below.
    ASSERT_EQ(out.path.has_value(), c.length.has_value());
    if (c.length) {
      EXPECT_DOUBLE_EQ(out.path->length.value, *c.length);
    }
  }
}

// ---- the MultiGraph bidirectional Dijkstra ----
struct BiCase {
  const char* name;
  std::vector<AttrMap> parallel;  // the edges joining s and t
  Kind kind;
  // Compared only when `kind` is Found; the 0 in the NoPath rows is not checked.
  double distance;
  // The expected `float_is_exact()` of the length: true in the rows where the winning weight is an
  // integer, false for 1.5 and for the text "2.5".
  bool integral;
  // Refused rows also expect NoPath, so this flag is what tells an unusable weight from a plain
  // lack of a path.
  bool refused;
};

// Joins s and t by one edge per map. s is added first, so the nodes have indices 0 and 1, which
// the table test expects as the path. The vector is taken by value so that its maps can be moved
// into the store.
BidirectionalPathOutcome run_parallel(std::vector<AttrMap> parallel) {
  MultiGraph g(CompatibilityMode::strict);
  g.add_node("s", AttrMap());
  g.add_node("t", AttrMap());
  for (AttrMap& m : parallel) g.add_edge("s", "t", std::nullopt, std::move(m));
  return qvx::algo::multigraph_bidirectional_dijkstra_cached(g, "s", "t", "w");
}

// Elements of an initializer_list are const and cannot be moved from, so the list holds functions
// that make the maps. Lambdas without captures convert to these function pointers.
std::vector<AttrMap> maps(std::initializer_list<AttrMap (*)()> makers) {
  std::vector<AttrMap> out;
  for (auto make : makers) out.push_back(make());
  return out;
}

TEST(MultigraphBidirectionalDijkstra, ParallelEdgesTable) {
  std::vector<BiCase> cases;
  cases.push_back({"3 and 1.5", maps({[] { return wi(3); }, [] { return wf(1.5); }}), Kind::Found, 1.5, false, false});
  cases.push_back({"3 and 2", maps({[] { return wi(3); }, [] { return wi(2); }}), Kind::Found, 2.0, true, false});
  // One bad edge refuses the search, although its parallel edge of 0.5 could be used alone.
  cases.push_back({"-5 refused, not read as 1.0", maps({[] { return wi(-5); }, [] { return wf(0.5); }}), Kind::NoPath,
                   0, false, true});
  cases.push_back({"text abc refused", maps({[] { return w(CgseValue::from_string("abc")); }}), Kind::NoPath, 0, false,
                   true});
  cases.push_back({"text 2.5", maps({[] { return w(CgseValue::from_string("2.5")); }}), Kind::Found, 2.5, false, false});
  // The skipped infinite float leaves no mark on the result: the length is 4 and still counts as
  // exact.
  cases.push_back({"inf loses to 4", maps({[] { return wf(kInf); }, [] { return wi(4); }}), Kind::Found, 4.0, true,
                   false});
  // Skipping the one edge leaves s and t unjoined, which is NoPath without a refusal.
  cases.push_back({"only inf: no step", maps({[] { return wf(kInf); }}), Kind::NoPath, 0, false, false});
  for (BiCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = run_parallel(std::move(c.parallel));
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.pair.unusable.has_value(), c.refused);
    if (c.kind != Kind::Found) continue;
    ASSERT_TRUE(out.pair.path.has_value());
    EXPECT_EQ(out.pair.path->nodes, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_DOUBLE_EQ(out.pair.path->length.value, c.distance);
    EXPECT_EQ(out.pair.path->length.float_is_exact(), c.integral);
  }
}

TEST(MultigraphBidirectionalDijkstra, PathAndComponents) {
  // The edges have no "w" and count as 1 each, so 0 to 3 weighs 3.0 and stays exact. Node 4 is
  // isolated.
  const auto g = build<MultiGraph>({"0", "1", "2", "3", "4"}, {{"0", "1"}, {"1", "2"}, {"2", "3"}});
  const auto out = qvx::algo::multigraph_bidirectional_dijkstra_cached(g, "0", "3", "w");
  ASSERT_EQ(out.kind, Kind::Found);
  EXPECT_EQ(out.pair.path->nodes, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_DOUBLE_EQ(out.pair.path->length.value, 3.0);
  EXPECT_TRUE(out.pair.path->length.float_is_exact());
  EXPECT_EQ(qvx::algo::multigraph_bidirectional_dijkstra_cached(g, "0", "4", "w").kind, Kind::NoPath);
  // Unlike the hop counters, which return an empty value for both, this search tells an unknown
  // endpoint from an unreachable one.
  EXPECT_EQ(qvx::algo::multigraph_bidirectional_dijkstra_cached(g, "0", "zz", "w").kind, Kind::EndpointMissing);
}

TEST(MultigraphBidirectionalDijkstra, RingTakesTheLighterSide) {
  // Weights 1, 2, 3, 1, 2, 3, ... around a ring of 301 nodes: the two sides between 0 and 150
  // differ, and both searches must meet on the lighter one.
  MultiGraph g(CompatibilityMode::strict);
  // An odd ring has sides of different length: from 0 to 150 there are 150 edges one way and 151
  // the other.
  const int n = 301;
  for (int i = 0; i < n; ++i) g.add_node(std::to_string(i), AttrMap());
  // Edge i joins node i to the next one, and the modulo makes the last edge, 300 to 0, close the
  // ring.
  for (int i = 0; i < n; ++i) g.add_edge(std::to_string(i), std::to_string((i + 1) % n), std::nullopt, wi(i % 3 + 1));
  double forward = 0, backward = 0;
  // Forward takes edges 0 to 149, fifty rounds of 1 + 2 + 3 = 300. Backward takes edges 150 to
  // 300, the same 300 plus a final weight of 1, so 301.
  for (int i = 0; i < n / 2; ++i) forward += i % 3 + 1;
  for (int i = n / 2; i < n; ++i) backward += i % 3 + 1;
  // Were the sides equal, the minimum below would not show which one was taken.
  ASSERT_NE(forward, backward);
  const auto out = qvx::algo::multigraph_bidirectional_dijkstra_cached(g, "0", std::to_string(n / 2), "w");
  ASSERT_EQ(out.kind, Kind::Found);
  EXPECT_DOUBLE_EQ(out.pair.path->length.value, std::min(forward, backward));
  // Nodes were added in numeric order, so an index equals the number in the name.
  EXPECT_EQ(out.pair.path->nodes.front(), 0u);
  EXPECT_EQ(out.pair.path->nodes.back(), static_cast<std::uint32_t>(n / 2));
}
// (end of the MultiGraph bidirectional Dijkstra)

}  // namespace
