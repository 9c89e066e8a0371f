// Edge and subset betweenness: edge ids, the edge search structure, the breadth-first and Dijkstra
// edge sources, the subset rules, and the pool sweeps against the sequential ones bit for bit.

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/centrality/edge_betweenness.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "weight_attrs_test_util.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;
using weight_attrs_test::wf;
using weight_attrs_test::wi;

// Checks edge scores at three levels: the edge numbering, the contribution of a single source, and
// the full kernels. A search structure gives each edge an id, the per-source functions return one
// amount per id, and the kernels sum these over the sources, scale them and attach the end nodes.
// Small graphs have expected values worked out by hand. Random graphs are summed sequentially
// here, in the order of the sources, and the kernels must give the same bits under several worker
// counts.
struct Edge {
  std::string u;
  std::string v;
  AttrMap attrs;
};

// Listed nodes go in first and so fix the node order; nodes named only by edges follow as they are
// met. The edges are taken by value so that their maps can be moved into the store.
template <class Store>
Store store_of(std::vector<Edge> edges, std::vector<std::string> nodes = {}) {
  Store g(CompatibilityMode::strict);
  for (const std::string& n : nodes) g.add_node(n, AttrMap());
  for (Edge& e : edges) g.add_edge(e.u, e.v, std::move(e.attrs));
  return g;
}

std::vector<Edge> plain(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  std::vector<Edge> out;
  for (const auto& [u, v] : pairs) out.push_back({u, v, AttrMap()});
  return out;
}

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// (u key, v key, value) of a sorted result.
template <class Store>
std::vector<std::tuple<std::string, std::string, double>> named(const Store& g, const std::vector<EdgeScore>& s) {
  // The ends of a score index this list of names. They are copied into strings so that the result
  // does not depend on what the views point to.
  const std::vector<std::string_view> names = g.node_table().live_names();
  std::vector<std::tuple<std::string, std::string, double>> out;
  for (const EdgeScore& e : s) out.emplace_back(std::string(names[e.u]), std::string(names[e.v]), e.value);
  return out;
}

// Comparing bytes is stricter than ==: it tells 0.0 from -0.0, and accepts a NaN only with the
// same bits. The size check keeps want[i] in range.
void expect_bits(const std::vector<EdgeScore>& got, const std::vector<EdgeScore>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].u, want[i].u);
    EXPECT_EQ(got[i].v, want[i].v);
    EXPECT_EQ(0, std::memcmp(&got[i].value, &want[i].value, sizeof(double))) << "entry " << i;
  }
}

// ---- edge ids and the search structure ----

TEST(EdgeIndex, IdsByFirstMeetingOrientedByKeyBytes) {
  // Node order 9, 10, x: the edge {9, 10} is named ("10", "9"); the loop on x once.
  const Graph g = store_of<Graph>(plain({{"9", "10"}, {"9", "x"}, {"x", "x"}}));
  const EdgeSearch es = edge_search(g);
  EXPECT_EQ(es.ends, (Pairs{{1, 0}, {0, 2}, {2, 2}}));
  // Here b is 0 and a is 1. Ids follow the rows and not the order of insertion: b's row gives (0,
  // 1) and the loop (0, 0), then a's row gives (1, 0). Both directions between a and b stay
  // separate edges, each written tail first.
  const DiGraph d = store_of<DiGraph>(plain({{"b", "a"}, {"a", "b"}, {"b", "b"}}));
  EXPECT_EQ(edge_search(d).ends, (Pairs{{0, 1}, {0, 0}, {1, 0}}));
}

TEST(BrandesEdgeCsr, ForwardRowsAndTheTransposeWithEdgeIds) {
  // 0 -> {1, 2}, 1 -> {2}, 2 -> {0}: entries carry the ids 10, 11, 12, 13.
  const std::vector<std::uint32_t> ids{10, 11, 12, 13};
  const BrandesEdgeCsr c = build_brandes_edge_csr({0, 2, 3, 4}, {1, 2, 2, 0}, ids, 3);
  // Node 0 is entered from 2, node 1 from 0, and node 2 from 0 and 1, so the rows have lengths 1,
  // 1 and 2. Each id moves with its entry, which puts 13 first.
  EXPECT_EQ(c.rows.in_offsets, (std::vector<std::uint32_t>{0, 1, 2, 4}));
  EXPECT_EQ(c.rows.in_sources, (std::vector<std::uint32_t>{2, 0, 0, 1}));
  EXPECT_EQ(c.in_edges, (std::vector<std::uint32_t>{13, 10, 11, 12}));
  // Two malformed inputs: a target of 1 when the only node is 0, then an id list shorter than the
  // list of targets.
  EXPECT_THROW(build_brandes_edge_csr({0, 1}, {1}, std::vector<std::uint32_t>{0}, 1), qvx::Error);
  EXPECT_THROW(build_brandes_edge_csr({0, 1}, {0}, std::vector<std::uint32_t>{}, 1), qvx::Error);
}

