// The weighted all-pairs Dijkstra drivers (the weighted picture, the per-source length searches on
// the pool, the strict sweep) and the predecessor search.

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_all_pairs.hpp"
#include "algorithms/shortest_paths/dijkstra_predecessors.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "weight_attrs_test_util.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;

constexpr double kInf = std::numeric_limits<double>::infinity();

using weight_attrs_test::w;
using weight_attrs_test::wf;
using weight_attrs_test::wi;

struct Edge {
  const char* u;
  const char* v;
  AttrMap attrs;
};

template <class Store>
Store store_of(std::vector<Edge> edges, std::vector<const char*> nodes = {}) {
  Store g(CompatibilityMode::strict);
  for (const char* n : nodes) g.add_node(n, AttrMap());
  for (Edge& e : edges) g.add_edge(e.u, e.v, std::move(e.attrs));
  return g;
}

std::string name(const Graph& g, std::uint32_t i) { return std::string(*g.node_table().name_at(i)); }

// A connected random graph of n nodes (a path through all of them plus random chords), weights a
// mix of small ints and floats with a few exact ties.
Graph random_graph(std::uint64_t n, std::uint64_t chords, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Graph g(CompatibilityMode::strict);
  auto weight = [&]() -> AttrMap {
    const auto r = rng() % 8;
    if (r < 4) return wi(static_cast<std::int64_t>(rng() % 5));
    if (r < 7) return wf(0.25 * static_cast<double>(rng() % 13));
    return AttrMap();  // missing: 1
  };
  for (std::uint64_t i = 0; i < n; ++i) g.add_node(std::to_string(i), AttrMap());
  for (std::uint64_t i = 1; i < n; ++i) g.add_edge(std::to_string(rng() % i), std::to_string(i), weight());
  for (std::uint64_t k = 0; k < chords; ++k) g.add_edge(std::to_string(rng() % n), std::to_string(rng() % n), weight());
  return g;
}

bool same_entries(const std::vector<SourceLengths>& a, const std::vector<SourceLengths>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t s = 0; s < a.size(); ++s) {
    if (a[s].entries.size() != b[s].entries.size()) return false;
    for (std::size_t k = 0; k < a[s].entries.size(); ++k) {
      const DistanceEntry& x = a[s].entries[k];
      const DistanceEntry& y = b[s].entries[k];
      if (x.distance != y.distance || x.node != y.node || x.parent != y.parent || x.integral != y.integral) return false;
    }
  }
  return true;
}

// 127 nodes run on the calling thread, 128 on the pool; under 1, 2 and all workers the lists equal,
// entry for entry, the per-source searches on one scratch, and their distances are the least sums
// a relaxation to the fixed point finds.
TEST(AllPairsDijkstraLengths, AnyWorkerCountGivesTheSameLists) {
  for (const std::uint64_t n : {std::uint64_t{127}, std::uint64_t{128}}) {
    const Graph g = random_graph(n, 3 * n, static_cast<std::uint32_t>(n));
    EXPECT_EQ(all_pairs_dijkstra_lengths_use_pool(n), n == 128);
    const WeightedCsrResult p = weighted_csr(g, "w");
    ASSERT_FALSE(p.unusable);
    CsrLengthsScratch sc(n);
    std::vector<SourceLengths> one_scratch;
    for (std::uint64_t s = 0; s < n; ++s) one_scratch.push_back(dijkstra_lengths_from_csr(sc, p.csr, s));
    for (const int workers : {1, 2, tbb::this_task_arena::max_concurrency()}) {
      tbb::task_arena arena(workers);
      AllPairsLengths got;
      arena.execute([&] { got = all_pairs_dijkstra_lengths(g, "w"); });
      ASSERT_FALSE(got.unusable);
      EXPECT_TRUE(same_entries(got.sources, one_scratch)) << n << " nodes, " << workers << " workers";
    }
    // Least sums by repeated relaxation over every entry, per source.
    for (std::uint64_t s = 0; s < n; s += 17) {
      std::vector<double> best(n, kInf);
      best[s] = 0.0;
      for (bool changed = true; changed;) {
        changed = false;
        for (std::uint64_t u = 0; u < n; ++u)
          for (std::uint64_t k = p.csr.offsets[u]; k < p.csr.offsets[u + 1]; ++k)
            if (best[u] + p.csr.weights[k] < best[p.csr.targets[k]] - 1e-9) {
              best[p.csr.targets[k]] = best[u] + p.csr.weights[k];
              changed = true;
            }
      }
      ASSERT_EQ(one_scratch[s].entries.size(), n);  // connected
      for (const DistanceEntry& e : one_scratch[s].entries) EXPECT_NEAR(e.distance, best[e.node], 1e-9);
      EXPECT_EQ(one_scratch[s].entries[0].node, s);
      EXPECT_EQ(one_scratch[s].entries[0].parent, kNoSettledParent);
    }
  }
}

