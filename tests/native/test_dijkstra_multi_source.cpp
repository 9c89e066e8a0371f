// The multi-source and single-target Dijkstra searches, the name-keyed witnessed search with its
// path records, the directed path search over a CSR snapshot, and the Voronoi cells.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_named.hpp"
#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "algorithms/shortest_paths/voronoi_cells.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "graph_store_test_util.hpp"
#include "runtime/blake3.hpp"
#include "runtime/witness.hpp"

namespace {

using graph_store_test::attrs;
using qvx::algo::SettledName;
using qvx::algo::SettledPredecessor;
using qvx::algo::SingleSourceSettled;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;

// The key has to match the "w" passed to the searches; under another key the edge would count as
// having no weight and get the default of 1.
AttrMap wi(std::int64_t x) { return attrs({{"w", CgseValue::from_int(x)}}); }

struct E {
  const char* u;
  const char* v;
  std::int64_t w;
};

// Builds a store from edges alone. Nodes come into being as edges mention them, so the order of
// the list also fixes the row order, on which ties depend.
template <class Store>
Store store_of(std::initializer_list<E> edges) {
  Store g(CompatibilityMode::strict);
  for (const E& e : edges) g.add_edge(e.u, e.v, wi(e.w));
  return g;
}

// The lookup is dereferenced unchecked, so the name must already be in the store.
template <class Store>
std::uint32_t idx(const Store& g, const char* name) {
  return static_cast<std::uint32_t>(*g.node_table().index_of(name));
}

// (name, distance) of every entry, in order.
template <class Store>
std::vector<std::pair<std::string, double>> settled(const Store& g, const SingleSourceSettled& r) {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& e : r.entries) out.emplace_back(std::string(*g.node_table().name_at(e.node)), e.distance);
  return out;
}

using Named = std::vector<std::pair<std::string, double>>;

// Rebuilds the byte framing that the witness hash covers: the length as 8 bytes, lowest first,
// then the text. "a" becomes 1, seven zero bytes, then the letter. The length prefix keeps "ab" +
// "c" distinct from "a" + "bc".
std::string framed(std::string_view s) {
  std::string out;
  // The size is widened to 64 bits first, since a shift of up to 56 would be undefined on a
  // narrower type.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(static_cast<std::uint64_t>(s.size()) >> (8 * i)));
  return out.append(s);
}

TEST(MultiSourceDijkstra, SourcesSettleFirstInListOrderAndKeepTheirFirstParent) {
  const Graph g = store_of<Graph>({{"a", "x", 1}, {"x", "b", 1}, {"b", "y", 2}});
  // The source a is listed twice but must settle only once.
  const std::vector<std::uint32_t> ab{idx(g, "a"), idx(g, "b"), idx(g, "a")};
  const auto r = qvx::algo::multi_source_dijkstra_distances(g, ab, std::nullopt, std::nullopt, "w");
  // Sources settle at 0 in list order. Node x lies 1 from both a and b, and a is expanded first,
  // so it becomes the parent; y is reached from b at 2.
  EXPECT_EQ(settled(g, r), (Named{{"a", 0}, {"b", 0}, {"x", 1}, {"y", 2}}));
  EXPECT_EQ(r.entries[0].parent, qvx::algo::kNoSettledParent);
  EXPECT_EQ(r.entries[1].parent, qvx::algo::kNoSettledParent);
  EXPECT_EQ(r.entries[2].parent, idx(g, "a"));  // b's equal offer is no improvement
  EXPECT_TRUE(qvx::algo::multi_source_dijkstra_distances(g, {}, std::nullopt, std::nullopt, "w").entries.empty());
}

TEST(MultiSourceDijkstra, CutoffAndTargetEndTheSearchEarly) {
  const Graph g = store_of<Graph>({{"a", "b", 1}, {"b", "c", 1}, {"c", "d", 1}});
  const std::vector<std::uint32_t> a{idx(g, "a")};
  // The cutoff is inclusive: c at exactly 2 stays and d at 3 is dropped.
  EXPECT_EQ(settled(g, qvx::algo::multi_source_dijkstra_distances(g, a, std::nullopt, 2.0, "w")),
            (Named{{"a", 0}, {"b", 1}, {"c", 2}}));
  // A negative cutoff still leaves the source, since only distances offered along edges are
  // tested.
  EXPECT_EQ(settled(g, qvx::algo::multi_source_dijkstra_distances(g, a, std::nullopt, -1.0, "w")), (Named{{"a", 0}}));
  // The target settles at 0 as the second source: a was expanded, nothing it reached settled.
  const std::vector<std::uint32_t> ab{idx(g, "a"), idx(g, "b")};
  qvx::algo::take_expanded_rows_slot();
  // The limit of 100 is far above what this graph can use, so the trace cannot be lost to
  // overflow.
  auto run = qvx::algo::run_recorded(std::optional<std::uint64_t>(100), [&] {
    return qvx::algo::multi_source_dijkstra_distances(g, ab, idx(g, "b"), std::nullopt, "w");
  });
  EXPECT_EQ(settled(g, run.take()), (Named{{"a", 0}, {"b", 0}}));
  ASSERT_TRUE(run.trace.has_value());
  EXPECT_EQ(run.trace->indices, (std::vector<std::uint64_t>{idx(g, "a")}));  // the target is not expanded
}

