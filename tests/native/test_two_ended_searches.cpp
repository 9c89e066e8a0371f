// The two-ended searches and A* on the simple stores: the display steps of the breadth-first path,
// the meeting rule and refusals of the two-ended Dijkstra search, and the A* kernel's heuristic
// consultations, queue order and failures.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "algorithms/shortest_paths/astar.hpp"
#include "algorithms/shortest_paths/bidirectional_bfs.hpp"
#include "algorithms/shortest_paths/bidirectional_dijkstra.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx::algo::BidirectionalPathOutcome;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;

// One edge of a test graph. Aggregate order matters, since the tests write {"a", "b", 5}; the same
// list feeds the undirected and the directed store, where it reads as u -> v.
struct E {
  const char* u;
  const char* v;
  double w;  // NaN: no attribute
};

// NaN is the one value unequal to itself, so x == x fails only for the no-attribute marker and
// leaves the map empty. Infinity and negative weights pass the check and are stored.
AttrMap attrs(double x) {
  AttrMap m;
  if (x == x) m.insert("w", CgseValue::from_float(x));
  return m;
}

// Nodes are added by the edges that first mention them, and the list order carries into the rows.
// Tests that expect a visiting order or a tie broken by push order depend on it, so reordering an
// edge list can change their results.
template <class Store>
Store build(const std::vector<E>& edges) {
  Store g(CompatibilityMode::strict);
  for (const E& e : edges) g.add_edge(e.u, e.v, attrs(e.w));
  return g;
}

// Turns a path of node indices into keys. The indices have meaning only in the store the search
// ran on, so g must be that store; the keys are copied into strings.
template <class Store>
std::vector<std::string> names(const Store& g, const std::vector<std::uint32_t>& path) {
  std::vector<std::string> out;
  for (auto i : path) out.emplace_back(*g.node_table().name_at(i));
  return out;
}

// Must stay NaN: attrs recognises it by self-inequality, and the A* test also uses it as a
// heuristic value that compares with nothing.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

TEST(BidirectionalBfsSteps, NodesAreShownThroughTheRowsThatReachedThem) {
  // The source's level [1, 9] outgrows the target's: the target's side reaches 2, then meets 1.
  const std::vector<E> edges{{"0", "1", kNone}, {"0", "9", kNone}, {"1", "2", kNone}, {"2", "3", kNone}};
  struct Step {
    bool has_parent;
    std::string parent, node;
    bool backward;
  };
  // Nodes 1 and 2 were both reached from the target's side, so their parent is the next node
  // towards 3, not the previous one. The two ends have no parent, and 3 still counts as backward.
  const std::vector<Step> expected{{false, "", "0", false}, {true, "2", "1", true}, {true, "3", "2", true},
                                   {false, "", "3", true}};
  // Generic so both stores are held to the same steps. A failed ASSERT leaves only this lambda, so
  // the directed check still runs after an undirected failure.
  auto check = [&](const auto& g, const qvx::algo::BidirectionalPath& got) {
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& s = (*got)[i];
      EXPECT_EQ(std::string(*g.node_table().name_at(s.node)), expected[i].node) << i;
      EXPECT_EQ(s.has_parent, expected[i].has_parent) << i;
      EXPECT_EQ(s.backward, expected[i].backward) << i;
      // The parent index is read only when has_parent is set; for the two ends there is no node to
      // look up.
      if (s.has_parent) { EXPECT_EQ(std::string(*g.node_table().name_at(s.parent)), expected[i].parent) << i; }
    }
  };
  const Graph g = build<Graph>(edges);
  check(g, qvx::algo::bidirectional_shortest_path_kernel(g, "0", "3"));
  const DiGraph d = build<DiGraph>(edges);
  check(d, qvx::algo::bidirectional_shortest_path_kernel_directed(d, "0", "3"));
  // Every arc points from 0 towards 3, so the reverse query finds nothing.
  EXPECT_FALSE(qvx::algo::bidirectional_shortest_path_kernel_directed(d, "3", "0").has_value());
}