// s-a 0.1, a-t 0.2 is found first (0.30000000000000004); s-b 0.15, b-t 0.15 gives 0.3, better by
// less than the tolerance: t keeps the first route, its parent and its (clear) integral mark.
TEST(AllPairsDijkstraLengths, TheFirstRouteWinsWithinTheTolerance) {
  const Graph g = store_of<Graph>({{"s", "a", wf(0.1)}, {"a", "t", wf(0.2)}, {"s", "b", wf(0.15)}, {"b", "t", wf(0.15)}});
  const WeightedCsrResult p = weighted_csr(g, "w");
  CsrLengthsScratch sc(4);
  const SourceLengths r = dijkstra_lengths_from_csr(sc, p.csr, 0);
  ASSERT_EQ(r.entries.size(), 4u);
  const DistanceEntry& t = r.entries.back();
  EXPECT_EQ(name(g, t.node), "t");
  EXPECT_EQ(name(g, t.parent), "a");
  EXPECT_EQ(t.distance, 0.1 + 0.2);
  // With an integral route found first and a float one within the tolerance, the mark stays set.
  const Graph h = store_of<Graph>({{"s", "t", wi(1)}, {"s", "a", wf(0.5)}, {"a", "t", wf(0.5 - 1e-13)}});
  CsrLengthsScratch small(3);
  const SourceLengths q = dijkstra_lengths_from_csr(small, weighted_csr(h, "w").csr, 0);
  ASSERT_EQ(name(h, q.entries.back().node), "t");
  EXPECT_EQ(q.entries.back().integral, 1);
  EXPECT_EQ(name(h, q.entries.back().parent), "s");
}

// Picture rules: +inf edges are left out, an unusable weight is reported, integers past 2^53 keep
// their exact value and the lengths over them their exact sums.
TEST(AllPairsDijkstraLengths, PictureAndExactSums) {
  const Graph blocked = store_of<Graph>({{"a", "b", wf(kInf)}, {"a", "c", wi(1)}, {"c", "b", wi(1)}});
  const AllPairsLengths r = all_pairs_dijkstra_lengths(blocked, "w");
  ASSERT_EQ(r.sources.size(), 3u);
  EXPECT_EQ(r.sources[0].entries.back().distance, 2.0);
  EXPECT_EQ(weighted_csr(blocked, "w").csr.targets.size(), 4u);

  const Graph negative = store_of<Graph>({{"a", "b", wi(1)}, {"b", "c", wi(-3)}});
  const AllPairsLengths bad = all_pairs_dijkstra_lengths(negative, "w");
  ASSERT_TRUE(bad.unusable.has_value());
  EXPECT_EQ(bad.unusable->u, 1u);
  EXPECT_EQ(bad.unusable->v, 2u);
  EXPECT_TRUE(bad.sources.empty());

  const std::int64_t big = std::int64_t{1} << 53;
  const DiGraph d = store_of<DiGraph>({{"a", "b", wi(big)}, {"b", "c", wi(1)}, {"c", "d", wf(1.0)}});
  const AllPairsLengths e = all_pairs_dijkstra_lengths_directed(d, "w");
  ASSERT_EQ(e.sources[0].entries.size(), 4u);
  const PathLength to_c = e.sources[0].length(2);
  EXPECT_TRUE(to_c.integral);
  EXPECT_TRUE(to_c.exact == static_cast<WeightTotal>(big) + 1);
  EXPECT_FALSE(e.sources[0].length(3).integral);
  // Directed: nothing reaches back against the arcs.
  EXPECT_EQ(e.sources[3].entries.size(), 1u);
}

// The strict sweep settles in push order among ties and refuses a settled node a smaller distance
// (which only a hand-made picture with a negative weight can offer).
TEST(AllPairsDijkstraStrictSweep, OrderAndContradiction) {
  const Graph g = store_of<Graph>({{"s", "a", wi(1)}, {"s", "b", wi(1)}, {"a", "t", wi(1)}, {"b", "t", wi(1)}});
  const WeightedCsrResult p = weighted_csr(g, "w");
  StrictSweeper sw(p.csr);
  const StrictSweep& r = sw.run(0);
  std::vector<std::string> order;
  for (auto v : r.settled) order.push_back(name(g, v));
  EXPECT_EQ(order, (std::vector<std::string>{"s", "a", "b", "t"}));
  EXPECT_EQ(name(g, r.parent[3]), "a");
  EXPECT_FALSE(r.contradiction);
  // A second run from another source starts clean.
  const StrictSweep& again = sw.run(3);
  EXPECT_EQ(again.dist[0], 2.0);
  EXPECT_EQ(again.settled.size(), 4u);

  WeightedCsr neg;  // 0 -> 1 (1.0), 0 -> 2 (2.0), 2 -> 1 (-5.0)
  neg.offsets = {0, 2, 2, 3};
  neg.targets = {1, 2, 1};
  neg.weights = {1.0, 2.0, -5.0};
  neg.marks = {kWeightWhole, kWeightWhole, kWeightFloat};
  StrictSweeper bad(neg);
  EXPECT_TRUE(bad.run(0).contradiction);
  EXPECT_TRUE(all_pairs_strict_over_csr(neg).contradiction);
}

