// The power iterations and the Google matrix on Graph and DiGraph stores: canonical rows (byte
// order of the keys, holes left by removals), known values and counters, PageRank against a
// plain dense iteration over a name-sorted map, and bit-identical scores for two insertion orders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/algebraic/detail.hpp"
#include "algorithms/algebraic/power.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;

// An empty `w` means the edge carries no weight attribute at all, which is not the same as storing
// a weight of 1.
struct WEdge {
  std::string u, v;
  std::optional<double> w;
};

// Adds the listed nodes first, so their order fixes the dense indices that score vectors use.
// Endpoints not listed are created by add_edge in order of first appearance, which is why the
// tests with an empty node list can still expect scores in a, b order.
template <class Store>
Store build(const std::vector<std::string>& nodes, const std::vector<WEdge>& edges) {
  Store g(CompatibilityMode::strict);
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& e : edges) {
    AttrMap m;
    if (e.w) m.insert("weight", CgseValue::from_float(*e.w));
    g.add_edge(e.u, e.v, std::move(m));
  }
  return g;
}

// Comparing bit patterns is stricter than comparing doubles: 0.0 and -0.0 count as different, and
// a NaN equals itself. memcpy reads the bits without breaking the aliasing rules.
std::vector<std::uint64_t> bits_of(const std::vector<double>& v) {
  std::vector<std::uint64_t> out;
  for (double x : v) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    out.push_back(b);
  }
  return out;
}

// Scores keyed by name, for comparing stores whose node orders differ.
template <class Store>
std::map<std::string, std::uint64_t> by_name(const Store& g, const std::vector<double>& scores) {
  std::map<std::string, std::uint64_t> out;
  const auto names = g.node_table().live_names();
  const auto b = bits_of(scores);
  // Scores are indexed by position among the live nodes, the same sequence live_names gives, so
  // entry i of both belongs to one node even when a removal has left a hole.
  for (std::size_t i = 0; i < names.size(); ++i) out[std::string(names[i])] = b[i];
  return out;
}

TEST(CanonicalRows, OrderIsByKeyBytesAndSurvivesHoles) {
  Graph g = build<Graph>({"9", "gone", "10", "1", "b"}, {{"9", "10", {}}, {"9", "1", {}}, {"b", "9", {}}});
  ASSERT_TRUE(g.remove_node("gone"));
  ASSERT_TRUE(g.node_table().has_holes());
  const detail::CanonicalRows c = detail::canonical_rows(g);
  // Dense order: 9, 10, 1, b; canonical: "1", "10", "9", "b".
  EXPECT_EQ(c.order, (std::vector<std::uint32_t>{2, 1, 0, 3}));
  // `rank` is the inverse of `order`, from dense index to canonical position. The two vectors are
  // equal here only because swapping positions 0 and 2 undoes itself.
  EXPECT_EQ(c.rank, (std::vector<std::uint32_t>{2, 1, 0, 3}));
  // Rows are addressed by canonical position and hold canonical positions in ascending order. Row
  // 2 is "9", whose neighbours "1", "10" and "b" are 0, 1 and 3.
  EXPECT_EQ(std::vector<std::uint32_t>(c.row(2).begin(), c.row(2).end()), (std::vector<std::uint32_t>{0, 1, 3}));
  EXPECT_EQ(std::vector<std::uint32_t>(c.row(0).begin(), c.row(0).end()), (std::vector<std::uint32_t>{2}));
}

// The row-name iterators the weight scans may walk: an empty row yields nothing, a self-loop its
// own name once.
TEST(RowNameIterators, EmptyRowsAndSelfLoops) {
  const Graph g = build<Graph>({"lonely"}, {{"s", "s", {}}, {"s", "t", {}}});
  auto names = [](auto it) {
    std::vector<std::string> out;
    while (auto n = it->next()) out.emplace_back(*n);
    return out;
  };
  EXPECT_TRUE(names(g.neighbor_iter("lonely")).empty());
  EXPECT_EQ(names(g.neighbor_iter("s")), (std::vector<std::string>{"s", "t"}));
  const DiGraph d = build<DiGraph>({"lonely"}, {{"s", "s", {}}, {"s", "t", {}}});
  EXPECT_TRUE(names(d.successor_iter("lonely")).empty());
  EXPECT_EQ(names(d.successor_iter("s")), (std::vector<std::string>{"s", "t"}));
}

