// Brandes node betweenness: the node-order snapshot, the per-source phases, the rescale rules, the
// kernels against a pair-by-pair reference, and the pool sweeps against the sequential one.

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include "algorithms/centrality/betweenness.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "weight_attrs_test_util.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;
using weight_attrs_test::kInf;
using weight_attrs_test::w;
using weight_attrs_test::wf;
using weight_attrs_test::wi;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Edge {
  std::string u;
  std::string v;
  AttrMap attrs;
};

// Listed nodes are added before any edge, so the nodes argument fixes the node order. With no
// list, nodes follow the first mention in the edges: s-u, s-v, u-t gives s, u, v, t. The edges
// come by value so that their attributes can be moved out.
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

// Compares the bytes, not the values: 0.0 and -0.0 count as different, and a NaN matches only a
// NaN with the same bits. The size check comes first because the loop indexes both vectors up to
// the size of got.
void expect_bits(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(0, std::memcmp(&got[i], &want[i], sizeof(double))) << "entry " << i << ": " << got[i] << " vs " << want[i];
}

// ---- the snapshot ----

TEST(NodeOrderCsr, EmptyStore) {
  // Offsets hold one entry more than there are nodes, so even an empty store has the single
  // closing 0, both for the rows and for their transpose.
  const NodeOrderCsr c = node_order_csr(Graph(CompatibilityMode::strict));
  EXPECT_EQ(c.offsets, std::vector<std::uint32_t>{0});
  EXPECT_TRUE(c.columns.empty());
  EXPECT_EQ(c.in_offsets, std::vector<std::uint32_t>{0});
  EXPECT_TRUE(c.in_sources.empty());
}

TEST(NodeOrderCsr, RowsInRowOrderAndTheirTranspose) {
  // Node order a, b, c, x (x isolated): an isolated node repeats the offset before it.
  const Graph g = store_of<Graph>(plain({{"a", "c"}, {"a", "b"}, {"b", "b"}}), {"a", "b", "c", "x"});
  const NodeOrderCsr c = node_order_csr(g);
  // Row a lists c then b, in the order the edges were added and not sorted; row b lists a and
  // itself; row c lists a. The sizes 2, 2, 1, 0 add up to the offsets.
  EXPECT_EQ(c.offsets, (std::vector<std::uint32_t>{0, 2, 4, 5, 5}));
  EXPECT_EQ(c.columns, (std::vector<std::uint32_t>{2, 1, 0, 1, 0}));  // the loop once in b's row
  EXPECT_EQ(c.in_offsets, (std::vector<std::uint32_t>{0, 2, 4, 5, 5}));
  EXPECT_EQ(c.in_sources, (std::vector<std::uint32_t>{1, 2, 0, 1, 0}));  // in-row b lists b itself
}

TEST(NodeOrderCsr, DirectedInRowsArePredecessorsInRowNumberOrder) {
  const DiGraph g = store_of<DiGraph>(plain({{"c", "b"}, {"a", "b"}}), {"a", "b", "c"});
  const NodeOrderCsr c = node_order_csr_directed(g);
  EXPECT_EQ(c.offsets, (std::vector<std::uint32_t>{0, 1, 1, 2}));
  EXPECT_EQ(c.in_offsets, (std::vector<std::uint32_t>{0, 0, 2, 2}));
  // The edge from c was added first, yet a (0) comes before c (2): in-rows are ordered by the
  // number of the source row, not by insertion.
  EXPECT_EQ(c.in_sources, (std::vector<std::uint32_t>{0, 2}));
}

TEST(NodeOrderCsr, AfterRemovalsColumnsAreRanksAmongLiveNodes) {
  // Removing b takes the edge a-b with it and shifts c and d down by one, so d is column 2 in the
  // rows of a and c, and row d lists c (1) before a (0).
  Graph g = store_of<Graph>(plain({{"a", "b"}, {"c", "d"}, {"d", "a"}}), {"a", "b", "c", "d"});
  ASSERT_TRUE(g.remove_node("b"));
  const NodeOrderCsr c = node_order_csr(g);
  // Live nodes a, c, d at dense indices 0, 1, 2.
  EXPECT_EQ(c.offsets, (std::vector<std::uint32_t>{0, 1, 2, 4}));
  EXPECT_EQ(c.columns, (std::vector<std::uint32_t>{2, 2, 1, 0}));
}