TEST(BidirectionalDijkstra, FindsTheLightestPathAndItsExactLength) {
  struct Case {
    const char* what;
    std::vector<E> edges;
    std::vector<std::string> path;
    double length;
  };
  // Lengths by hand: three edges without the attribute count 1 each, giving 3; the detour costs 1
  // + 1.5 = 2.5 against 5; the infinite edge leaves 4 + 4 = 8. These sums are exact in binary, so
  // plain equality works.
  const std::vector<Case> cases{
      {"the chain settles 0, 3, 1, 2 and meets at 2", {{"0", "1", kNone}, {"1", "2", kNone}, {"2", "3", kNone}},
       {"0", "1", "2", "3"}, 3.0},
      {"a detour beats the direct edge", {{"a", "b", 5}, {"a", "c", 1}, {"c", "b", 1.5}}, {"a", "c", "b"}, 2.5},
      {"an infinite edge is not an edge", {{"a", "b", std::numeric_limits<double>::infinity()}, {"a", "c", 4}, {"c", "b", 4}},
       {"a", "c", "b"}, 8.0},
  };
  for (const Case& c : cases) {
    const Graph g = build<Graph>(c.edges);
    // The expected path also supplies the endpoints, so a case's path must start at the source and
    // end at the target.
    const BidirectionalPathOutcome o = qvx::algo::bidirectional_dijkstra_kernel(g, c.path.front(), c.path.back(), "w");
    ASSERT_EQ(o.kind, BidirectionalPathOutcome::Kind::Found) << c.what;
    EXPECT_EQ(names(g, o.pair.path->nodes), c.path) << c.what;
    EXPECT_EQ(o.pair.path->length.value, c.length) << c.what;
    // Each listed edge on the expected path points from source to target, so the directed search
    // must find the same path.
    const DiGraph d = build<DiGraph>(c.edges);
    const BidirectionalPathOutcome od =
        qvx::algo::bidirectional_dijkstra_kernel_directed(d, c.path.front(), c.path.back(), "w");
    ASSERT_EQ(od.kind, BidirectionalPathOutcome::Kind::Found) << c.what;
    EXPECT_EQ(names(d, od.pair.path->nodes), c.path) << c.what;
  }
}

TEST(BidirectionalDijkstra, OutcomesOtherThanAPath) {
  const DiGraph d = build<DiGraph>({{"0", "1", 1}, {"1", "2", 1}, {"2", "3", -1}, {"3", "4", 1}});
  EXPECT_EQ(qvx::algo::bidirectional_dijkstra_kernel_directed(d, "0", "x", "w").kind,
            BidirectionalPathOutcome::Kind::EndpointMissing);
  EXPECT_EQ(qvx::algo::bidirectional_dijkstra_kernel_directed(d, "4", "0", "w").kind,
            BidirectionalPathOutcome::Kind::NoPath);
  // The target's side reads 2 -> 3 from 3's predecessor row; the edge keeps its own direction.
  const BidirectionalPathOutcome o = qvx::algo::bidirectional_dijkstra_kernel_directed(d, "0", "4", "w");
  ASSERT_TRUE(o.pair.unusable.has_value());
  EXPECT_FALSE(o.pair.path.has_value());
  EXPECT_EQ(*d.node_table().name_at(o.pair.unusable->u), "2");
  EXPECT_EQ(*d.node_table().name_at(o.pair.unusable->v), "3");
  // A trace that refuses pushes ends the search with no path.
  const Graph g = build<Graph>({{"0", "1", 1}, {"1", "2", 1}, {"2", "3", 1}, {"3", "4", 1}, {"4", "5", 1}});
  // The graph joins 0 to 5 through five edges, so NoPath can come only from the limit of 1 given
  // to the recorder.
  auto run = qvx::algo::run_recorded(std::optional<std::uint64_t>(1), [&] {
    return qvx::algo::bidirectional_dijkstra_kernel(g, "0", "5", "w");
  });
  EXPECT_EQ(run.take().kind, BidirectionalPathOutcome::Kind::NoPath);
  EXPECT_FALSE(run.trace.has_value());
}