TEST(BrandesBfsEdgeSource, PathDiamondAndLoop) {
  const EdgeSearch path = edge_search(store_of<Graph>(plain({{"0", "1"}, {"1", "2"}})));
  BrandesScratch sc(3);
  const EdgeSourceContribution p = brandes_bfs_edge_source(sc, path.csr, 2, 0);
  // Seen from 0, edge 1-2 carries the one path to node 2, and edge 0-1 carries the paths to both 1
  // and 2. The 4 scanned entries are the two edges seen from both ends.
  EXPECT_EQ(p.partial, (std::vector<double>{2.0, 1.0}));
  EXPECT_EQ(p.totals.edges_scanned, 4u);
  EXPECT_EQ(p.totals.nodes_reached, 3u);
  EXPECT_EQ(p.totals.peak_queue, 1u);

  const EdgeSearch diamond = edge_search(store_of<Graph>(plain({{"0", "1"}, {"0", "2"}, {"1", "3"}, {"2", "3"}})));
  BrandesScratch sd(4);
  // Node 3 is reached by two shortest paths, so 1-3 and 2-3 get 0.5 each. Edges 0-1 and 0-2 add
  // the path to their own far node, giving 1.5.
  EXPECT_EQ(brandes_bfs_edge_source(sd, diamond.csr, 4, 0).partial, (std::vector<double>{1.5, 1.5, 0.5, 0.5}));

  // The loop is scanned but lies one level closer to nothing.
  const EdgeSearch loop = edge_search(store_of<Graph>(plain({{"0", "0"}, {"0", "1"}})));
  BrandesScratch sl(2);
  const EdgeSourceContribution l = brandes_bfs_edge_source(sl, loop.csr, 2, 0);
  EXPECT_EQ(l.partial, (std::vector<double>{0.0, 1.0}));
  // The loop is one row entry and edge 0-1 is two, hence 3.
  EXPECT_EQ(l.totals.edges_scanned, 3u);
}

TEST(BrandesDijkstraEdgeSource, DiamondAndZeroWeights) {
  std::vector<Edge> e;
  for (const auto& [u, v] : {std::pair{"0", "1"}, {"0", "2"}, {"1", "3"}, {"2", "3"}}) e.push_back({u, v, wi(2)});
  const WeightedEdgeSearch diamond = weighted_edge_search(store_of<Graph>(std::move(e)), "w");
  BrandesEdgeDijkstraScratch sc(4);
  // Equal weights leave the shortest paths as they were, so the amounts match the breadth-first
  // diamond above.
  EXPECT_EQ(brandes_dijkstra_edge_source(sc, diamond.rows, 4, 0), (std::vector<double>{1.5, 1.5, 0.5, 0.5}));
  // A zero-weight loop is no path; a blocked edge keeps its id but is never offered.
  std::vector<Edge> f;
  f.push_back({"0", "0", wi(0)});
  f.push_back({"0", "1", wf(weight_attrs_test::kInf)});
  f.push_back({"0", "2", wi(1)});
  const WeightedEdgeSearch loop = weighted_edge_search(store_of<Graph>(std::move(f)), "w");
  EXPECT_EQ(loop.ends.size(), 3u);
  BrandesEdgeDijkstraScratch sl(3);
  EXPECT_EQ(brandes_dijkstra_edge_source(sl, loop.rows, 3, 0), (std::vector<double>{0.0, 0.0, 1.0}));
}

TEST(WeightedEdgeSearch, FirstUnusableWeightInNodeAndRowOrder) {
  std::vector<Edge> f;
  f.push_back({"a", "b", wi(1)});
  f.push_back({"b", "c", wi(-1)});
  // The weight of -1 is first met in b's row, so the report is (1, 2) and not (2, 1). The output
  // stays empty, with no partial scores.
  const WeightedEdgeBetweenness bad =
      weighted_edge_betweenness_kernel(store_of<Graph>(std::move(f)), "w", std::nullopt, true);
  ASSERT_TRUE(bad.unusable);
  EXPECT_EQ(bad.unusable->u, 1u);
  EXPECT_EQ(bad.unusable->v, 2u);
  EXPECT_TRUE(bad.output.value.empty());
}

// ---- kernels ----