TEST(NodeOrderCsr, TransposeRefusesAColumnOutsideTheRows) {
  // One row with one entry, whose column is 1 while only column 0 exists. The transpose must throw
  // rather than count into a slot past the end.
  const std::vector<std::uint32_t> offsets{0, 1}, columns{1};
  EXPECT_THROW(transpose_csr(offsets, columns, 1), qvx::Error);
}

// ---- the breadth-first phase ----

TEST(BrandesBfsSource, PathFromOneEnd) {
  const Graph g = store_of<Graph>(plain({{"a", "b"}, {"b", "c"}}));
  const NodeOrderCsr c = node_order_csr(g);
  BrandesScratch sc(3);
  SourceContribution r = brandes_bfs_source(sc, c, 0, false);
  // From a, the only pair with a node in between is (a, c), so b gets 1. Without endpoints the
  // source and the far end get nothing.
  EXPECT_EQ(r.contribution, (std::vector<double>{0.0, 1.0, 0.0}));
  EXPECT_EQ(r.totals.nodes_reached, 3u);
  // Each of the two undirected edges is stored in both end rows, so a full sweep scans four
  // entries.
  EXPECT_EQ(r.totals.edges_scanned, 4u);
  EXPECT_EQ(r.totals.peak_queue, 1u);
  // The scratch is reused: the next source starts clean.
  r = brandes_bfs_source(sc, c, 0, true);
  // With endpoints the source gets 1 for each other node it reaches, here 2. Node b gets 1 for
  // lying between a and c plus 1 as a target, and c gets 1 as a target.
  EXPECT_EQ(r.contribution, (std::vector<double>{2.0, 2.0, 1.0}));
}