TEST(MultiSourceDijkstra, DirectedSearchFollowsSuccessorsOnly) {
  // The edge b to a enters the source, so b must be missing from the result.
  const DiGraph d = store_of<DiGraph>({{"b", "a", 1}, {"a", "c", 4}});
  const std::vector<std::uint32_t> a{idx(d, "a")};
  EXPECT_EQ(settled(d, qvx::algo::multi_source_dijkstra_distances_directed(d, a, std::nullopt, std::nullopt, "w")),
            (Named{{"a", 0}, {"c", 4}}));
}

// The search starts at t and walks edges backwards, so each distance is the cost from that node to
// t.
TEST(SingleTargetDijkstra, WalksPredecessorRowsAndNamesRefusedEdgesInTheirDirection) {
  DiGraph d = store_of<DiGraph>({{"a", "b", 2}, {"b", "t", 3}, {"t", "a", 1}});
  const auto r = qvx::algo::single_target_dijkstra_distances(d, "t", "w", 0, false);
  ASSERT_TRUE(r.has_value());
  // b is 3 from t, and a is 2 + 3 = 5. The edge t to a with weight 1 points the wrong way;
  // following it would put a at 1.
  EXPECT_EQ(settled(d, *r), (Named{{"t", 0}, {"b", 3}, {"a", 5}}));
  EXPECT_EQ(r->entries[2].parent, idx(d, "b"));  // the next node toward the target
  // The cutoff of 3 keeps b, which lies exactly on it, and drops a at 5.
  EXPECT_EQ(settled(d, *qvx::algo::single_target_dijkstra_distances(d, "t", "w", 3, true)),
            (Named{{"t", 0}, {"b", 3}}));
  EXPECT_FALSE(qvx::algo::single_target_dijkstra_distances(d, "zz", "w", 0, false).has_value());
  // This edge is in t's predecessor row, so it is read as soon as t is expanded.
  d.add_edge("q", "t", wi(-1));
  const auto refused = qvx::algo::single_target_dijkstra_distances(d, "t", "w", 0, false);
  ASSERT_TRUE(refused->unusable.has_value());
  // Although the row is read from t, the refused edge is reported as stored, from q to t.
  EXPECT_EQ(refused->unusable->u, idx(d, "q"));
  EXPECT_EQ(refused->unusable->v, idx(d, "t"));
}

TEST(NameKeyedDijkstra, ReportsNamesCountersAndSkipsMissingSources) {
  const Graph g = store_of<Graph>({{"a", "b", 1}, {"b", "c", 1}});
  // The missing source x is skipped, so both lists must give the same distances, predecessors and
  // counters.
  for (const std::vector<std::string>& sources : {std::vector<std::string>{"a"}, std::vector<std::string>{"a", "x"}}) {
    const auto out = qvx::algo::multi_source_dijkstra_kernel(g, sources, "w");
    EXPECT_EQ(out.algorithm, "multi_source_dijkstra");
    EXPECT_EQ(out.complexity, "O(|E| log |V|)");
    EXPECT_EQ(out.value.distances, (std::vector<SettledName>{{"a", 0}, {"b", 1}, {"c", 2}}));
    EXPECT_EQ(out.value.predecessors, (std::vector<SettledPredecessor>{{"a", std::nullopt}, {"b", "a"}, {"c", "b"}}));
    // The rows of a, b and c hold 1, 2 and 1 entries, which makes 4 scanned. On this path the
    // queue never holds more than one node.
    EXPECT_EQ(std::tuple(out.nodes_touched, out.edges_scanned, out.queue_peak), std::tuple(3u, 4u, 1u));
  }
  // When no source exists, the result is empty and no work is counted, instead of an error.
  const auto none = qvx::algo::multi_source_dijkstra_kernel(g, std::vector<std::string>{"x"}, "w");
  EXPECT_TRUE(none.value.distances.empty());
  EXPECT_EQ(std::tuple(none.nodes_touched, none.edges_scanned, none.queue_peak), std::tuple(0u, 0u, 0u));
}