TEST(EdgeBetweennessKernels, PathScalesAndCounters) {
  const Graph g = store_of<Graph>(plain({{"a", "b"}, {"b", "c"}}));
  const EdgeBetweennessOutput all = edge_betweenness_kernel(g, std::nullopt, false);
  // Edge a-b lies on the paths of the pairs a-b and a-c, which makes 2. The counters add up over
  // three sources: 3 nodes and 4 row entries each give 9 and 12.
  EXPECT_EQ(named(g, all.value), (std::vector<std::tuple<std::string, std::string, double>>{{"a", "b", 2.0},
                                                                                            {"b", "c", 2.0}}));
  EXPECT_EQ(all.algorithm, "brandes_edge_betweenness_centrality");
  EXPECT_EQ(all.nodes_touched, 9u);
  EXPECT_EQ(all.edges_scanned, 12u);
  // This name is not in the graph, so no source remains and the scores are NaN rather than 0.
  const std::vector<std::string> none{"zz"};
  for (const EdgeScore& s : edge_betweenness_kernel(g, none, true).value) EXPECT_TRUE(std::isnan(s.value));
  // n = 1: no scale, whatever the source list.
  const Graph one = store_of<Graph>(plain({{"a", "a"}}));
  const EdgeBetweennessOutput single = edge_betweenness_kernel(one, none, true);
  ASSERT_EQ(single.value.size(), 1u);
  EXPECT_EQ(single.value[0].value, 0.0);
}