TEST(Pagerank, KnownValuesAndCounters) {
  const DiGraph d = build<DiGraph>({}, {{"a", "b", {}}});
  const PagerankResult r = pagerank_power_iteration_directed(d, 100, std::nullopt, 0.85, 1e-6);
  ASSERT_FALSE(r.refused);
  ASSERT_TRUE(r.output.value.converged);
  // The fixed point can be checked by hand. b gets a's teleport and dangling share plus 0.85 of
  // a's score, so b = 1.85a, and with a + b = 1 that gives a = 1 / 2.85, about 0.350877. The
  // literals are compared exactly, so a change in summation order or stopping step can break them.
  EXPECT_EQ(r.output.value.scores, (std::vector<double>{0.35087736193586194, 0.649122638064138}));
  EXPECT_EQ(r.output.nodes_touched, 16u * 2u);
  EXPECT_EQ(r.output.edges_scanned, 16u);
  EXPECT_EQ(r.output.algorithm, "pagerank_power_iteration");

  const Graph p = build<Graph>({}, {{"1", "2", {}}, {"2", "3", {}}});
  const PagerankResult q = pagerank_power_iteration(p, 100, std::nullopt, 0.85, 1e-6);
  EXPECT_EQ(q.output.value.scores, (std::vector<double>{0.25675708783778944, 0.48648582432442095, 0.25675708783778944}));
  // The counter is iterations times nodes: 76 rounds over three nodes.
  EXPECT_EQ(q.output.nodes_touched, 76u * 3u);

  // With no iterations allowed, the uniform starting vector comes back marked as not converged,
  // rather than as a refusal.
  const PagerankResult none = pagerank_power_iteration(p, 0, std::nullopt, 0.85, 1e-6);
  EXPECT_FALSE(none.output.value.converged);
  EXPECT_EQ(none.output.value.scores, std::vector<double>(3, 1.0 / 3.0));
}

TEST(Pagerank, WeightsSplitTheDampedScoreAndBadOnesAreRefused) {
  // a passes 1/4 and 3/4 of its damped score; with alpha 1 and one step from 1/3 each.
  const DiGraph d = build<DiGraph>({"a", "b", "c"}, {{"a", "b", 2.0}, {"a", "c", 6.0}});
  // A negative tolerance can't be met, since a sum of absolute differences is never below zero, so
  // the step limit alone decides when to stop.
  const PagerankResult r = pagerank_power_iteration_directed(d, 1, std::string_view("weight"), 1.0, -1.0);
  // b and c hold 2/3 between them, and a third of that, 2/9, goes to each node. The results are
  // 2/9, 1/4 + 2/9 and 1/12 + 2/9 for a, c and b, which add up to 1. The expression keeps the
  // operation order of the iteration because the comparison is exact.
  const double third = 1.0 / 3.0, spread = (2.0 * third * 1.0) / 3.0;  // b and c are dangling
  EXPECT_EQ(r.output.value.scores, (std::vector<double>{spread, 0.25 * third + spread, 0.75 * third + spread}));
  for (const double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    // The bad weight sits on the second edge, so a check that looked only at the first would miss
    // it.
    const Graph g = build<Graph>({}, {{"a", "b", 1.0}, {"b", "c", bad}});
    const PagerankResult refused = pagerank_power_iteration(g, 100, std::string_view("weight"), 0.85, 1e-6);
    EXPECT_TRUE(refused.refused.has_value()) << bad;
    EXPECT_TRUE(refused.output.value.scores.empty());
  }
  // Negative zero is not less than zero, so it is accepted; a test on the sign bit would refuse
  // it.
  const Graph z = build<Graph>({}, {{"a", "b", -0.0}});
  EXPECT_FALSE(pagerank_power_iteration(z, 100, std::string_view("weight"), 0.85, 1e-6).refused);
}

