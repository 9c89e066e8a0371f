// Load centrality (hops and weighted) and weighted percolation: the per-source phases on small
// shapes, the kernels against a layer-by-layer reference, the value order, and the pool sweeps
// against the sequential sum.

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/centrality/load.hpp"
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

// An edge between two named nodes. Expected vectors below are indexed by node position, which
// follows the order in which names first enter the store, so reordering an edge list can move the
// expected numbers.
struct Edge {
  std::string u;
  std::string v;
  AttrMap attrs;
};

// Listed nodes go in before the edges and so take the first positions: in the "isolated" case z is
// 0, a is 1, and b, named by the edge alone, is 2. Attributes are copied per edge, so one list can
// build several stores.
template <class Store>
Store store_of(const std::vector<Edge>& edges, const std::vector<std::string>& nodes = {}) {
  Store g(CompatibilityMode::strict);
  for (const std::string& n : nodes) g.add_node(n, AttrMap());
  for (const Edge& e : edges) g.add_edge(e.u, e.v, AttrMap(e.attrs));
  return g;
}

std::vector<Edge> unit(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  std::vector<Edge> out;
  for (const auto& [u, v] : pairs) out.push_back({u, v, wi(1)});
  return out;
}

// Builds the rows by position through the public name lookups, keeping each row's own order. The
// loop runs over 0 to live_count() - 1 and dereferences name_at, so it needs a store without
// holes; the stores passed here have had no node removed.
template <class Store>
NodeOrderCsr rows_of(const Store& g) {
  NodeOrderCsr c;
  c.offsets.push_back(0);
  const std::uint64_t n = g.node_table().live_count();
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto row = g.neighbors(*g.node_table().name_at(i));
    for (const std::string_view name : *row)
      c.columns.push_back(static_cast<std::uint32_t>(*g.node_table().index_of(name)));
    // One offset is pushed per finished row after the leading 0, giving n + 1 offsets, so row i is
    // the range from offsets[i] to offsets[i + 1] even when it is empty.
    c.offsets.push_back(static_cast<std::uint32_t>(c.columns.size()));
  }
  return c;
}

// Two overloads under one name let the generic lambdas below take either store type and hand the
// references the same weighted rows.
WeightedCsr picture(const Graph& g) { return weighted_csr(g, "w").csr; }
WeightedCsr picture(const DiGraph& g) { return weighted_csr_directed(g, "w").csr; }

// Comparing bytes is stricter than ==: it tells 0.0 from -0.0. The size check has to be an ASSERT,
// because the loop indexes both vectors by the length of the first.
void expect_bits(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(double)), 0) << i << ": " << got[i] << " vs " << want[i];
}

// The tolerance is absolute up to a magnitude of 1 and relative above it: a wanted 0.5 allows
// 1e-9, a wanted 250 allows 2.5e-7. It absorbs rounding from a different summation order, not a
// different share.
void expect_close(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * std::max(1.0, std::abs(want[i])));
}

// ---- the hop-count phase ----

struct PhaseCase {
  const char* name;
  std::vector<Edge> edges;
  std::vector<std::string> nodes;
  std::uint64_t source;
  // Load by node position for this one source, before any normalization.
  std::vector<double> load;
  // Given as nodes reached, row entries scanned, and peak queue length. The path 0-1-2 has 4 row
  // entries, because an undirected edge lies in two rows; a self-loop adds one more, hence 5 in
  // "self_loop".
  SweepTotals totals;
};

class LoadPhase : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(LoadPhase, OneSource) {
  const PhaseCase& p = GetParam();
  const Graph g = store_of<Graph>(p.edges, p.nodes);
  const NodeOrderCsr c = rows_of(g);
  LoadScratch sc(c.node_count());
  // A used scratch must give what a fresh one gives.
  for (std::uint64_t s = 0; s < c.node_count(); ++s) load_source_phase(sc, c, {}, s);
  // The empty third argument passes no value order. The scratch has just served every source, so
  // marks left behind by an earlier sweep would show up here as wrong bits or totals.
  const LoadSourceResult r = load_source_phase(sc, c, {}, p.source);
  expect_bits(r.load, p.load);
  EXPECT_EQ(r.totals.nodes_reached, p.totals.nodes_reached);
  EXPECT_EQ(r.totals.edges_scanned, p.totals.edges_scanned);
  EXPECT_EQ(r.totals.peak_queue, p.totals.peak_queue);
}