TEST(BrandesBfsSource, IsolatedSourceAndSelfLoops) {
  const Graph g = store_of<Graph>(plain({{"a", "a"}, {"b", "c"}, {"c", "c"}}), {"a", "b", "c"});
  const NodeOrderCsr c = node_order_csr(g);
  BrandesScratch sc(3);
  const SourceContribution r = brandes_bfs_source(sc, c, 0, true);
  // The source reaches only itself, so even with endpoints there is no pair to credit, and the
  // loop must not make one.
  EXPECT_EQ(r.contribution, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(r.totals.nodes_reached, 1u);
  EXPECT_EQ(r.totals.edges_scanned, 1u);  // the loop is scanned
  const SourceContribution b = brandes_bfs_source(sc, c, 1, true);
  EXPECT_EQ(b.contribution, (std::vector<double>{0.0, 1.0, 1.0}));
  // Row b holds c, and row c holds b and its own loop: three entries scanned. The loop on c
  // changes neither the path count nor the credit, which stays 1 for each end.
  EXPECT_EQ(b.totals.edges_scanned, 3u);
}

TEST(BrandesBfsSource, TwoEqualRoutesSplitTheCredit) {
  const Graph g = store_of<Graph>(plain({{"s", "u"}, {"s", "v"}, {"u", "t"}, {"v", "t"}}));
  const NodeOrderCsr c = node_order_csr(g);
  BrandesScratch sc(4);
  const SourceContribution r = brandes_bfs_source(sc, c, 0, false);  // s u v t
  // There are two shortest routes from s to t, so u and v each carry 1/2 of that pair. Both wait
  // in the queue together, hence the peak of 2.
  EXPECT_EQ(r.contribution, (std::vector<double>{0.0, 0.5, 0.5, 0.0}));
  EXPECT_EQ(r.totals.peak_queue, 2u);
}

// ---- the Dijkstra phase ----

WeightedCsr picture(const Graph& g) {
  WeightedCsrResult p = weighted_csr(g, "w");
  EXPECT_FALSE(p.unusable);
  return std::move(p.csr);
}

TEST(BrandesDijkstraSource, FloatSumsMustBeExactlyEqual) {
  // s-a 0.1, a-t 0.2 against s-t 0.3: 0.1 + 0.2 is not 0.3, so a carries nothing; 0.25 + 0.25
  // against 0.5 is a tie, and a carries half.
  for (const auto& [first, second, direct, share] :
       {std::tuple{0.1, 0.2, 0.3, 0.0}, std::tuple{0.25, 0.25, 0.5, 0.5}}) {
    std::vector<Edge> e;
    e.push_back({"s", "a", wf(first)});
    e.push_back({"a", "t", wf(second)});
    e.push_back({"s", "t", wf(direct)});
    const WeightedCsr c = picture(store_of<Graph>(std::move(e)));
    BrandesDijkstraScratch sc(3);
    EXPECT_EQ(brandes_dijkstra_source(sc, c, 0, false), (std::vector<double>{0.0, share, 0.0}));
  }
}

// Zero weights are the hard case: the step from z back to s, and both loops, satisfy the
// equal-length test d[u] + weight == d[v]. Counting them as shortest paths would inflate the path
// counts and spoil the split at w.
TEST(BrandesDijkstraSource, NoPathRunsBackIntoTheSourceOrAroundALoop) {
  // s-z 0, z-w 1, s-w 1: from s, w is reached directly and through z, so z carries half of it.
  std::vector<Edge> e;
  e.push_back({"s", "z", wi(0)});
  e.push_back({"z", "w", wi(1)});
  e.push_back({"s", "w", wi(1)});
  e.push_back({"z", "z", wi(0)});
  e.push_back({"s", "s", wi(0)});
  const WeightedCsr c = picture(store_of<Graph>(std::move(e)));
  BrandesDijkstraScratch sc(3);
  EXPECT_EQ(brandes_dijkstra_source(sc, c, 0, false), (std::vector<double>{0.0, 0.5, 0.0}));
  // The source gets 2 for the two nodes it reaches, z gets 0.5 as a middle node plus 1 as a
  // target, and w gets 1 as a target.
  EXPECT_EQ(brandes_dijkstra_source(sc, c, 0, true), (std::vector<double>{2.0, 1.5, 1.0}));
}

// ---- rescaling ----

struct AllSourcesCase {
  std::size_t n;
  bool normalized, endpoints, directed;
  double scale;
};

class AllSourcesRescale : public ::testing::TestWithParam<AllSourcesCase> {};

TEST_P(AllSourcesRescale, Scale) {
  const AllSourcesCase& p = GetParam();
  std::vector<double> v(p.n, 6.0);
  rescale_all_sources_betweenness(v, p.normalized, p.endpoints, p.directed);
  // Every entry starts at 6.0, so the check is that one factor applies to all of them. Exact
  // comparison holds for 1/6 too, since 6.0 * (1.0 / 6.0) rounds to 1.0.
  for (const double x : v) EXPECT_EQ(x, 6.0 * p.scale);
}

// With N = n when endpoints count and n - 1 otherwise, the factors are 1 / (N (N - 1)) when
// normalized, else 0.5 for undirected and 1 for directed. For n = 4, normalized, without
// endpoints: 1 / (3 * 2) = 1/6. Where N is below 2, as in the first and last cases, the scores
// stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Rules, AllSourcesRescale,
    ::testing::Values(AllSourcesCase{2, false, false, false, 1.0}, AllSourcesCase{3, false, false, false, 0.5},
                      AllSourcesCase{3, true, false, false, 0.5}, AllSourcesCase{2, false, true, false, 0.5},
                      AllSourcesCase{2, true, true, true, 0.5}, AllSourcesCase{4, true, false, true, 1.0 / 6.0},
                      AllSourcesCase{4, false, false, true, 1.0}, AllSourcesCase{1, true, true, false, 1.0}));