TEST(NameKeyedDijkstra, WitnessFramesEachRelaxationAndRepeats) {
  // a-b 1, a-c 5, b-c 1: c is lowered twice, the second time from b with a as its old predecessor.
  const Graph g = store_of<Graph>({{"a", "b", 1}, {"a", "c", 5}, {"b", "c", 1}});
  const std::vector<std::string> a{"a"};
  // Kernel runs made while the collection is open each leave a record in it, until finish() closes
  // it and hands them over.
  qvx::runtime::WitnessCollection c;
  (void)qvx::algo::multi_source_dijkstra_kernel(g, a, "w");
  (void)qvx::algo::multi_source_dijkstra_kernel(g, a, "w");
  const auto out = c.finish();
  ASSERT_EQ(out.size(), 2u);
  // Three relaxations are counted: b from a, c from a, and c again from b. The 3 nodes and 3 edges
  // checked next are separate values that happen to be equal.
  EXPECT_EQ(out[0].observed_count, 3u);
  EXPECT_EQ(out[0].n, 3u);
  EXPECT_EQ(out[0].m, 3u);
  // Each relaxation adds two framed names. The first is the node that offers the distance. The
  // second is the old predecessor of the lowered node or, if it had none, the lowered node itself.
  // This gives (a, b), (a, c) and then (b, a), and a change in the order or the framing changes
  // the hash.
  EXPECT_EQ(out[0].decision_path_hash,
            qvx::runtime::blake3(framed("a") + framed("b") + framed("a") + framed("c") + framed("b") + framed("a")));
  // The same graph and source must give the same hash on each run.
  EXPECT_EQ(out[0].decision_path_hash, out[1].decision_path_hash);
  (void)qvx::algo::multi_source_dijkstra_kernel(g, a, "w");
  // The run just before happens after finish() and before this collection opens, so neither
  // collection may pick it up.
  qvx::runtime::WitnessCollection again;
  EXPECT_TRUE(again.finish().empty());
}

TEST(NameKeyedDijkstra, PathRecordsFollowPredecessors) {
  // The direct edge s-b costs 3 and the way through a costs 2, so b's path must follow its later,
  // better predecessor.
  const Graph g = store_of<Graph>({{"s", "a", 1}, {"a", "b", 1}, {"s", "b", 3}});
  const auto r = qvx::algo::single_source_dijkstra_search(g, "s", "w");
  ASSERT_EQ(r.paths.size(), 3u);
  EXPECT_EQ(r.paths[0], (qvx::algo::SourcePathRecord{"s", {"s"}}));
  EXPECT_EQ(r.paths[2], (qvx::algo::SourcePathRecord{"b", {"s", "a", "b"}}));
  // An unknown source gives an empty result here, not an empty optional.
  EXPECT_TRUE(qvx::algo::single_source_dijkstra_search(g, "zz", "w").paths.empty());
}

TEST(DirectedDijkstraPaths, ReadsEveryWeightBeforeTheSearch) {
  DiGraph d = store_of<DiGraph>({{"s", "a", 1}, {"a", "b", 1}, {"s", "b", 3}, {"b", "s", 1}});
  const auto r = qvx::algo::single_source_dijkstra_paths_directed(d, "s", "w");
  ASSERT_EQ(r.paths.size(), 3u);
  EXPECT_EQ(r.paths[2], (qvx::algo::SourcePathRecord{"b", {"s", "a", "b"}}));
  EXPECT_EQ(r.distances[2], (SettledName{"b", 2}));
  EXPECT_FALSE(r.unusable.has_value());
  // An unusable weight the search would never reach is still refused.
  d.add_edge("x", "y", wi(-4));
  // No edge leads from s to x, yet the search is refused, because the weights of the whole graph
  // are read up front. The paths stay empty even though those from s could have been found.
  const auto refused = qvx::algo::single_source_dijkstra_paths_directed(d, "s", "w");
  ASSERT_TRUE(refused.unusable.has_value());
  EXPECT_EQ(refused.unusable->u, idx(d, "x"));
  EXPECT_TRUE(refused.paths.empty());
}

TEST(VoronoiCells, FirstWaveWinsAndEveryCenterHasACell) {
  Graph g(CompatibilityMode::strict);
  for (const char* n : {"a", "x", "b", "lone"}) g.add_node(n, AttrMap());
  // The edges carry no attributes: the cells grow by hops from the centers.
  g.add_edge("a", "x", AttrMap());
  g.add_edge("x", "b", AttrMap());
  struct Case {
    std::vector<std::string> centers;
    std::vector<std::string> distinct;
    std::vector<std::vector<std::uint64_t>> members;
  };
  // These are the indices given by the insertion order above, which is why the nodes are added
  // before the edges.
  const std::uint64_t a = 0, x = 1, b = 2, lone = 3;
  // Node x is one hop from both a and b, so the center listed first gets it. Members are listed by
  // index, not by discovery, hence {x, b} for center b. A repeated center is dropped, while the
  // unknown z keeps its place with an empty cell, so centers and members stay aligned.
  for (const Case& c : std::vector<Case>{
           {{"a", "b"}, {"a", "b"}, {{a, x}, {b}}},
           {{"b", "a"}, {"b", "a"}, {{x, b}, {a}}},
           {{"b", "z", "b", "a"}, {"b", "z", "a"}, {{x, b}, {}, {a}}},
       }) {
    const auto cells = qvx::algo::voronoi_cells_kernel(g, c.centers);
    EXPECT_EQ(cells.centers, c.distinct);
    EXPECT_EQ(cells.members, c.members);
    EXPECT_EQ(cells.unreachable, (std::vector<std::uint64_t>{lone}));
  }
  // Without centers no wave starts, so every node is unreachable.
  const auto none = qvx::algo::voronoi_cells_kernel(g, {});
  EXPECT_TRUE(none.centers.empty());
  EXPECT_EQ(none.unreachable, (std::vector<std::uint64_t>{a, x, b, lone}));
}

}  // namespace