// Records every consultation; optionally answers fixed values or throws for one node.
class ScriptedHeuristic final : public qvx::algo::AstarHeuristic {
 public:
  std::map<std::string, double> values;
  std::string throw_for;
  std::vector<std::string> calls;
  double value(std::string_view key) override {
    // Recorded before the throw, so a failing consultation is listed too. The key is copied
    // because it arrives as a view.
    calls.emplace_back(key);
    if (key == throw_for) throw std::runtime_error("heuristic failed");
    auto it = values.find(std::string(key));
    // Unlisted nodes get 0, so a default instance adds nothing to the queue order.
    return it == values.end() ? 0.0 : it->second;
  }
};

TEST(AstarKernel, ConsultsOncePerNodeAndNeverForTheSourcesOwnEntry) {
  const Graph g = build<Graph>({{"s", "a", 1}, {"s", "b", 1}, {"a", "t", 1}, {"b", "t", 1}, {"a", "b", 1}});
  ScriptedHeuristic h;
  const auto o = qvx::algo::astar_kernel(g, "s", "t", "w", h);
  ASSERT_TRUE(o.path.has_value());
  EXPECT_EQ(names(g, o.path->nodes), (std::vector<std::string>{"s", "a", "t"}));
  // expansion order s, a (row: s, t, b): the source comes back as a's neighbour, b was reached by s
  EXPECT_EQ(h.calls, (std::vector<std::string>{"a", "b", "s", "t"}));
  ScriptedHeuristic none;
  // With source equal to target the path is the single node, and the heuristic is not consulted.
  EXPECT_EQ(qvx::algo::astar_kernel(g, "s", "s", "w", none).path->nodes.size(), 1u);
  EXPECT_TRUE(none.calls.empty());
}

TEST(AstarKernel, HeuristicSteersEqualPathsAndNanFallsBackToPushOrder) {
  const DiGraph d = build<DiGraph>({{"s", "a", 1}, {"s", "b", 1}, {"a", "t", 1}, {"b", "t", 1}});
  ScriptedHeuristic favour_b;
  // Both routes cost 2. The queue sees a at 1 + 0.5 = 1.5 and b at 1 + 0 = 1, so b is expanded
  // first and reaches t; a's later route is no cheaper and does not replace it.
  favour_b.values = {{"a", 0.5}, {"b", 0.0}};
  EXPECT_EQ(names(d, qvx::algo::astar_kernel_directed(d, "s", "t", "w", favour_b).path->nodes),
            (std::vector<std::string>{"s", "b", "t"}));
  ScriptedHeuristic nan;
  // NaN priorities order nothing, so a, pushed before b, is expanded first and claims t.
  nan.values = {{"a", kNone}, {"b", kNone}, {"t", kNone}};
  EXPECT_EQ(names(d, qvx::algo::astar_kernel_directed(d, "s", "t", "w", nan).path->nodes),
            (std::vector<std::string>{"s", "a", "t"}));
}

TEST(AstarKernel, FailuresAndRefusals) {
  // The cycle a -> b -> a sums to -2 + 1 = -1, so a search that relaxed it could lower its costs
  // on each round.
  const DiGraph d = build<DiGraph>({{"s", "a", 1}, {"a", "b", -2}, {"b", "a", 1}, {"b", "t", 1}});
  ScriptedHeuristic h;
  h.throw_for = "a";  // reached (and consulted) before a's row shows the negative edge
  EXPECT_THROW(qvx::algo::astar_kernel_directed(d, "s", "t", "w", h), std::runtime_error);
  const auto o = qvx::algo::astar_kernel_directed(d, "s", "t", "w", qvx::algo::zero_heuristic());
  ASSERT_TRUE(o.unusable.has_value());  // the negative cycle a -> b -> a is refused, not walked
  EXPECT_EQ(*d.node_table().name_at(o.unusable->u), "a");
  EXPECT_EQ(*d.node_table().name_at(o.unusable->v), "b");
  // No arc leaves t, so this search ends without a path and does not meet the negative edge.
  EXPECT_FALSE(qvx::algo::astar_kernel_directed(d, "t", "s", "w", qvx::algo::zero_heuristic()).path.has_value());
}

}  // namespace