TEST(SampledRescale, SourcesAndOthersWithoutEndpoints) {
  // n = 4, N = 3; sources {0, 0, 2}: k = 3.
  std::vector<double> v{1.0, 1.0, 1.0, 1.0};
  // A source is never credited by its own run, so it is averaged over k - 1 runs and other nodes
  // over k: 3 / (2 * 2) against 3 / (3 * 2), the last 2 being the undirected halving. Node 0,
  // drawn twice, gets the same scale as node 2: being a source matters, not how often.
  rescale_sampled_betweenness(v, std::vector<std::uint64_t>{0, 0, 2}, false, false, false);
  EXPECT_EQ(v, (std::vector<double>{3.0 / 4.0, 3.0 / 6.0, 3.0 / 4.0, 3.0 / 6.0}));
  v.assign(4, 1.0);
  rescale_sampled_betweenness(v, std::vector<std::uint64_t>{0, 0, 2}, true, false, true);
  // Normalized, the factor is 1 / ((k - 1)(N - 1)) = 1/4 for sources and 1 / (k (N - 1)) = 1/6 for
  // the others.
  EXPECT_EQ(v, (std::vector<double>{1.0 / 4.0, 1.0 / 6.0, 1.0 / 4.0, 1.0 / 6.0}));
}

TEST(SampledRescale, UndefinedScales) {
  // One source: its own scale is undefined; no source at all: every scale is infinite.
  std::vector<double> v{0.0, 1.0, 0.0};
  // Here N = 2 and k = 1. The source divides by k - 1 = 0, and its 0.0 times infinity is NaN; the
  // others scale by 2 / (1 * 2) = 1 and keep their values.
  rescale_sampled_betweenness(v, std::vector<std::uint64_t>{0}, false, false, false);
  EXPECT_TRUE(std::isnan(v[0]));
  EXPECT_EQ(v[1], 1.0);
  EXPECT_EQ(v[2], 0.0);
  for (const bool endpoints : {false, true}) {
    std::vector<double> z(3, 0.0);
    rescale_sampled_betweenness(z, std::vector<std::uint64_t>{}, true, endpoints, false);
    for (const double x : z) EXPECT_TRUE(std::isnan(x));
  }
  // Too few nodes for the rule: unchanged.
  std::vector<double> small{0.0, 0.0};
  rescale_sampled_betweenness(small, std::vector<std::uint64_t>{}, true, false, false);
  EXPECT_EQ(small, (std::vector<double>{0.0, 0.0}));
  // Index 2 is outside a vector of two. It must throw although two nodes are too few for any
  // scaling, so the range check may not sit behind the early return.
  EXPECT_THROW(rescale_sampled_betweenness(small, std::vector<std::uint64_t>{2}, true, false, false), qvx::Error);
}

// With endpoints a source does get credit from its own run, so sources are divided by k like the
// rest. Undirected, that is 3 / (3 * 2) = 0.5, the plain halving; dividing by k - 1 would give
// 0.75.
TEST(SampledRescale, EverySourceOnceWithEndpointsMatchesTheAllSourcesRule) {
  for (const bool directed : {false, true}) {
    std::vector<double> a{2.0, 4.0, 6.0}, b = a;
    rescale_sampled_betweenness(a, std::vector<std::uint64_t>{0, 1, 2}, false, true, directed);
    rescale_all_sources_betweenness(b, false, true, directed);
    EXPECT_EQ(a, b);
  }
}

// ---- the kernels against a reference ----

// Shortest-path counts and lengths from every source, by the definitions: breadth-first levels or,
// with positive integral weights, lengths settled in increasing order.
struct Reference {
  std::size_t n;
  std::vector<std::vector<double>> dist;   // inf when unreached
  std::vector<std::vector<double>> paths;  // shortest-path counts

