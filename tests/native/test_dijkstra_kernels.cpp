// The Dijkstra kernels on the simple stores: the single-pair searches (row orders, counters, the
// trace, refusals) and the single-source search with its settled entries.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "graph_store_test_util.hpp"
#include "weight_attrs_test_util.hpp"

namespace {

using qvx::algo::PairOutcome;
using qvx::algo::PairRowOrder;
using qvx::algo::SettledEntry;
using qvx::algo::SingleSourceSettled;
using qvx::algo::WeightTotal;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;

using weight_attrs_test::kInf;
using weight_attrs_test::kNaN;
using weight_attrs_test::w;
using weight_attrs_test::wf;
using weight_attrs_test::wi;

// Maps node indices back to names, in path order. The lookup is dereferenced unchecked, so each
// index must come from g's own node table. The names are copied into strings so that a whole path
// compares directly with a literal list.
template <class Store>
std::vector<std::string> names(const Store& g, const std::vector<std::uint32_t>& path) {
  std::vector<std::string> out;
  for (auto i : path) out.emplace_back(*g.node_table().name_at(i));
  return out;
}

// Nodes 0..3 added first, then edges (1,3), (0,1), (0,2), (3,2): node 1's row is [3, 0].
Graph row_order_graph() {
  Graph g(CompatibilityMode::strict);
  // The nodes go in before the edges so that their order is 0, 1, 2, 3. Left to the edge list,
  // they would appear in order of first mention, which starts with 1 and 3.
  for (const char* n : {"0", "1", "2", "3"}) g.add_node(n, AttrMap());
  // The edge order matters as much as the edges: (1,3) comes before (0,1), so node 1 meets 3
  // before 0 in its stored row.
  for (auto [u, v] : {std::pair{"1", "3"}, std::pair{"0", "1"}, std::pair{"0", "2"}, std::pair{"3", "2"}})
    g.add_edge(u, v, wi(1));
  return g;
}

// From 1 to 2 there are two paths of length 2, through 3 and through 0. The middle node met first
// in row 1 reaches 2 first, and the equal offer from the other one does not replace it, so the row
// order alone picks the answer.
TEST(DijkstraPairKernels, RowOrderDecidesBetweenEqualPaths) {
  const Graph g = row_order_graph();
  struct Case {
    PairRowOrder order;
    std::vector<std::string> path;
  };
  // Stored reads row 1 as [3, 0] and gives 1-3-2. WorkingCopy has to meet 0 before 3 to give
  // 1-0-2.
  for (const Case& c : {Case{PairRowOrder::Stored, {"1", "3", "2"}}, Case{PairRowOrder::WorkingCopy, {"1", "0", "2"}}}) {
    const auto out = qvx::algo::dijkstra_shortest_path(g, "1", "2", "w", c.order);
    ASSERT_TRUE(out.value.path.has_value());
    EXPECT_EQ(names(g, out.value.path->nodes), c.path);
    EXPECT_EQ(out.complexity, "O(|E| log |V|)");
  }
  // The target-early-exit search reads the store's own order.
  EXPECT_EQ(names(g, qvx::algo::dijkstra_to_target(g, "1", "2", "w").path->nodes),
            (std::vector<std::string>{"1", "3", "2"}));
}

TEST(DijkstraPairKernels, EarlyExitsAndCounters) {
  const Graph g = row_order_graph();
  struct Case {
    const char* s;
    const char* t;
    const char* claim;
    // Expected nodes_touched, edges_scanned and queue_peak, in that order.
    std::uint64_t discovered, scanned, peak;
    bool found;
  };
  // A missing target ends before anything is queued, so all counters are 0. When source and target
  // coincide, one node is discovered and queued but no row is scanned. From 0 to 2, the two
  // scanned rows hold 2 entries each, giving 4. The queue holds {1, 2}, drops to {2} when 1 is
  // popped, and returns to {2, 3}, so its peak is 2.
  const std::vector<Case> cases = {
      {"1", "9", "O(|V|^2 + |E|)", 0, 0, 0, false},
      {"2", "2", "O(|V|^2 + |E|)", 1, 0, 1, true},
      // 0 expands (row 1, 2): discovers 1 and 2; 1 expands (row 3, 0): discovers 3; 2 is the target
      {"0", "2", "O(|E| log |V|)", 4, 4, 2, true},
  };
  for (const Case& c : cases) {
    const auto out = qvx::algo::dijkstra_shortest_path(g, c.s, c.t, "w");
    EXPECT_EQ(out.algorithm, "dijkstra_shortest_path");
    EXPECT_EQ(out.complexity, c.claim) << c.s << c.t;
    EXPECT_EQ(out.value.path.has_value(), c.found) << c.s << c.t;
    EXPECT_EQ(out.nodes_touched, c.discovered) << c.s << c.t;
    EXPECT_EQ(out.edges_scanned, c.scanned) << c.s << c.t;
    EXPECT_EQ(out.queue_peak, c.peak) << c.s << c.t;
  }
}

TEST(DijkstraPairKernels, BlockedAndUnusableEdges) {
  Graph g(CompatibilityMode::strict);
  // An infinite weight blocks the edge instead of failing the search: the direct a-b hop is passed
  // over and the detour through c, 1 + 1 = 2, is the answer.
  g.add_edge("a", "b", wf(kInf));
  g.add_edge("a", "c", wi(1));
  g.add_edge("c", "b", wi(1));
  // The negative edge hangs off b, so it matters only to a search that has to expand b.
  g.add_edge("b", "d", wi(-3));
  const PairOutcome ab = qvx::algo::dijkstra_to_target(g, "a", "b", "w");
  ASSERT_TRUE(ab.path.has_value());
  EXPECT_EQ(names(g, ab.path->nodes), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(ab.path->length.value, 2.0);
  EXPECT_FALSE(ab.unusable.has_value());  // b's row, holding -3, is not read
  // Reaching d means expanding b, which reads the -3. Both kernels then return no path and name
  // the edge, so an empty path means "unreachable" only when unusable is empty too.
  for (const PairOutcome& o : {qvx::algo::dijkstra_to_target(g, "a", "d", "w"),
                               qvx::algo::dijkstra_shortest_path(g, "a", "d", "w").value}) {
    EXPECT_FALSE(o.path.has_value());
    ASSERT_TRUE(o.unusable.has_value());
    // The refused edge is reported as it was read: u is the expanded node and v its neighbour.
    EXPECT_EQ(*g.node_table().name_at(o.unusable->u), "b");
    EXPECT_EQ(*g.node_table().name_at(o.unusable->v), "d");
  }
}

TEST(DijkstraPairKernels, DirectedSearchFollowsSuccessors) {
  DiGraph g(CompatibilityMode::strict);
  g.add_edge("1", "0", wi(1));
  g.add_edge("0", "2", wi(5));
  // Node 1 has an edge into 0 but none leads back, so a search that also read predecessors would
  // wrongly find a path here.
  EXPECT_FALSE(qvx::algo::dijkstra_shortest_path_directed(g, "0", "1", "w").value.path.has_value());
  EXPECT_FALSE(qvx::algo::dijkstra_to_target_directed(g, "0", "1", "w").path.has_value());
  const auto p = qvx::algo::dijkstra_to_target_directed(g, "1", "2", "w");
  ASSERT_TRUE(p.path.has_value());
  EXPECT_EQ(names(g, p.path->nodes), (std::vector<std::string>{"1", "0", "2"}));
  // Both weights are integers, so the length keeps its exact sum, 1 + 5 = 6, next to the
  // floating-point value.
  EXPECT_TRUE(p.path->length.integral);
  EXPECT_TRUE(p.path->length.exact == 6);
}

// A path 0 - 1 - ... - (n - 1) of weight-1 edges.
Graph chain(int n) {
  Graph g(CompatibilityMode::strict);
  // Nodes appear in ascending order, so a node's index equals its number, which the trace
  // expectations rely on. For n of 1 or less no edge is added and the graph stays empty.
  for (int i = 0; i + 1 < n; ++i) g.add_edge(std::to_string(i), std::to_string(i + 1), wi(1));
  return g;
}

TEST(DijkstraPairKernels, TracePushesExpandedNodesButNotTheTarget) {
  // Empties the calling thread's slot first, so that a trace left by earlier work cannot affect
  // the recorded runs.
  qvx::algo::take_expanded_rows_slot();
  const Graph g = chain(5);
  // The search expands 0, 1 and 2 and stops when 3 settles, so a limit of 3 is just enough.
  auto ok = qvx::algo::run_recorded(std::optional<std::uint64_t>(3),
                                    [&] { return qvx::algo::dijkstra_to_target(g, "0", "3", "w"); });
  ASSERT_TRUE(ok.take().path.has_value());
  ASSERT_TRUE(ok.trace.has_value());
  EXPECT_EQ(ok.trace->indices, (std::vector<std::uint64_t>{0, 1, 2}));
  // With a limit of 2 the push of node 2 is refused. That ends the search without a path, and the
  // trace is dropped as a whole, not returned in part.
  auto cut = qvx::algo::run_recorded(std::optional<std::uint64_t>(2),
                                     [&] { return qvx::algo::dijkstra_to_target(g, "0", "3", "w"); });
  EXPECT_FALSE(cut.take().path.has_value());
  EXPECT_FALSE(cut.trace.has_value());
  // the multigraph search pushes nothing
  qvx_classes::MultiGraph m(CompatibilityMode::strict);
  // Of the parallel edges 4 and 2 the smaller counts, so the length is 2 + 0.5 = 2.5. The one
  // float weight is enough to clear the integral flag.
  m.add_edge("0", "1", std::nullopt, wi(4));
  m.add_edge("0", "1", std::nullopt, wi(2));
  m.add_edge("1", "2", std::nullopt, wf(0.5));
  // With a limit of 0 a single push would overflow and remove the trace, so a trace that is
  // present and empty shows that nothing was pushed.
  auto mg = qvx::algo::run_recorded(std::optional<std::uint64_t>(0),
                                    [&] { return qvx::algo::multigraph_dijkstra_to_target(m, "0", "2", "w"); });
  const PairOutcome mo = mg.take();
  ASSERT_TRUE(mo.path.has_value());
  EXPECT_EQ(mo.path->length.value, 2.5);
  EXPECT_FALSE(mo.path->length.integral);
  ASSERT_TRUE(mg.trace.has_value());
  EXPECT_TRUE(mg.trace->indices.empty());
}

std::vector<std::string> settled_names(const Graph& g, const SingleSourceSettled& s) {
  std::vector<std::string> out;
  for (const SettledEntry& e : s.entries) out.emplace_back(*g.node_table().name_at(e.node));
  return out;
}

TEST(DijkstraSingleSource, SettleOrderParentsAndFlags) {
  Graph g(CompatibilityMode::strict);
  // The distances are s 0, b 1, a 2 and c 2.5, so b settles before a although a was discovered
  // first.
  g.add_edge("s", "a", wi(2));
  g.add_edge("s", "b", wi(1));
  g.add_edge("b", "a", wi(1));    // ties with s-a: the parent found first (s) stays
  g.add_edge("a", "c", wf(0.5));  // float: c is not integral
  g.add_edge("c", "c", wi(0));    // a self-loop changes nothing
  // A node with no edges is never reached and gets no entry, so entries can be shorter than the
  // node table.
  g.add_node("lone", AttrMap());
  const auto r = qvx::algo::single_source_dijkstra_distances(g, "s", "w", 0, false);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(settled_names(g, *r), (std::vector<std::string>{"s", "b", "a", "c"}));
  const auto idx = [&](const char* n) { return static_cast<std::uint32_t>(*g.node_table().index_of(n)); };
  EXPECT_EQ(r->source, idx("s"));
  const std::vector<SettledEntry>& e = r->entries;
  EXPECT_EQ(e[0].parent, qvx::algo::kNoSettledParent);
  EXPECT_TRUE(e[0].integral);
  EXPECT_EQ(e[0].distance, 0.0);
  EXPECT_EQ(e[2].parent, idx("s"));
  EXPECT_EQ(e[2].distance, 2.0);
  EXPECT_TRUE(e[2].integral);
  EXPECT_EQ(e[3].distance, 2.5);
  EXPECT_FALSE(e[3].integral);
  // An unknown source gives an empty optional, unlike a known source, which has at least its own
  // entry.
  EXPECT_FALSE(qvx::algo::single_source_dijkstra_distances(g, "zz", "w", 0, false).has_value());
}

TEST(DijkstraSingleSource, CutoffActsOnTentativeDistances) {
  const Graph g = chain(5);
  struct Case {
    double cutoff;
    bool has;
    std::size_t settled;
  };
  // The source settles even under a cutoff of -1, because the limit is applied to the distances
  // offered to neighbours. It is inclusive: 2 keeps nodes 0, 1 and 2. NaN cuts nothing off, and
  // with has set to false the 0 is ignored.
  for (const Case& c : std::vector<Case>{{-1, true, 1}, {2, true, 3}, {2.5, true, 3}, {kNaN, true, 5}, {0, false, 5}})
    EXPECT_EQ(qvx::algo::single_source_dijkstra_distances(g, "0", "w", c.cutoff, c.has)->entries.size(), c.settled)
        << c.cutoff;
}

TEST(DijkstraSingleSource, DirectedRowsAndTraceLimit) {
  DiGraph d(CompatibilityMode::strict);
  d.add_edge("x", "s", wi(1));
  d.add_edge("s", "y", wi(1));
  const auto r = qvx::algo::single_source_dijkstra_distances_directed(d, "s", "w", 0, false);
  ASSERT_EQ(r->entries.size(), 2u);  // x only has an edge into s
  qvx::algo::take_expanded_rows_slot();
  const Graph g = chain(10);
  // Nodes 0, 1 and 2 fill the trace. Node 3 is already settled when its push is refused, so the
  // result has 4 entries.
  auto run = qvx::algo::run_recorded(std::optional<std::uint64_t>(3), [&] {
    return *qvx::algo::single_source_dijkstra_distances(g, "0", "w", 0, false);
  });
  EXPECT_EQ(run.take().entries.size(), 4u);  // k + 1 settled, k expanded
}

TEST(DijkstraSingleSource, ExactLengthsAndRefusals) {
  Graph g(CompatibilityMode::strict);
  // 2^53 + 1 has no exact double, so the distance to b rounds while the integer total does not.
  // This is why settled_length carries both.
  const std::int64_t p53 = std::int64_t{1} << 53;
  g.add_edge("s", "a", wi(p53));
  g.add_edge("a", "b", wi(1));
  g.add_edge("s", "t", w(CgseValue::from_string("inf")));  // left out of the row
  const auto r = qvx::algo::single_source_dijkstra_distances(g, "s", "w", 0, false);
  ASSERT_EQ(r->entries.size(), 3u);
  const qvx::algo::PathLength b = qvx::algo::settled_length(*r, 2);
  EXPECT_TRUE(b.integral);
  EXPECT_TRUE(b.exact == WeightTotal(p53) + 1);
  EXPECT_FALSE(b.float_is_exact());
  EXPECT_TRUE(qvx::algo::settled_length(*r, 1).exact == WeightTotal(p53));
  EXPECT_FALSE(r->unusable.has_value());

  // The NaN edge is read when b is expanded, so the same search that succeeded above is now
  // refused.
  g.add_edge("b", "c", wf(kNaN));
  const auto refused = qvx::algo::single_source_dijkstra_distances(g, "s", "w", 0, false);
  ASSERT_TRUE(refused->unusable.has_value());
  EXPECT_EQ(*g.node_table().name_at(refused->unusable->v), "c");
  // Row b holds a, then c. Collecting stops at c and reports it, but leaves a in the output.
  std::vector<qvx::algo::WeightedRowEntry> row;
  const auto at_b = qvx::algo::collect_weighted_row(g, *g.node_table().index_of("b"), "w", row);
  ASSERT_TRUE(at_b.has_value());
  ASSERT_EQ(row.size(), 1u);  // the entry before the refused one
  EXPECT_TRUE(row[0].integral);
  // An index outside the graph reports no refusal, but still clears the entry left by the previous
  // call.
  EXPECT_FALSE(qvx::algo::collect_weighted_row(g, 99, "w", row).has_value());
  EXPECT_TRUE(row.empty());
}

}  // namespace