// The strict sweeps over the pool give, for 1, 2 and all workers, the settle lists of the sweeps
// run one after another on one sweeper.
TEST(AllPairsDijkstraStrictSweep, AnyWorkerCountGivesTheSameLists) {
  for (const std::uint64_t n : {std::uint64_t{127}, std::uint64_t{128}}) {
    const Graph g = random_graph(n, 3 * n, static_cast<std::uint32_t>(n) + 5);
    const WeightedCsr csr = weighted_csr(g, "w").csr;
    StrictSweeper sw(csr);
    std::vector<SourceLengths> one;
    for (std::uint64_t s = 0; s < n; ++s) {
      const StrictSweep& r = sw.run(s);
      SourceLengths l;
      for (auto v : r.settled) l.entries.push_back(DistanceEntry{r.dist[v], v, r.parent[v], r.integral[v]});
      one.push_back(std::move(l));
    }
    for (const int workers : {1, 2, tbb::this_task_arena::max_concurrency()}) {
      tbb::task_arena arena(workers);
      StrictAllPairs got;
      arena.execute([&] { got = all_pairs_strict_over_csr(csr); });
      EXPECT_FALSE(got.contradiction);
      EXPECT_TRUE(same_entries(got.sources, one)) << n << " nodes, " << workers << " workers";
    }
  }
}

std::vector<std::string> names_of(const Graph& g, const std::vector<std::uint32_t>& ids) {
  std::vector<std::string> out;
  for (auto i : ids) out.push_back(name(g, i));
  return out;
}

TEST(DijkstraPredecessors, TiesOrdersAndCutoff) {
  // s-a 5, s-b 1, b-a 1: a is first reached from s, then improved through b.
  const Graph g = store_of<Graph>({{"s", "a", wi(5)}, {"s", "b", wi(1)}, {"b", "a", wi(1)}});
  const auto r = dijkstra_predecessor_and_distance_kernel(g, "s", "w", 0.0, false);
  ASSERT_TRUE(r.has_value());
  std::vector<std::string> reached, settled;
  for (const auto& p : r->predecessors) reached.push_back(name(g, p.node));
  for (const auto& d : r->distances) settled.push_back(name(g, d.node));
  EXPECT_EQ(reached, (std::vector<std::string>{"s", "a", "b"}));
  EXPECT_EQ(settled, (std::vector<std::string>{"s", "b", "a"}));
  EXPECT_EQ(names_of(g, r->predecessors[1].predecessors), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(r->predecessors[0].predecessors.empty());

  // 0.1 + 0.2 does not tie 0.3; a zero-weight self-loop lists the node as its own predecessor.
  const Graph h = store_of<Graph>({{"s", "a", wf(0.1)}, {"a", "t", wf(0.2)}, {"s", "t", wf(0.3)}, {"t", "t", wi(0)}});
  const auto q = dijkstra_predecessor_and_distance_kernel(h, "s", "w", 0.0, false);
  for (const auto& p : q->predecessors)
    if (name(h, p.node) == "t") { EXPECT_EQ(names_of(h, p.predecessors), (std::vector<std::string>{"s", "t"})); }

  // Cutoff 1 on unit weights: the node at exactly 1 is in, the one at 2 is not reached at all.
  const Graph line = store_of<Graph>({{"a", "b", wi(1)}, {"b", "c", wi(1)}});
  const auto c = dijkstra_predecessor_and_distance_kernel(line, "a", "w", 1.0, true);
  EXPECT_EQ(c->predecessors.size(), 2u);
  EXPECT_EQ(c->distances.size(), 2u);
  EXPECT_FALSE(dijkstra_predecessor_and_distance_kernel(line, "zz", "w", 0.0, false).has_value());
}

TEST(DijkstraPredecessors, TraceRefusalAndUnusableWeight) {
  // An installed trace of budget 1 takes the source and refuses the next settled node: that node is
  // listed, its row is not read.
  const Graph line = store_of<Graph>({{"a", "b", wi(1)}, {"b", "c", wi(1)}, {"c", "d", wi(1)}});
  ExpandedRowsRecording rec(std::uint64_t{1});
  const auto r = dijkstra_predecessor_and_distance_kernel(line, "a", "w", 0.0, false);
  const auto trace = rec.finish();
  EXPECT_FALSE(trace.has_value());  // outgrown
  ASSERT_EQ(r->distances.size(), 2u);
  EXPECT_EQ(r->predecessors.size(), 2u);  // c was never reached

  const DiGraph d = store_of<DiGraph>({{"a", "b", wi(1)}, {"b", "c", wf(-1.0)}, {"c", "a", wi(1)}});
  const auto u = dijkstra_predecessor_and_distance_kernel_directed(d, "a", "w", 0.0, false);
  ASSERT_TRUE(u->unusable.has_value());
  EXPECT_EQ(u->unusable->u, 1u);
  EXPECT_EQ(u->unusable->v, 2u);
  // Against the arcs nothing is reached.
  const auto back = dijkstra_predecessor_and_distance_kernel_directed(
      store_of<DiGraph>({{"a", "b", wi(1)}}), "b", "w", 0.0, false);
  EXPECT_EQ(back->distances.size(), 1u);
}

}  // namespace