  Reference(std::size_t n_, const std::vector<std::vector<std::pair<std::size_t, double>>>& out) : n(n_) {
    dist.assign(n, std::vector<double>(n, kInf));
    paths.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t s = 0; s < n; ++s) {
      std::vector<double>& d = dist[s];
      d[s] = 0;
      // Repeats until a pass shortens nothing. This ends because no weight is negative, so going
      // round a cycle never helps.
      for (bool changed = true; changed;) {  // Bellman-Ford on small graphs
        changed = false;
        for (std::size_t u = 0; u < n; ++u)
          for (const auto& [v, wt] : out[u])
            if (d[u] + wt < d[v]) {
              d[v] = d[u] + wt;
              changed = true;
            }
      }
      std::vector<std::size_t> by(n);
      for (std::size_t i = 0; i < n; ++i) by[i] = i;
      std::stable_sort(by.begin(), by.end(), [&](std::size_t a, std::size_t b) { return d[a] < d[b]; });
      paths[s][s] = 1;
      // Going outward by distance makes the count of each predecessor final before it is used:
      // with positive weights a predecessor is strictly closer than t. Exact comparison of sums is
      // fine because the lengths are small whole numbers. Loops are left out by u != t.
      for (const std::size_t t : by) {
        if (t == s || d[t] == kInf) continue;
        for (std::size_t u = 0; u < n; ++u)
          for (const auto& [v, wt] : out[u])
            if (v == t && u != t && d[u] + wt == d[t]) paths[s][t] += paths[s][u];
      }
    }
  }

  // Sum over ordered pairs s != t of the share of their shortest paths through each node.
  std::vector<double> betweenness(bool endpoints) const {
    std::vector<double> b(n, 0.0);
    for (std::size_t s = 0; s < n; ++s)
      for (std::size_t t = 0; t < n; ++t) {
        if (s == t || dist[s][t] == kInf) continue;
        if (endpoints) {
          b[s] += 1;
          b[t] += 1;
        }
        // A node v lies on a shortest path from s to t exactly when the two partial lengths add up
        // to the whole; the product of the two counts is the number of such paths. An unreached v
        // gives infinity and never matches a finite length.
        for (std::size_t v = 0; v < n; ++v)
          if (v != s && v != t && dist[s][v] + dist[v][t] == dist[s][t])
            b[v] += paths[s][v] * paths[v][t] / paths[s][t];
      }
    return b;
  }
};

struct RandomGraph {
  std::vector<std::string> names;
  std::vector<Edge> edges;  // u, v by name, weight 1..4 under "w"
};

// Takes raw mt19937 output modulo n instead of a standard distribution, whose results may differ
// between library implementations, so a seed gives the same graph everywhere. Loops, repeated
// pairs and isolated nodes can all turn up.
RandomGraph random_graph(std::size_t n, std::size_t m, std::uint32_t seed) {
  std::mt19937 rng(seed);
  RandomGraph r;
  for (std::size_t i = 0; i < n; ++i) r.names.push_back("n" + std::to_string(i));
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t u = rng() % n, v = rng() % n;
    r.edges.push_back({r.names[u], r.names[v], wi(1 + static_cast<std::int64_t>(rng() % 4))});
  }
  return r;
}

// Copies the attributes, unlike store_of, because the same random graph is loaded into both an
// undirected and a directed store. Adding all names first makes the dense index of "n5" equal to 5
// until a node is removed.
template <class Store>
Store store_from(const RandomGraph& r) {
  Store g(CompatibilityMode::strict);
  for (const std::string& n : r.names) g.add_node(n, AttrMap());
  for (const Edge& e : r.edges) g.add_edge(e.u, e.v, AttrMap(e.attrs));
  return g;
}

// The store's own edges, read back as dense index lists (undirected ones both ways).
template <class Store>
std::vector<std::vector<std::pair<std::size_t, double>>> reference_rows(const Store& g, const RandomGraph& r,
                                                                        bool weighted, bool directed) {
  const std::size_t n = g.node_table().live_count();
  std::vector<std::vector<std::pair<std::size_t, double>>> out(n);
  std::vector<std::vector<bool>> seen(n, std::vector<bool>(n, false));
  // A later add_edge of the same pair replaces the weight: walk the list backwards, first wins.
  for (auto it = r.edges.rbegin(); it != r.edges.rend(); ++it) {
    const auto u = g.node_table().index_of(it->u), v = g.node_table().index_of(it->v);
    // Edges that touched a removed node no longer have both ends in the node table and drop out
    // here.
    if (!u || !v) continue;
    // An undirected pair is keyed smaller index first, so a-b and a later b-a count as one edge;
    // directed, they stay two.
    const std::size_t a = directed ? *u : std::min(*u, *v), b = directed ? *v : std::max(*u, *v);
    if (seen[a][b]) continue;
    seen[a][b] = true;
    const double wt = weighted ? static_cast<double>(it->attrs.get("w")->as_int()) : 1.0;
    out[*u].push_back({*v, wt});
    // A loop is entered once, or its single edge would stand twice in the row.
    if (!directed && *u != *v) out[*v].push_back({*u, wt});
  }
  return out;
}