// In the diamond from 0, node 3 sends its unit back in halves to 1 and 2, which then hold 1.5 each
// and pass it to the source, where it ends. The load records just what flowed in, so 0.5 each.
// Nodes 1 and 2 wait together, hence a peak queue of 2.
INSTANTIATE_TEST_SUITE_P(
    Shapes, LoadPhase,
    ::testing::Values(
        PhaseCase{"isolated", unit({{"a", "b"}}), {"z", "a"}, 0, {0.0, 0.0, 0.0}, {1, 0, 1}},
        PhaseCase{"path", unit({{"0", "1"}, {"1", "2"}}), {}, 0, {0.0, 1.0, 0.0}, {3, 4, 1}},
        PhaseCase{"diamond_from_0", unit({{"0", "1"}, {"0", "2"}, {"1", "3"}, {"2", "3"}}), {}, 0,
                  {0.0, 0.5, 0.5, 0.0}, {4, 8, 2}},
        PhaseCase{"diamond_from_3", unit({{"0", "1"}, {"0", "2"}, {"1", "3"}, {"2", "3"}}), {}, 3,
                  {0.0, 0.5, 0.5, 0.0}, {4, 8, 2}},
        // The loop is scanned and changes nothing.
        PhaseCase{"self_loop", unit({{"0", "1"}, {"1", "1"}, {"1", "2"}}), {}, 0, {0.0, 1.0, 0.0}, {3, 5, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a reference: the load computed layer by layer from the distances ----

struct RandomGraph {
  std::vector<std::string> names;
  std::vector<Edge> edges;  // weights 1..4 under "w"
};

// Draws straight from the generator with a modulo, so a seed gives the same graph with every
// standard library. Self-pairs and repeated pairs can occur. Unit weights skip the third draw per
// edge, so the same seed yields different edges with and without unit_weights. n must be above 0
// when m is.
RandomGraph random_graph(std::size_t n, std::size_t m, std::uint32_t seed, bool unit_weights = false) {
  std::mt19937 rng(seed);
  RandomGraph r;
  for (std::size_t i = 0; i < n; ++i) r.names.push_back("n" + std::to_string(i));
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t u = rng() % n, v = rng() % n;
    r.edges.push_back({r.names[u], r.names[v], wi(unit_weights ? 1 : 1 + static_cast<std::int64_t>(rng() % 4))});
  }
  return r;
}

// Passing the names as the node list puts "n0", "n1" and so on at positions 0, 1 and so on, and
// keeps nodes that no edge touches.
template <class Store>
Store store_from(const RandomGraph& r) {
  return store_of<Store>(r.edges, r.names);
}

// All-pairs lengths over the picture (Floyd-Warshall; integer weights keep them exact).
std::vector<std::vector<double>> all_lengths(const WeightedCsr& c) {
  // Unreachable pairs stay infinite, since infinity plus a finite length is still infinite. The
  // cost is cubic in n, which suits the 24-node graphs used here.
  const std::size_t n = c.node_count();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> d(n, std::vector<double>(n, inf));
  for (std::size_t u = 0; u < n; ++u) {
    d[u][u] = 0.0;
    for (std::uint64_t k = c.offsets[u]; k < c.offsets[u + 1]; ++k)
      d[u][c.targets[k]] = std::min(d[u][c.targets[k]], c.weights[k]);
    d[u][u] = 0.0;
  }
  // The intermediate node k must be the outermost loop: d[i][k] and d[k][j] have to be final for
  // the earlier intermediates before they are combined.
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) d[i][j] = std::min(d[i][j], d[i][k] + d[k][j]);
  return d;
}

// Every reached target sends one unit back to s; a node passes what it holds in equal shares to
// all of its predecessors, and the share that reaches s ends there; a node's load is what flowed
// into it.
std::vector<double> reference_load(const WeightedCsr& c, bool normalized) {
  const std::size_t n = c.node_count();
  const auto d = all_lengths(c);
  std::vector<double> total(n, 0.0);
  for (std::size_t s = 0; s < n; ++s) {
    std::vector<std::vector<std::size_t>> preds(n);
    for (std::size_t u = 0; u < n; ++u)
      for (std::uint64_t k = c.offsets[u]; k < c.offsets[u + 1]; ++k) {
        const std::size_t x = c.targets[k];
        // An entry u to x lies on a shortest path when the lengths add up exactly, which == can
        // decide because the weights are small integers. The isfinite test is needed because
        // infinity + w == infinity would make unreached nodes predecessors of each other; x != u
        // leaves out loops.
        if (x != u && d[s][u] + c.weights[k] == d[s][x] && std::isfinite(d[s][x])) preds[x].push_back(u);
      }
    std::vector<std::size_t> order;
    for (std::size_t x = 0; x < n; ++x)
      if (std::isfinite(d[s][x])) order.push_back(x);
    // Farthest first, so a node has received everything from the nodes beyond it before it passes
    // its load on. Ties may fall in either order: weights are at least 1, so nodes at equal length
    // do not feed each other.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return d[s][a] > d[s][b]; });
    std::vector<double> held(n, 0.0), inflow(n, 0.0);
    // Each node's own unit goes into held but not into inflow, so it travels towards s without
    // counting as that node's load.
    for (const std::size_t x : order) held[x] = 1.0;
    for (const std::size_t x : order) {
      if (x == s) continue;
      for (const std::size_t p : preds[x]) {
        // The share for s is dropped, yet preds[x].size() still counts s. With predecessors s and
        // b, b therefore gets one half and not the whole.
        if (p == s) continue;
        held[p] += held[x] / static_cast<double>(preds[x].size());
        inflow[p] += held[x] / static_cast<double>(preds[x].size());
      }
    }
    for (std::size_t x = 0; x < n; ++x) total[x] += inflow[x];
  }
  // The factor (n - 1)(n - 2) is 0 for n of 1 or 2, so those sizes stay unscaled. For the 24-node
  // graphs it is 23 * 22 = 506.
  if (normalized && n > 2)
    for (double& x : total) x /= static_cast<double>((n - 1) * (n - 2));
  return total;
}

// Percolation from the path counts: dependency of s on x = sum over t of the share of the shortest
// s-t paths through x, weighted by states[s] / (T - states[x]).
std::vector<double> reference_percolation(const WeightedCsr& c, const std::vector<double>& states) {
  const std::size_t n = c.node_count();
  const auto d = all_lengths(c);
  std::vector<std::vector<double>> sigma(n, std::vector<double>(n, 0.0));
  for (std::size_t s = 0; s < n; ++s) {
    std::vector<std::size_t> order;
    for (std::size_t x = 0; x < n; ++x)
      if (std::isfinite(d[s][x])) order.push_back(x);
    // Nearest first, so sigma[s][u] is complete before it is added to the nodes behind u. Here u
    // is always reached, so both sides of the comparison are finite and no isfinite test is
    // needed.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return d[s][a] < d[s][b]; });
    sigma[s][s] = 1.0;
    for (const std::size_t u : order)
      for (std::uint64_t k = c.offsets[u]; k < c.offsets[u + 1]; ++k) {
        const std::size_t x = c.targets[k];
        if (x != u && x != s && d[s][u] + c.weights[k] == d[s][x]) sigma[s][x] += sigma[s][u];
      }
  }
  const double total = std::accumulate(states.begin(), states.end(), 0.0);
  std::vector<double> out(n, 0.0);
  for (std::size_t s = 0; s < n; ++s)
    for (std::size_t x = 0; x < n; ++x) {
      if (x == s || !std::isfinite(d[s][x])) continue;
      double dep = 0.0;
      // x lies on a shortest s-t path when the two legs add up to d[s][t]. Its share is paths into
      // x times paths out of x over all paths: for node 1 in a unit diamond from 0 to 3, 1 * 1 / 2
      // = 0.5.
      for (std::size_t t = 0; t < n; ++t)
        if (t != s && t != x && std::isfinite(d[s][t]) && d[s][x] + d[x][t] == d[s][t])
          dep += sigma[s][x] * sigma[x][t] / sigma[s][t];
      out[x] += states[s] / (total - states[x]) * dep;
    }
  // The cast to a signed type comes before the subtraction; with an unsigned n, 1 - 2 would wrap
  // to a huge number instead of giving -1.
  for (double& x : out) x *= 1.0 / static_cast<double>(static_cast<std::int64_t>(n) - 2);
  return out;
}

struct KindCase {
  bool directed;
  bool normalized;
};

class LoadAgainstReference : public ::testing::TestWithParam<KindCase> {};

// The references read their rows from the very store the kernel ran on, so both see the same
// weights whatever the store did with repeated pairs. Percolation takes no normalized flag and
// simply runs under both settings.
TEST_P(LoadAgainstReference, RandomStoresWithLoops) {
  const KindCase& p = GetParam();
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    const RandomGraph hops = random_graph(24, 40, seed, true);
    const RandomGraph weighted = random_graph(24, 40, seed);
    std::vector<std::uint64_t> ranks(24);
    std::iota(ranks.begin(), ranks.end(), 0);
    std::shuffle(ranks.begin(), ranks.end(), std::mt19937(seed));
    std::vector<double> states(24);
    // States run from 0.0 to 0.6 and sum to about 6.6, so total - states[x] stays well above zero
    // and no node divides by it. Sources with state 0 occur too.
    for (std::size_t i = 0; i < 24; ++i) states[i] = 0.1 * static_cast<double>(i % 7);
    auto run = [&](const auto& gh, const auto& gw) {
      expect_close(load_centrality_kernel(gh, p.normalized, std::nullopt).value,
                   reference_load(picture(gh), p.normalized));
      expect_close(load_centrality_weighted_kernel(gw, "w", ranks, p.normalized).output.value,
                   reference_load(picture(gw), p.normalized));
      expect_close(percolation_centrality_weighted_kernel(gw, "w", states).output.value,
                   reference_percolation(picture(gw), states));
    };
    if (p.directed) {
      run(store_from<DiGraph>(hops), store_from<DiGraph>(weighted));
    } else {
      run(store_from<Graph>(hops), store_from<Graph>(weighted));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoadAgainstReference,
                         ::testing::Values(KindCase{false, false}, KindCase{false, true}, KindCase{true, false},
                                           KindCase{true, true}));

// ---- value order ----

// Unit weights settle in breadth-first order, so the weighted load's stable sort by (length,
// rank) and the counting sort by (hops, value order) must agree to the bit for distinct ranks,
// and no value order changes the result beyond rounding.
TEST(LoadValueOrder, CountingSortAgreesWithTheStableSortOfWeightedLoad) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const RandomGraph r = random_graph(40, 90, seed, true);
    // A shuffled 0 to 39 keeps the ranks distinct, which the bitwise comparison relies on. The
    // seed is shifted by 100 so that the shuffle does not replay the draws that built the graph.
    std::vector<std::uint64_t> ranks(40);
    std::iota(ranks.begin(), ranks.end(), 0);
    std::shuffle(ranks.begin(), ranks.end(), std::mt19937(seed + 100));
    for (const bool directed : {false, true}) {
      auto check = [&](const auto& g) {
        const auto hops = load_centrality_kernel(g, false, std::span<const std::uint64_t>(ranks)).value;
        expect_bits(load_centrality_weighted_kernel(g, "w", ranks, false).output.value, hops);
        // Without a value order the same shares are added in another sequence, so only closeness
        // can be asked for.
        expect_close(load_centrality_kernel(g, false, std::nullopt).value, hops);
      };
      if (directed) {
        check(store_from<DiGraph>(r));
      } else {
        check(store_from<Graph>(r));
      }
    }
  }
}

TEST(LoadValueOrder, StableByRankThenIndex) {
  // The result lists node indices, not ranks: node 3 has rank 0, nodes 1 and 4 share rank 1, nodes
  // 0 and 2 share rank 3, and within a shared rank the lower index comes first.
  const std::vector<std::uint64_t> ranks{3, 1, 3, 0, 1};
  EXPECT_EQ(value_order_of(ranks), (std::vector<std::uint32_t>{3, 1, 4, 0, 2}));
}

// ---- weighted phase ----

TEST(WeightedLoadPhase, ZeroLengthNodesTakeButGiveNothing) {
  // s-z of weight 0, s-w and z-w of weight 1: z sits at length 0, w's predecessors are [s, z]. w
  // hands half to s, where it ends, and half to z, which keeps it.
  const Graph g = store_of<Graph>({{"s", "z", wi(0)}, {"s", "w", wi(1)}, {"z", "w", wi(1)}});
  WeightedLoadScratch sc(3);
  const std::vector<std::uint64_t> ranks{0, 1, 2};
  expect_bits(weighted_load_source_phase(sc, picture(g), ranks, 0), {0.0, 0.5, 0.0});
}

TEST(WeightedLoadPhase, ATieWithTheSourceStillFeedsTheOtherPredecessors) {
  // a-b 2, b-c 1, a-c 3: from a, c's predecessors are [a, b]; b gets half and hands it on to a.
  const Graph g = store_of<Graph>({{"a", "b", wi(2)}, {"b", "c", wi(1)}, {"a", "c", wi(3)}});
  WeightedLoadScratch sc(3);
  const std::vector<std::uint64_t> ranks{0, 1, 2};
  expect_bits(weighted_load_source_phase(sc, picture(g), ranks, 0), {0.0, 0.5, 0.0});
}

TEST(WeightedLoadPhase, RoundedSumsAreNotEqual) {
  // 0.1 + 0.7 is a shorter float than 0.8: t's one predecessor is a, so t's load reaches a.
  const Graph g = store_of<Graph>({{"s", "a", wf(0.1)}, {"a", "t", wf(0.7)}, {"s", "t", wf(0.8)}, {"t", "x", wf(1.0)}});
  WeightedLoadScratch sc(4);
  const std::vector<std::uint64_t> ranks{0, 1, 2, 3};
  // x sends its unit to t, which then holds 2 and passes both to a: loads 1 and 2. Had the sums
  // tied, s would have been a second predecessor of t and a would have got 1.
  expect_bits(weighted_load_source_phase(sc, picture(g), ranks, 0), {0.0, 2.0, 1.0, 0.0});
}

// A loop of weight 0 ties with the length of its node: the node must not become its own
// predecessor and keep a share of the load it hands on.
TEST(WeightedLoadPhase, ZeroWeightLoopIsNoPredecessor) {
  const std::vector<Edge> base{
      {"a", "b", wi(1)}, {"b", "c", wi(1)}, {"b", "d", wi(1)}, {"c", "e", wi(1)}, {"d", "e", wi(1)}};
  // The loops are appended last, so node positions and the order of the other edges match the base
  // list and the results can be compared bit by bit. Node e, with two predecessors, is where a
  // third one would change the split.
  std::vector<Edge> looped = base;
  looped.push_back({"c", "c", wi(0)});
  looped.push_back({"e", "e", wi(0)});
  const std::vector<std::uint64_t> ranks{0, 1, 2, 3, 4};
  const auto want = load_centrality_weighted_kernel(store_of<Graph>(base), "w", ranks, false).output.value;
  expect_bits(load_centrality_weighted_kernel(store_of<Graph>(looped), "w", ranks, false).output.value, want);
  expect_bits(load_centrality_weighted_kernel(store_of<DiGraph>(looped), "w", ranks, false).output.value,
              load_centrality_weighted_kernel(store_of<DiGraph>(base), "w", ranks, false).output.value);
}

// ---- kernels ----

TEST(LoadKernels, EmptyAndTinyStores) {
  const Graph empty(CompatibilityMode::strict);
  EXPECT_TRUE(load_centrality_kernel(empty, true, std::nullopt).value.empty());
  EXPECT_TRUE(load_centrality_weighted_kernel(empty, "w", {}, true).output.value.empty());
  EXPECT_TRUE(percolation_centrality_weighted_kernel(empty, "w", {}).output.value.empty());
  const Graph pair = store_of<Graph>(unit({{"a", "b"}}));
  const std::vector<std::uint64_t> ranks{0, 1};
  // With two nodes (n - 1)(n - 2) is 0, so the normalized run would give NaN from 0 / 0 if the
  // scaling were not skipped.
  for (const bool normalized : {false, true}) {
    expect_bits(load_centrality_kernel(pair, normalized, std::nullopt).value, {0.0, 0.0});
    expect_bits(load_centrality_weighted_kernel(pair, "w", ranks, normalized).output.value, {0.0, 0.0});
  }
  // Percolation does scale here: 1 / (2 - 2) is infinite and both dependencies are 0, and 0 times
  // infinity is NaN.
  const std::vector<double> states{1.0, 1.0};
  for (const double x : percolation_centrality_weighted_kernel(pair, "w", states).output.value)
    EXPECT_TRUE(std::isnan(x));
  const Graph one = store_of<Graph>({}, {"a"});
  const std::vector<double> one_state{1.0};
  // One node is scaled by 1 / (1 - 2) = -1, which turns 0.0 into -0.0. EXPECT_EQ treats the two
  // zeros as equal, so the sign needs its own check.
  const double got = percolation_centrality_weighted_kernel(one, "w", one_state).output.value.at(0);
  EXPECT_EQ(got, 0.0);
  EXPECT_TRUE(std::signbit(got));
}

TEST(LoadKernels, PercolationStatesAndAWholeStateNode) {
  // Two equal routes 0-1-3 and 0-2-3: from source 0 nodes 1 and 2 carry 0.5 each.
  const Graph g = store_of<Graph>(unit({{"0", "1"}, {"0", "2"}, {"1", "3"}, {"2", "3"}}));
  const WeightedCsr c = picture(g);
  BrandesDijkstraScratch sc(4);
  const std::vector<double> ones{1.0, 1.0, 1.0, 1.0};
  // Node 1 gets 1 / (4 - 1) * 0.5. The phase takes the sum of the states from its caller and
  // leaves out the final 1 / (n - 2).
  expect_bits(percolation_source_phase(sc, c, ones, 4.0, 0), {0.0, 0.5 / 3.0, 0.5 / 3.0, 0.0});
  // A source without state adds nothing; a node holding all of it divides by zero.
  const std::vector<double> zero_source{0.0, 1.0, 1.0, 1.0};
  expect_bits(percolation_source_phase(sc, c, zero_source, 3.0, 0), {0.0, 0.0, 0.0, 0.0});
  const std::vector<double> all_on_one{0.0, 1.0, 0.0, 0.0};
  const std::vector<double> r = percolation_source_phase(sc, c, all_on_one, 1.0, 2);
  EXPECT_TRUE(std::isnan(r[1]));  // 0 / 0 times what node 1 carries
}

TEST(LoadKernels, WeightedPictureRefusesUnusableWeights) {
  const Graph g = store_of<Graph>({{"a", "b", wi(1)}, {"b", "c", wi(-1)}});
  const std::vector<std::uint64_t> ranks{0, 1, 2};
  const std::vector<double> states{1.0, 1.0, 1.0};
  const WeightedLoad l = load_centrality_weighted_kernel(g, "w", ranks, true);
  const WeightedLoad p = percolation_centrality_weighted_kernel(g, "w", states);
  // This must be an ASSERT, because the next lines dereference unusable. The reported pair is
  // given by position: b is 1 and c is 2.
  ASSERT_TRUE(l.unusable && p.unusable);
  EXPECT_EQ(l.unusable->u, 1u);
  EXPECT_EQ(l.unusable->v, 2u);
  EXPECT_TRUE(l.output.value.empty());
}

// ---- pool sweeps ----

TEST(LoadPoolSweeps, AnyWorkerCountGivesTheSequentialSum) {
  for (const std::size_t n : {399u, 400u, 499u, 500u}) {
    const RandomGraph r = random_graph(n, 2 * n, static_cast<std::uint32_t>(n));
    const Graph g = store_from<Graph>(r);
    const DiGraph d = store_from<DiGraph>(r);
    std::vector<std::uint64_t> ranks(n);
    // 7919 is a prime larger than these n, so multiplying by it modulo n permutes 0 to n - 1 and
    // the ranks stay distinct. For n = 400, node 1 gets rank 319.
    for (std::size_t i = 0; i < n; ++i) ranks[i] = (i * 7919) % n;
    std::vector<double> states(n);
    // Multiples of 0.25 add without rounding, so total is exact and does not depend on the order
    // of summation; for n = 400 it is 200.
    for (std::size_t i = 0; i < n; ++i) states[i] = 0.25 * static_cast<double>(i % 5);
    const double total = std::accumulate(states.begin(), states.end(), 0.0);
    // The source phase takes the finished node order, whereas the kernel is given the ranks
    // themselves.
    const std::vector<std::uint32_t> order = value_order_of(ranks);
    const NodeOrderCsr hops = rows_of(g);
    const WeightedCsr c = picture(g);
    std::vector<double> want_hops(n, 0.0), want_load(n, 0.0), want_perc(n, 0.0);
    LoadScratch ls(n);
    WeightedLoadScratch ws(n);
    BrandesDijkstraScratch bs(n);
    // Sources are added one at a time in ascending order. Floating-point addition is not
    // associative, so a kernel matches these bits only if its parallel sweep comes to the same
    // sequence of roundings.
    for (std::uint64_t s = 0; s < n; ++s) {
      const auto a = load_source_phase(ls, hops, order, s).load;
      const auto b = weighted_load_source_phase(ws, c, ranks, s);
      const auto p = percolation_source_phase(bs, c, states, total, s);
      for (std::size_t i = 0; i < n; ++i) {
        want_hops[i] = want_hops[i] + a[i];
        want_load[i] = want_load[i] + b[i];
        want_perc[i] = want_perc[i] + p[i];
      }
    }
    // Multiplying by the reciprocal can round differently from dividing, as reference_load does,
    // so the bitwise comparison needs this form.
    const double scale = 1.0 / static_cast<double>((n - 1) * (n - 2));
    for (std::size_t i = 0; i < n; ++i) {
      want_hops[i] = want_hops[i] * scale;
      want_load[i] = want_load[i] * scale;
      want_perc[i] = want_perc[i] * (1.0 / static_cast<double>(n - 2));
    }
    std::vector<double> want_directed;
    for (const int workers : {1, 2, tbb::this_task_arena::max_concurrency()}) {
      tbb::task_arena arena(workers);
      arena.execute([&] {
        expect_bits(load_centrality_kernel(g, true, std::span<const std::uint64_t>(ranks)).value, want_hops);
        expect_bits(load_centrality_weighted_kernel(g, "w", ranks, true).output.value, want_load);
        expect_bits(percolation_centrality_weighted_kernel(g, "w", states).output.value, want_perc);
        const auto directed = load_centrality_kernel(d, true, std::nullopt).value;
        // The directed sweep has no sequential sum to compare with: the result for one worker
        // becomes the reference, and the runs with more workers must reproduce it.
        if (want_directed.empty()) want_directed = directed;
        expect_bits(directed, want_directed);
      });
    }
  }
}

}  // namespace