// Dense iteration over a name-sorted map: every sum left to right in name order.
std::map<std::string, double> plain_pagerank(const std::set<std::pair<std::string, std::string>>& arcs,
                                             const std::set<std::string>& names, double alpha, int iterations) {
  const std::size_t n = names.size();
  std::map<std::string, std::vector<std::string>> out;
  // `arcs` is an ordered set, so repeated edges count once and each successor list comes out in
  // name order.
  for (const auto& [u, v] : arcs) out[u].push_back(v);
  std::map<std::string, double> x;
  for (const auto& s : names) x[s] = 1.0 / static_cast<double>(n);
  for (int t = 0; t < iterations; ++t) {
    // -0.0 is the exact identity for floating-point addition: adding it to any value, -0.0
    // included, leaves that value's bits unchanged.
    double dangling = -0.0;
    for (const auto& s : names)
      if (out[s].empty()) dangling += x[s];
    std::map<std::string, double> next;
    for (const auto& s : names) next[s] = ((dangling * alpha) / static_cast<double>(n)) + (1.0 - alpha) / static_cast<double>(n);
    for (const auto& s : names) {
      const double a = x[s] * alpha;
      // For a node without successors this is a division by zero giving infinity, but the loop
      // below then has no turns and the value is never used.
      const double share = 1.0 / static_cast<double>(out[s].size());
      // Multiplying by the reciprocal rounds differently from dividing by the degree, so the form
      // and order of this expression matter for a bit-for-bit match.
      for (const auto& v : out[s]) next[v] = share * a + next[v];
    }
    // Replaced only after all the contributions are in, so a step reads nothing but the previous
    // step's scores.
    x = next;
  }
  return x;
}

TEST(Pagerank, EqualsAPlainIterationInNameOrderForAnyInsertionOrder) {
  std::mt19937_64 rng(7);
  std::vector<std::string> nodes;
  // Names are drawn from 300 and may repeat; a repeat adds no node, matching the set the expected
  // side uses. The fixed seed gives the same graph on each run.
  for (int i = 0; i < 40; ++i) nodes.push_back("n" + std::to_string(rng() % 300));
  std::vector<WEdge> edges;
  std::set<std::pair<std::string, std::string>> arcs;
  for (int i = 0; i < 120; ++i) {
    const std::string u = nodes[rng() % nodes.size()], v = nodes[rng() % nodes.size()];
    edges.push_back({u, v, {}});
    arcs.insert({u, v});
  }
  const std::set<std::string> names(nodes.begin(), nodes.end());
  const DiGraph d = build<DiGraph>(nodes, edges);
  // The tolerance of -1.0 makes exactly 20 steps run, the same number as the plain iteration.
  const PagerankResult r = pagerank_power_iteration_directed(d, 20, std::nullopt, 0.85, -1.0);
  const auto want = plain_pagerank(arcs, names, 0.85, 20);
  const auto got = by_name(d, r.output.value.scores);
  for (const auto& [name, score] : want) EXPECT_EQ(got.at(name), bits_of({score})[0]) << name;

  // Reversing both lists changes the dense indices and the edge insertion order while the graph
  // stays the same.
  std::vector<std::string> shuffled_nodes(nodes.rbegin(), nodes.rend());
  std::vector<WEdge> shuffled_edges(edges.rbegin(), edges.rend());
  const DiGraph e = build<DiGraph>(shuffled_nodes, shuffled_edges);
  EXPECT_EQ(by_name(e, pagerank_power_iteration_directed(e, 20, std::nullopt, 0.85, -1.0).output.value.scores), got);
}

TEST(PowerIterations, HolesAndInsertionOrderLeaveTheBitsAlone) {
  const std::vector<WEdge> edges{{"a", "b", {}}, {"b", "c", {}}, {"c", "a", {}}, {"c", "d", {}}, {"d", "d", {}}};
  Graph holed = build<Graph>({"x", "d", "c", "b", "a"}, edges);
  ASSERT_TRUE(holed.remove_node("x"));
  const Graph fresh = build<Graph>({"a", "b", "c", "d"}, {edges.rbegin(), edges.rend()});
  // Each vector is named through its own graph, so scores from `holed` must be the first argument
  // and those from `fresh` the second.
  auto same = [&](const std::vector<double>& a, const std::vector<double>& b) { EXPECT_EQ(by_name(holed, a), by_name(fresh, b)); };
  same(hits_centrality_power_iteration(holed).value.hubs, hits_centrality_power_iteration(fresh).value.hubs);
  same(hits_centrality_power_iteration(holed).value.authorities, hits_centrality_power_iteration(fresh).value.authorities);
  same(katz_centrality_power_iteration(holed).value.scores, katz_centrality_power_iteration(fresh).value.scores);
  same(eigenvector_centrality_power_iteration(holed, 500, 1e-9).value.scores,
       eigenvector_centrality_power_iteration(fresh, 500, 1e-9).value.scores);
}