// The tolerance is relative for large values and 1e-9 absolute near zero. Bitwise equality is not
// expected, since the reference adds its fractions in a different order from the kernels.
void expect_close(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * std::max(1.0, std::abs(want[i])));
}

struct KernelCase {
  bool directed, weighted, normalized, endpoints;
};

class AgainstReference : public ::testing::TestWithParam<KernelCase> {};

TEST_P(AgainstReference, RandomStoresWithLoopsAndHoles) {
  const KernelCase& p = GetParam();
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    const RandomGraph r = random_graph(24, 40, seed);
    auto run = [&](auto& g) {
      // Of 24 nodes 23 remain, and n4 and later names move down one index. The reference rows must
      // be built after this, as they look indices up in the live table.
      g.remove_node("n3");  // holes: dense indices are ranks
      const std::size_t n = g.node_table().live_count();
      const Reference ref(n, reference_rows(g, r, p.weighted, p.directed));
      std::vector<double> want = ref.betweenness(p.endpoints);
      const std::uint64_t big = p.endpoints ? n : n - 1;
      const double scale =
          p.normalized ? 1.0 / static_cast<double>(big * (big - 1)) : (p.directed ? 1.0 : 0.5);
      for (double& x : want) x *= scale;
      std::vector<double> got;
      if (p.weighted) {
        WeightedBetweenness out = [&] {
          // The weighted kernels have separate names for the two store types, so the choice must
          // be made at compile time; decay_t strips the reference from the type of g.
          if constexpr (std::is_same_v<std::decay_t<decltype(g)>, DiGraph>)
            return weighted_betweenness_kernel_directed(g, "w", p.normalized, p.endpoints, std::nullopt);
          else
            return weighted_betweenness_kernel(g, "w", p.normalized, p.endpoints, std::nullopt);
        }();
        ASSERT_FALSE(out.unusable);
        EXPECT_EQ(out.output.algorithm, "brandes_betweenness_centrality_weighted");
        got = out.output.value;
      } else {
        const BetweennessOutput out = brandes_betweenness_centrality(g, p.normalized, p.endpoints, false);
        EXPECT_EQ(out.algorithm, "brandes_betweenness_centrality");
        got = out.value;
      }
      expect_close(got, want);
    };
    if (p.directed) {
      DiGraph g = store_from<DiGraph>(r);
      run(g);
    } else {
      Graph g = store_from<Graph>(r);
      run(g);
    }
  }
}

// Each pairing of directed and weighted runs twice: undirected with normalized and endpoints both
// off, then both on; directed with exactly one of them on.
INSTANTIATE_TEST_SUITE_P(Kinds, AgainstReference,
                         ::testing::Values(KernelCase{false, false, false, false}, KernelCase{false, false, true, true},
                                           KernelCase{true, false, true, false}, KernelCase{true, false, false, true},
                                           KernelCase{false, true, false, false}, KernelCase{false, true, true, true},
                                           KernelCase{true, true, true, false}, KernelCase{true, true, false, true}));

TEST(BetweennessKernels, EdgelessAndEmptyStores) {
  const Graph none(CompatibilityMode::strict);
  EXPECT_TRUE(brandes_betweenness_centrality(none, true, false, false).value.empty());
  const Graph edgeless = store_of<Graph>({}, {"a", "b", "c"});
  const BetweennessOutput out = brandes_betweenness_centrality(edgeless, true, true, false);
  EXPECT_EQ(out.value, (std::vector<double>{0.0, 0.0, 0.0}));
  // Each of the three sources reaches only itself, so three nodes are touched in total and no
  // queue grows beyond its source.
  EXPECT_EQ(out.nodes_touched, 3u);
  EXPECT_EQ(out.queue_peak, 1u);
  // A source list is given, but with an empty store the result keeps the name without "_sampled"
  // and the unknown node "a" is no error.
  const WeightedBetweenness w0 = weighted_betweenness_kernel(none, "w", true, false, std::vector<std::string>{"a"});
  EXPECT_TRUE(w0.output.value.empty());
  EXPECT_EQ(w0.output.algorithm, "brandes_betweenness_centrality_weighted");
}