TEST(SubsetKernels, PathCountSharesForTargetsAndNonTargets) {
  // The keys are first met in the order 0 to 7, so a node's index equals its key and n.value[4]
  // below is node "4".
  const Graph g = store_of<Graph>(plain({{"0", "1"}, {"0", "2"}, {"0", "3"}, {"1", "4"}, {"2", "4"},
                                         {"3", "5"}, {"4", "6"}, {"5", "6"}, {"6", "7"}}));
  const std::vector<std::string> s{"0"}, t{"7"};
  const EdgeBetweennessOutput e = subset_edge_betweenness_kernel(g, s, t, false);
  // Each of the three shortest 0-7 paths carries 1/3 (halved) on its edges; 4-6 lies on two.
  const double third = 1.0 / 3.0 * 0.5;
  // The tuples compare doubles exactly, so the constants are built as a share times 0.5 instead of
  // being typed as rounded decimals. Edge 6-7 lies on all three paths and gets the whole 0.5.
  std::vector<std::tuple<std::string, std::string, double>> want{
      {"0", "1", third}, {"0", "2", third}, {"0", "3", third}, {"1", "4", third},        {"2", "4", third},
      {"3", "5", third}, {"4", "6", 2.0 / 3.0 * 0.5}, {"5", "6", third}, {"6", "7", 0.5}};
  EXPECT_EQ(named(g, e.value), want);
  // No edge has the attribute "w", and the weighted kernels must then agree exactly with the
  // unweighted ones.
  const WeightedEdgeBetweenness w = weighted_subset_edge_betweenness_kernel(g, s, t, "w", false);
  EXPECT_EQ(named(g, w.output.value), want);
  // Node scores share by path counts: 4 lies on 2 of 3 paths, 5 on 1.
  const BetweennessOutput n = subset_betweenness_kernel(g, s, t, false);
  // Two of three paths, halved, give 1/3 for node 4; one of three gives 1/6 for node 5.
  EXPECT_DOUBLE_EQ(n.value[4], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(n.value[5], 1.0 / 6.0);
  EXPECT_EQ(n.algorithm, "brandes_betweenness_centrality_subset");
  EXPECT_EQ(n.nodes_touched, 8u);
  const WeightedBetweenness nw = weighted_subset_betweenness_kernel(g, s, t, "w", false);
  EXPECT_EQ(nw.output.value, n.value);
}

// ---- the pool sweeps ----

struct RandomGraph {
  std::vector<std::string> names;
  std::vector<Edge> edges;
};

// Weights 0..3: zero-weight edges between nodes at one distance give an edge two amounts from one
// source, which the per-source arrays must keep apart from the totals.
RandomGraph random_graph(std::size_t n, std::size_t m, std::uint32_t seed) {
  std::mt19937 rng(seed);
  RandomGraph r;
  for (std::size_t i = 0; i < n; ++i) r.names.push_back("n" + std::to_string(i));
  for (std::size_t k = 0; k < m; ++k) {
    // Both ends are drawn independently, so loops and repeated pairs occur, and a store may hold
    // fewer than m edges.
    const std::size_t u = rng() % n, v = rng() % n;
    r.edges.push_back({r.names[u], r.names[v], wi(static_cast<std::int64_t>(rng() % 4))});
  }
  return r;
}

template <class Store>
Store store_from(const RandomGraph& r) {
  // All names go in before any edge, so node i is the one named "n" + i even if it has no edge.
  // The tests below rely on this when they pair names with indexes. The maps are copied because
  // one random graph fills two stores.
  Store g(CompatibilityMode::strict);
  for (const std::string& n : r.names) g.add_node(n, AttrMap());
  for (const Edge& e : r.edges) g.add_edge(e.u, e.v, AttrMap(e.attrs));
  return g;
}

// The sequential sums over the sources, scaled and sorted: what the pool must equal to the bit.
template <class Store>
std::vector<EdgeScore> sequential_edges(const Store& g, const std::vector<std::uint64_t>& sources, bool weighted,
                                        bool directed) {
  const std::uint64_t n = g.node_table().live_count();
  std::vector<double> totals;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;
  if (weighted) {
    const WeightedEdgeSearch es = weighted_edge_search(g, "w");
    ends = es.ends;
    totals.assign(ends.size(), 0.0);
    // One scratch serves every source in turn, so each call has to start unaffected by the one
    // before.
    BrandesEdgeDijkstraScratch sc(n);
    for (const std::uint64_t s : sources) {
      const std::vector<double> p = brandes_dijkstra_edge_source(sc, es.rows, ends.size(), s);
      // Floating-point addition depends on order and grouping. Each source is summed into its own
      // array first, and the arrays are then added in source order; adding single amounts straight
      // to the totals could change the last bits.
      for (std::size_t e = 0; e < p.size(); ++e) totals[e] = totals[e] + p[e];
    }
  } else {
    const EdgeSearch es = edge_search(g);
    ends = es.ends;
    totals.assign(ends.size(), 0.0);
    BrandesScratch sc(n);
    for (const std::uint64_t s : sources) {
      const EdgeSourceContribution p = brandes_bfs_edge_source(sc, es.csr, ends.size(), s);
      for (std::size_t e = 0; e < p.partial.size(); ++e) totals[e] = totals[e] + p.partial[e];
    }
  }
  const double nf = static_cast<double>(n), k = static_cast<double>(sources.size());
  // With every node as a source k equals n, so the undirected scale is 1/2, as each pair was
  // counted from both ends, and the directed one is 1. With fewer sources the sums are stretched:
  // n = 400 and k = 81 give 400/81 when directed.
  const double scale = directed ? nf / k : nf / (k + k);
  for (double& x : totals) x *= scale;
  return sorted_edge_scores(ends, totals, g.node_table().live_names());
}

// The parameter is the number of nodes.
class EdgePoolSweeps : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EdgePoolSweeps, AnyWorkerCountGivesTheSequentialSums) {
  const std::size_t n = GetParam();
  const RandomGraph r = random_graph(n, 2 * n, static_cast<std::uint32_t>(n));
  const Graph g = store_from<Graph>(r);
  const DiGraph d = store_from<DiGraph>(r);
  std::vector<std::string> keys;
  std::vector<std::uint64_t> picked;
  // Stepping by 35 modulo n leaves the sources out of node order. For n = 400 this picks 80 of
  // them.
  for (std::size_t i = 0; i < n; i += 5) {
    keys.push_back(r.names[(i * 7) % n]);
    picked.push_back((i * 7) % n);
  }
  // Node 0 was already picked first, so it is listed twice on purpose of the sums: a repeated
  // source adds its amounts again and counts again in k.
  keys.push_back(r.names[0]);
  picked.push_back(0);
  std::vector<std::uint64_t> every(n);
  for (std::size_t i = 0; i < n; ++i) every[i] = i;
  const std::vector<EdgeScore> want = sequential_edges(g, every, false, false);
  const std::vector<EdgeScore> want_d = sequential_edges(d, picked, false, true);
  const std::vector<EdgeScore> want_w = sequential_edges(g, every, true, false);
  const std::vector<EdgeScore> want_wd = sequential_edges(d, picked, true, true);
  // The expected values are computed once, outside the loop, so every worker count is held to the
  // same bits.
  for (const int workers : {1, 2, tbb::this_task_arena::max_concurrency()}) {
    tbb::task_arena arena(workers);
    EdgeBetweennessOutput got, got_d;
    WeightedEdgeBetweenness got_w, got_wd;
    // Parallel work started inside execute runs in this arena, which is what caps the number of
    // workers.
    arena.execute([&] {
      got = edge_betweenness_kernel(g, std::nullopt, false);
      got_d = edge_betweenness_kernel(d, keys, false);
      got_w = weighted_edge_betweenness_kernel(g, "w", std::nullopt, false);
      got_wd = weighted_edge_betweenness_kernel(d, "w", keys, false);
    });
    expect_bits(got.value, want);
    expect_bits(got_d.value, want_d);
    expect_bits(got_w.output.value, want_w);
    expect_bits(got_wd.output.value, want_wd);
  }
}

// The sequential and pool thresholds of both kernels.
INSTANTIATE_TEST_SUITE_P(Thresholds, EdgePoolSweeps, ::testing::Values(399, 400, 499, 500));

}  // namespace