TEST(PowerIterations, KnownValuesAndFlags) {
  const DiGraph d = build<DiGraph>({}, {{"a", "b", {}}});
  const auto h = hits_centrality_power_iteration_directed(d);
  EXPECT_EQ(h.value.hubs, (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(h.value.authorities, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(h.nodes_touched, 2u * 2u * 2u);  // two iterations

  const auto k = katz_centrality_power_iteration_directed(d);
  ASSERT_TRUE(k.value.converged);
  EXPECT_EQ(k.nodes_touched, 2u * 3u);
  // These values fit a step of 1 + 0.1 times the predecessors' scores: a = 1 and b = 1.1 before
  // scaling, then both divided by sqrt(1 + 1.21), about 1.4866.
  EXPECT_NEAR(k.value.scores[0], 0.672673, 1e-6);
  EXPECT_NEAR(k.value.scores[1], 0.739940, 1e-6);

  // In a complete graph of 11 nodes each has 10 neighbours, and 10 * 0.1 = 1, so every step adds 1
  // to each score instead of settling. The whole iteration budget is spent, as the counter below
  // shows.
  Graph k11(CompatibilityMode::strict);
  for (int i = 0; i < 11; ++i)
    for (int j = i + 1; j < 11; ++j) k11.add_edge(std::to_string(i), std::to_string(j), {});
  EXPECT_FALSE(katz_centrality_converged(k11).has_value());
  EXPECT_EQ(katz_centrality_power_iteration(k11).nodes_touched, 11u * kKatzMaxIter);

  const Graph two = build<Graph>({}, {{"a", "b", {}}});
  EXPECT_FALSE(eigenvector_centrality_power_iteration(two, 0, 1e-6).value.converged);
  const Graph one = build<Graph>({"v"}, {});
  // A single node is answered with 1.0 and marked converged even with no iterations allowed,
  // unlike the two-node graph above.
  const auto e = eigenvector_centrality_power_iteration(one, 0, 0.0);
  EXPECT_TRUE(e.value.converged);
  EXPECT_EQ(e.value.scores, std::vector<double>{1.0});
}

TEST(GoogleMatrix, ValuesAndTheUnusableWeight) {
  // Off the diagonal 0.85 + 0.15 / 2 = 0.925; on it only the teleport share, 0.075, remains.
  const Graph u = build<Graph>({}, {{"a", "b", {}}});
  EXPECT_EQ(google_matrix_dense(u, "weight", 0.85).cells,
            (std::vector<double>{0.07500000000000001, 0.925, 0.925, 0.07500000000000001}));
  // Negative weights are accepted here, unlike in PageRank. Row a divides by -1 + 2 = 1 and stays
  // 0, -1, 2, while the rows of b and c, which have no successors, are uniform.
  const DiGraph d = build<DiGraph>({}, {{"a", "b", -1.0}, {"a", "c", 2.0}});
  EXPECT_EQ(google_matrix_dense_directed(d, "weight", 1.0).cells,
            (std::vector<double>{0.0, -1.0, 2.0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3}));
  const DiGraph bad = build<DiGraph>({}, {{"a", "b", 1.0}, {"b", "c", std::nan("")}});
  const GoogleMatrix m = google_matrix_dense_directed(bad, "weight", 0.85);
  ASSERT_TRUE(m.unusable.has_value());
  // The offending edge is reported by its dense node indices: b is 1 and c is 2.
  EXPECT_EQ(m.unusable->u, 1u);
  EXPECT_EQ(m.unusable->v, 2u);
}

}  // namespace