TEST(BetweennessKernels, SampledSourcesSkipNonNodesAndCountRepeats) {
  const Graph g = store_of<Graph>(plain({{"a", "b"}, {"b", "c"}, {"c", "d"}}));
  const std::vector<std::string> sources{"a", "zz", "a", "d"};
  const BetweennessOutput out = brandes_betweenness_centrality_sampled(g, sources, false, false);
  EXPECT_EQ(out.algorithm, "brandes_betweenness_centrality_sampled");
  // Raw: a twice gives b 2·2, c 2·1; d gives c 2, b 1. k = 3, N = 3, c = 2: sources a, d scale 3/4,
  // others 3/6.
  EXPECT_EQ(out.value, (std::vector<double>{0.0, 5.0 * 0.5, 4.0 * 0.5, 0.0}));
  // Three runs, a twice and d once, each reach all four nodes; "zz" starts no run and does not
  // count towards k.
  EXPECT_EQ(out.nodes_touched, 12u);
  // No edge has "w" here. On a path every pair has a single route, so the weighted run must give
  // the very same scores.
  const WeightedBetweenness wb = weighted_betweenness_kernel(g, "w", false, false, sources);
  EXPECT_EQ(wb.output.algorithm, "brandes_betweenness_centrality_weighted_sampled");
  EXPECT_EQ(wb.output.value, out.value);
}

TEST(BetweennessKernels, WeightedPictureRefusesAndLeavesOutEdges) {
  std::vector<Edge> e;
  e.push_back({"a", "b", wf(kInf)});
  e.push_back({"b", "c", w(CgseValue::from_string("1"))});
  const Graph g = store_of<Graph>(std::move(e));
  const WeightedBetweenness r = weighted_betweenness_kernel(g, "w", false, true, std::nullopt);
  ASSERT_FALSE(r.unusable);
  // The infinite edge is left out, which cuts a off, while the edge with the string weight stays.
  // The pair b, c counts once from each side and is halved, giving 1 to each end.
  EXPECT_EQ(r.output.value, (std::vector<double>{0.0, 1.0, 1.0}));  // a reaches nothing
  std::vector<Edge> f;
  f.push_back({"a", "b", wi(1)});
  f.push_back({"b", "c", wi(-1)});
  const WeightedBetweenness bad = weighted_betweenness_kernel(store_of<Graph>(std::move(f)), "w", true, false,
                                                              std::nullopt);
  ASSERT_TRUE(bad.unusable);
  // The refusal names the ends of the -1 edge, b and c, by dense index.
  EXPECT_EQ(bad.unusable->u, 1u);
  EXPECT_EQ(bad.unusable->v, 2u);
}

// ---- the pool sweeps ----

// The sequential sweep over every source, rescaled: what the pool path must equal to the bit.
template <class Store>
std::vector<double> sequential_all_sources(const Store& g, const NodeOrderCsr& c, bool endpoints, bool directed) {
  const std::uint64_t n = c.node_count();
  std::vector<double> scores(n, 0.0);
  BrandesScratch sc(n);
  for (std::uint64_t s = 0; s < n; ++s) brandes_bfs_accumulate(sc, c, s, endpoints, scores);
  rescale_all_sources_betweenness(scores, true, endpoints, directed);
  (void)g;
  return scores;
}

class PoolSweeps : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PoolSweeps, AnyWorkerCountGivesTheSequentialScores) {
  const std::size_t n = GetParam();
  // Below one edge per node from 8192 on: many small components, so the block merges dominate.
  const RandomGraph r = random_graph(n, n < 8192 ? n + n / 2 : n / 2, static_cast<std::uint32_t>(n));
  const Graph g = store_from<Graph>(r);
  const DiGraph d = store_from<DiGraph>(r);
  const std::vector<double> want = sequential_all_sources(g, node_order_csr(g), true, false);
  const std::vector<double> want_d = sequential_all_sources(d, node_order_csr_directed(d), false, true);
  for (const int workers : {1, 2, tbb::this_task_arena::max_concurrency()}) {
    // The arena caps how many threads the kernels called inside execute can use; a call outside it
    // would run with the default count.
    tbb::task_arena arena(workers);
    BetweennessOutput got, got_d;
    arena.execute([&] {
      got = brandes_betweenness_centrality(g, true, true, false);
      got_d = brandes_betweenness_centrality(d, true, false, false);
    });
    expect_bits(got.value, want);
    expect_bits(got_d.value, want_d);
  }
}

