// The single-pair hop-count, path and reachability kernels of the length entries, and the
// MultiGraph bidirectional Dijkstra search.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/multigraph_bidirectional_dijkstra.hpp"
#include "algorithms/shortest_paths/pair_lengths.hpp"
#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "weight_attrs_test_util.hpp"

namespace {

using qvx::algo::BidirectionalOutcome;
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

template <class Store>
Store build(const std::vector<std::string>& nodes, const Edges& edges) {
  Store g(CompatibilityMode::strict);
  for (const auto& n : nodes) g.add_node(n, AttrMap());
  for (const auto& [u, v] : edges) {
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
  for (const Case& c : {Case{"a", "d", 3, 3}, Case{"d", "a", 3, std::nullopt}, Case{"b", "b", 0, 0},
                        Case{"a", "e", std::nullopt, std::nullopt}, Case{"a", "zz", std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(std::string(c.s) + "->" + c.t);
    EXPECT_EQ(qvx::algo::bfs_shortest_path_length(g, c.s, c.t).value, c.undirected);
    EXPECT_EQ(qvx::algo::multigraph_bidirectional_bfs_path_length(mg, c.s, c.t), c.undirected);
    EXPECT_EQ(qvx::algo::bfs_has_path(g, c.s, c.t).value, c.undirected.has_value());
    EXPECT_EQ(directed_hops(c.s, c.t), c.directed);
    EXPECT_EQ(qvx::algo::multidigraph_bfs_path_length(mdg, c.s, c.t), c.directed);
    EXPECT_EQ(qvx::algo::bfs_has_path_directed(dg, c.s, c.t).value, c.directed.has_value());
  }
}

TEST(PairHopCounts, UndirectedCountersFollowTheQueue) {
  // Star around a with a tail b-f: the target f leaves the queue last.
  const auto g = build<Graph>({"a", "b", "c", "d", "f"}, {{"a", "b"}, {"a", "c"}, {"a", "d"}, {"b", "f"}});
  const auto out = qvx::algo::bfs_shortest_path_length(g, "a", "f");
  EXPECT_EQ(out.value, 2u);
  EXPECT_EQ(out.algorithm, "bfs_shortest_path_length");
  EXPECT_EQ(out.complexity, "O(|V| + |E|)");
  // Discovered: a, b, c, d, f. Scanned rows of a (3), b (2), c (1), d (1). Largest queue 3.
  EXPECT_EQ(out.nodes_touched, 5u);
  EXPECT_EQ(out.edges_scanned, 7u);
  EXPECT_EQ(out.queue_peak, 3u);
  const auto same = qvx::algo::bfs_shortest_path_length(g, "c", "c");
  EXPECT_EQ(same.value, 0u);
  EXPECT_EQ(same.nodes_touched, 1u);
}

TEST(PairHopCounts, DirectedPathTakesTheFirstParent) {
  // Two routes a->x->t and a->y->t; x is first in a's row. A direct a->t among three successors
  // answers at once.
  const auto two = build<DiGraph>({"a", "x", "y", "t"}, {{"a", "x"}, {"a", "y"}, {"x", "t"}, {"y", "t"}});
  EXPECT_EQ(qvx::algo::bfs_shortest_path_directed(two, "a", "t").value,
            (std::vector<std::string>{"a", "x", "t"}));
  const auto direct = build<DiGraph>({"a", "x", "y", "t"}, {{"a", "x"}, {"a", "y"}, {"a", "t"}, {"x", "t"}});
  EXPECT_EQ(qvx::algo::bfs_shortest_path_directed(direct, "a", "t").value, (std::vector<std::string>{"a", "t"}));
  EXPECT_EQ(qvx::algo::bfs_shortest_path_directed(direct, "t", "a").value, std::nullopt);
}

TEST(PairHopCounts, ParallelEdgesCountOnce) {
  const auto mg = build<MultiGraph>({"1", "2", "3"}, {{"1", "2"}, {"1", "2"}, {"2", "3"}, {"2", "3"}});
  EXPECT_EQ(qvx::algo::multigraph_bidirectional_bfs_path_length(mg, "1", "3"), 2u);
  const auto mdg = build<MultiDiGraph>({"1", "2", "3"}, {{"1", "2"}, {"1", "2"}, {"2", "1"}, {"2", "3"}});
  EXPECT_EQ(qvx::algo::multidigraph_bfs_path_length(mdg, "1", "3"), 2u);
  EXPECT_EQ(qvx::algo::multidigraph_bfs_path_length(mdg, "3", "1"), std::nullopt);
}

TEST(DirectedLengthSearch, WeightRuleAndEarlyExit) {
  struct Case {
    const char* name;
    AttrMap first;  // on s->t
    std::optional<double> length;
    bool refused;
  };
  std::vector<Case> cases;
  cases.push_back({"plain", wi(2), 2.0, false});
  cases.push_back({"negative", wi(-2), std::nullopt, true});
  cases.push_back({"infinite skipped, detour used", wf(kInf), 5.0, false});
  cases.push_back({"unparsable text", w(CgseValue::from_string("abc")), std::nullopt, true});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiGraph g(CompatibilityMode::strict);
    for (const char* n : {"s", "t", "m"}) g.add_node(n, AttrMap());
    g.add_edge("s", "t", std::move(c.first));
    g.add_edge("s", "m", wi(2));
    g.add_edge("m", "t", wi(3));
    const auto out = qvx::algo::dijkstra_shortest_path_length_directed(g, "s", "t", "w");
    EXPECT_EQ(out.unusable.has_value(), c.refused);
    ASSERT_EQ(out.path.has_value(), c.length.has_value());
    if (c.length) EXPECT_DOUBLE_EQ(out.path->length.value, *c.length);
  }
}

// ---- multigraph_bidirectional_dijkstra ----
struct BiCase {
  const char* name;
  std::vector<AttrMap> parallel;  // the edges joining s and t
  BidirectionalOutcome::Kind kind;
  double distance;
  bool integral;
};

BidirectionalOutcome run_parallel(std::vector<AttrMap> parallel) {
  MultiGraph g(CompatibilityMode::strict);
  g.add_node("s", AttrMap());
  g.add_node("t", AttrMap());
  for (AttrMap& m : parallel) g.add_edge("s", "t", std::nullopt, std::move(m));
  const auto rows = g.int_adj_rows();
  return qvx::algo::multigraph_bidirectional_dijkstra(g, *rows, 0, 1, "w");
}

TEST(MultigraphBidirectionalDijkstra, ParallelEdgesTable) {
  using K = BidirectionalOutcome::Kind;
  std::vector<BiCase> cases;
  auto add = [&](const char* name, std::vector<AttrMap> p, K kind, double d, bool integral) {
    cases.push_back(BiCase{name, std::move(p), kind, d, integral});
  };
  {
    std::vector<AttrMap> p;
    p.push_back(wi(3));
    p.push_back(wf(1.5));
    add("3 and 1.5", std::move(p), K::Path, 1.5, false);
  }
  {
    std::vector<AttrMap> p;
    p.push_back(wi(3));
    p.push_back(wi(2));
    add("3 and 2", std::move(p), K::Path, 2.0, true);
  }
  {
    std::vector<AttrMap> p;
    p.push_back(wi(-5));
    p.push_back(wf(0.5));
    add("-5 refused", std::move(p), K::Unusable, 0, false);
  }
  {
    std::vector<AttrMap> p;
    p.push_back(w(CgseValue::from_string("abc")));
    add("text abc refused", std::move(p), K::Unusable, 0, false);
  }
  {
    std::vector<AttrMap> p;
    p.push_back(w(CgseValue::from_string("2.5")));
    add("text 2.5", std::move(p), K::Path, 2.5, false);
  }
  {
    std::vector<AttrMap> p;
    p.push_back(wf(kInf));
    p.push_back(wi(4));
    add("inf loses to 4", std::move(p), K::Path, 4.0, true);
  }
  {
    std::vector<AttrMap> p;
    p.push_back(wf(kInf));
    add("only inf: no step", std::move(p), K::NoPath, 0, false);
  }
  for (BiCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = run_parallel(std::move(c.parallel));
    EXPECT_EQ(out.kind, c.kind);
    if (c.kind == K::Unusable) {
      ASSERT_TRUE(out.unusable.has_value());
      EXPECT_EQ(out.unusable->u, 0u);
      EXPECT_EQ(out.unusable->v, 1u);
    }
    if (c.kind != K::Path) continue;
    EXPECT_EQ(out.nodes, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_DOUBLE_EQ(out.distance, c.distance);
    EXPECT_EQ(out.integral, c.integral);
  }
}

TEST(MultigraphBidirectionalDijkstra, PathAndComponents) {
  const auto g = build<MultiGraph>({"0", "1", "2", "3", "4"}, {{"0", "1"}, {"1", "2"}, {"2", "3"}});
  const auto rows = g.int_adj_rows();
  const auto out = qvx::algo::multigraph_bidirectional_dijkstra(g, *rows, 0, 3, "w");
  ASSERT_EQ(out.kind, BidirectionalOutcome::Kind::Path);
  EXPECT_EQ(out.nodes, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_DOUBLE_EQ(out.distance, 3.0);
  EXPECT_TRUE(out.integral);
  EXPECT_EQ(qvx::algo::multigraph_bidirectional_dijkstra(g, *rows, 0, 4, "w").kind,
            BidirectionalOutcome::Kind::NoPath);
}

TEST(MultigraphBidirectionalDijkstra, ScratchReusedAcrossSizes) {
  // A long weighted ring first, then a small graph on the same thread: the small search must see
  // none of the big one's state.
  MultiGraph big(CompatibilityMode::strict);
  const int n = 300;
  for (int i = 0; i < n; ++i) big.add_node(std::to_string(i), AttrMap());
  for (int i = 0; i < n; ++i) big.add_edge(std::to_string(i), std::to_string((i + 1) % n), std::nullopt, wi(i % 3 + 1));
  const auto big_rows = big.int_adj_rows();
  const auto far = qvx::algo::multigraph_bidirectional_dijkstra(big, *big_rows, 0, n / 2, "w");
  ASSERT_EQ(far.kind, BidirectionalOutcome::Kind::Path);
  EXPECT_EQ(far.nodes.front(), 0u);
  EXPECT_EQ(far.nodes.back(), static_cast<std::uint32_t>(n / 2));
  // The ring's two halves: weights 1,2,3,1,2,3,... both ways sum to the same 300 per full turn.
  double forward = 0;
  for (int i = 0; i < n / 2; ++i) forward += i % 3 + 1;
  double backward = 0;
  for (int i = n / 2; i < n; ++i) backward += i % 3 + 1;
  EXPECT_DOUBLE_EQ(far.distance, std::min(forward, backward));
  const auto small = build<MultiGraph>({"x", "y", "z"}, {{"x", "y"}});
  const auto small_rows = small.int_adj_rows();
  EXPECT_EQ(qvx::algo::multigraph_bidirectional_dijkstra(small, *small_rows, 0, 2, "w").kind,
            BidirectionalOutcome::Kind::NoPath);
  const auto again = qvx::algo::multigraph_bidirectional_dijkstra(small, *small_rows, 1, 0, "w");
  EXPECT_EQ(again.nodes, (std::vector<std::uint32_t>{1, 0}));
  EXPECT_DOUBLE_EQ(again.distance, 1.0);
}
// (end of multigraph_bidirectional_dijkstra)

}  // namespace