// At 500 nodes source_batch_size puts all sources in a single batch, while at 8192 it gives 1024,
// so eight batches have to be merged in order.
INSTANTIATE_TEST_SUITE_P(Thresholds, PoolSweeps, ::testing::Values(499, 500, 8192));

TEST(PoolSweeps, WeightedAndSampledAnyWorkerCount) {
  for (const std::size_t n : {399u, 400u, 640u}) {
    const RandomGraph r = random_graph(n, 2 * n, static_cast<std::uint32_t>(n));
    const Graph g = store_from<Graph>(r);
    const WeightedCsr c = picture(g);
    std::vector<double> want(n, 0.0);
    BrandesDijkstraScratch sc(n);
    for (std::uint64_t s = 0; s < n; ++s) brandes_dijkstra_accumulate(sc, c, s, false, want);
    rescale_all_sources_betweenness(want, false, false, false);
    std::vector<std::string> sources;
    // Steps through the names out of node order. For n = 399 the step of 7 divides n, so the 133
    // draws hit only 19 distinct nodes, seven times each; for 400 and 640 they are all distinct.
    // The extra names[0] ensures a repeat in every case.
    for (std::size_t i = 0; i < n; i += 3) sources.push_back(r.names[(i * 7) % n]);
    sources.push_back(r.names[0]);
    std::vector<double> want_sampled;
    for (const int workers : {1, 2, tbb::this_task_arena::max_concurrency()}) {
      tbb::task_arena arena(workers);
      WeightedBetweenness got;
      BetweennessOutput sampled;
      arena.execute([&] {
        got = weighted_betweenness_kernel(g, "w", false, false, std::nullopt);
        sampled = brandes_betweenness_centrality_sampled(g, sources, true, true);
      });
      expect_bits(got.output.value, want);
      // The sampled sweep has no separate sequential result here; the run with one worker becomes
      // the baseline for the other worker counts.
      if (want_sampled.empty()) want_sampled = sampled.value;
      expect_bits(sampled.value, want_sampled);
    }
  }
}

// The values fit 8388608 / n rounded down and capped by the number of sources: 8388608 / 8192 =
// 1024, and one node past 4194304 drops the batch from 2 to 1.
TEST(PoolSweeps, BatchSizes) {
  EXPECT_EQ(source_batch_size(500, 500), 500u);
  EXPECT_EQ(source_batch_size(8192, 8192), 1024u);
  EXPECT_EQ(source_batch_size(8192, 3), 3u);
  EXPECT_EQ(source_batch_size(4194304, 4194304), 2u);
  EXPECT_EQ(source_batch_size(4194305, 4194305), 1u);
}

// ---- the span line ----

TEST(SpanSummary, LineAndWriteFailure) {
  BetweennessSpans s;
  s.n = 3;
  s.edges_scanned = 12;
  s.bfs_ns = 2345;
  s.accum_ns = 1000;
  s.alloc_ns = 499;
  // Nanoseconds are printed as milliseconds with three decimals: 2345 becomes 0.002 and 499
  // becomes 0.000. The newline belongs to the line.
  EXPECT_EQ(betweenness_span_line(s),
            "{\"perf.profile.span_summary\":true,\"algo\":\"brandes_betweenness\",\"n\":3,\"edges_scanned\":12,"
            "\"bfs_phase_ms\":0.002,\"accum_phase_ms\":0.001,\"alloc_phase_ms\":0.000}\n");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  // The write end is closed first, so the write fails with an error code. Closing the read end
  // instead would raise SIGPIPE, which by default ends the process. Nothing may open a descriptor
  // between the close and this write, or the number could be reused.
  try {
    write_span_line(fds[1], "x\n");
    ADD_FAILURE() << "a write to a closed descriptor succeeded";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::OS);
  }
  ::close(fds[0]);
}

}  // namespace
