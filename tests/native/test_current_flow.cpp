// Current-flow, communicability and second-order kernels: against a pair-by-pair solve of the
// electrical network, the flow-row forms against the potential forms, the pool against the calling
// thread bit for bit, and the small cases with closed forms.

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"
#include "simple_store_builders.hpp"

namespace {

namespace algebraic = qvx::algo::algebraic;
using qvx_classes::Graph;
using WeightedEdges = std::vector<std::tuple<std::string, std::string, double>>;

// Names in nodes are added first and fix the node order; ends not listed there are created by
// add_edge, in edge order. Each edge gets an attribute map of its own, since the map is moved into
// the store.
Graph weighted(const WeightedEdges& edges, const std::vector<std::string>& nodes = {}) {
  Graph g(qvx::runtime::CompatibilityMode::strict);
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& [u, v, w] : edges) {
    qvx::runtime::AttrMap m;
    m.insert("weight", qvx::runtime::CgseValue::from_float(w));
    g.add_edge(u, v, std::move(m));
  }
  return g;
}

// A connected graph: a random tree, then extra edges, conductances in [0.5, 3).
WeightedEdges random_connected(std::size_t n, std::size_t extra, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> w(0.5, 3.0);
  WeightedEdges out;
  std::map<std::pair<std::size_t, std::size_t>, bool> seen;
  auto add = [&](std::size_t a, std::size_t b) {
    // Self-loops and pairs already joined are skipped, so extra is an upper limit. The key puts
    // the smaller index first, which makes a-b and b-a one pair.
    if (a == b || seen[{std::min(a, b), std::max(a, b)}]) return;
    seen[{std::min(a, b), std::max(a, b)}] = true;
    out.emplace_back("n" + std::to_string(a), "n" + std::to_string(b), w(rng));
  };
  for (std::size_t i = 1; i < n; ++i) add(i, std::uniform_int_distribution<std::size_t>(0, i - 1)(rng));
  for (std::size_t e = 0; e < extra; ++e) {
    // a is drawn in its own statement: the order in which a call's arguments are evaluated is
    // unspecified, and the same seed could otherwise give different graphs.
    const std::size_t a = std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    add(a, std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
  }
  return out;
}

// Node potentials for a unit current from s to t, t grounded: plain Gaussian elimination.
std::vector<double> potentials(std::size_t n, const std::vector<std::tuple<std::size_t, std::size_t, double>>& edges,
                               std::size_t s, std::size_t t) {
  // The graph's Laplacian with the injected current as a last column. Its rows sum to zero, so it
  // has no unique solution until one potential is fixed.
  std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
  for (const auto& [u, v, w] : edges) {
    a[u][u] += w;
    a[v][v] += w;
    a[u][v] -= w;
    a[v][u] -= w;
  }
  // One unit enters at s. The balance at t follows from the other rows, so row t is free to hold
  // x_t = 0 instead.
  a[s][n] = 1.0;
  for (std::size_t c = 0; c <= n; ++c) a[t][c] = c == t ? 1.0 : 0.0;  // x_t = 0
  for (std::size_t c = 0; c < n; ++c) {
    // The row with the largest entry in column c becomes the pivot, which keeps the size of f at 1
    // or less in the rows below and avoids a zero divisor when the graph is connected.
    std::size_t p = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    std::swap(a[p], a[c]);
    // Rows above c are cleared as well as those below, so the matrix ends diagonal and each
    // unknown is one division.
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (std::size_t k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
    }
  }
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = a[i][n] / a[i][i];
  return x;
}

struct Reference {
  std::vector<double> node;       // raw throughput sums
  std::vector<double> edge;       // raw current sums, by edge-list entry
  std::vector<double> closeness;  // by dense index
};

// Solves the network once for each pair s < t and sums currents and resistances over the pairs.
// Two or more connected nodes are needed: a single node would keep resistance 0 and divide by it.
Reference reference(const Graph& g) {
  const std::size_t n = g.node_count();
  std::vector<std::tuple<std::size_t, std::size_t, double>> edges;
  for (const auto& e : g.dense_edges_with_attrs()) edges.emplace_back(e.u, e.v, e.attrs->get("weight")->as_float());
  Reference r{std::vector<double>(n, 0.0), std::vector<double>(edges.size(), 0.0), std::vector<double>(n, 0.0)};
  std::vector<double> resistance(n, 0.0);
  for (std::size_t s = 0; s < n; ++s)
    for (std::size_t t = s + 1; t < n; ++t) {
      const std::vector<double> x = potentials(n, edges, s, t);
      std::vector<double> through(n, 0.0);
      for (std::size_t e = 0; e < edges.size(); ++e) {
        const auto& [u, v, w] = edges[e];
        const double current = std::fabs(x[u] - x[v]) * w;
        r.edge[e] += current;
        // What enters an inner node also leaves it, so half the sum of its edge currents is its
        // throughput. On the path a - b - c from a to c, b gets 0.5 + 0.5 = 1.
        through[u] += 0.5 * current;
        through[v] += 0.5 * current;
      }
      for (std::size_t j = 0; j < n; ++j)
        if (j != s && j != t) r.node[j] += through[j];
      // With a unit current the potential drop is the effective resistance between s and t, and it
      // counts for both ends.
      resistance[s] += x[s] - x[t];
      resistance[t] += x[s] - x[t];
    }
  for (std::size_t i = 0; i < n; ++i) r.closeness[i] = 1.0 / resistance[i];
  return r;
}

void expect_close(double got, double want) { EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))); }

std::vector<std::string> names_of(const Graph& g) {
  std::vector<std::string> out;
  for (auto v : g.node_table().live_names()) out.emplace_back(v);
  return out;
}

// Unwraps a kernel result. An UnusableConductance is recorded as a failure and gives a default T,
// so the test goes on instead of throwing from std::get.
template <class T>
T value(algebraic::ConductanceResult<T> r) {
  EXPECT_TRUE(std::holds_alternative<T>(r));
  if (!std::holds_alternative<T>(r)) return T{};
  return std::get<T>(std::move(r));
}

class RandomNetworks : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t, unsigned>> {};

TEST_P(RandomNetworks, PotentialFormsMatchAPairByPairSolve) {
  const auto [n, extra, seed] = GetParam();
  const Graph g = weighted(random_connected(n, extra, seed));
  const Reference ref = reference(g);
  const std::vector<double>& node = value(algebraic::current_flow_betweenness_kernel(g, false, "weight"));
  for (std::size_t i = 0; i < n; ++i) expect_close(node[i], ref.node[i]);
  const std::vector<algebraic::EdgeFlowScore>& edge =
      value(algebraic::edge_current_flow_betweenness_kernel(g, false, "weight"));
  ASSERT_EQ(edge.size(), ref.edge.size());
  const auto names = g.node_table().live_names();
  const auto list = g.dense_edges_with_attrs();
  for (std::size_t e = 0; e < edge.size(); ++e) {
    expect_close(edge[e].value, ref.edge[e]);
    // The two edge forms may name the ends in opposite order, because the kernel orders them by
    // name and n10 sorts before n2.
    EXPECT_EQ(std::minmax(edge[e].u, edge[e].v), std::minmax(list[e].u, list[e].v));
    EXPECT_LT(names[edge[e].u], names[edge[e].v]);  // key order: the smaller name first
  }
  const std::vector<double>& normalized = value(algebraic::current_flow_betweenness_kernel(g, true, "weight"));
  // A node is left out of the pairs it belongs to, so (n - 1)(n - 2) / 2 pairs remain; with n = 4
  // that is 3 and the raw sum is divided by 3.
  for (std::size_t i = 0; i < n; ++i) expect_close(normalized[i], ref.node[i] * 2.0 / double((n - 1) * (n - 2)));
}

TEST_P(RandomNetworks, FlowRowFormsAgreeWithThePotentialForms) {
  const auto [n, extra, seed] = GetParam();
  const Graph g = weighted(random_connected(n, extra, seed));
  const Reference ref = reference(g);
  std::vector<std::string> ordering = names_of(g);
  // A shuffled ordering shows whether results depend on it; betweenness below is still read by
  // node index.
  std::shuffle(ordering.begin(), ordering.end(), std::mt19937(seed + 1));
  const auto node = value(algebraic::current_flow_betweenness_ordered_kernel(g, ordering, false, "weight"));
  ASSERT_TRUE(node);
  for (std::size_t i = 0; i < n; ++i) expect_close((*node)[i], ref.node[i]);
  const auto edge = value(algebraic::edge_current_flow_betweenness_ordered_kernel(g, ordering, false, "weight"));
  ASSERT_TRUE(edge);
  ASSERT_EQ(edge->size(), ref.edge.size());
  const auto names = g.node_table().live_names();
  for (std::size_t e = 0; e < edge->size(); ++e) {
    // The ordered edge kernel gives half the raw current sum, so it is doubled to meet the
    // reference.
    expect_close((*edge)[e].value * 2.0, ref.edge[e]);
    const auto pu = std::find(ordering.begin(), ordering.end(), names[(*edge)[e].u]);
    const auto pv = std::find(ordering.begin(), ordering.end(), names[(*edge)[e].v]);
    EXPECT_LT(pu, pv);  // u comes first in the ordering
  }
  const auto closeness = value(algebraic::current_flow_closeness_kernel(g, ordering, "weight"));
  ASSERT_TRUE(closeness);
  // Closeness comes back by position in the ordering, so each name is looked up to find its node
  // index.
  for (std::size_t p = 0; p < n; ++p)
    expect_close((*closeness)[p], ref.closeness[*g.node_table().index_of(ordering[p])]);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RandomNetworks,
                         ::testing::Values(std::make_tuple(4, 1, 1u), std::make_tuple(9, 6, 2u),
                                           std::make_tuple(30, 40, 3u)));

TEST(CurrentFlow, ScoresAreTheSameBitsOnAnyNumberOfWorkers) {
  const Graph g = weighted(random_connected(40, 60, 7));
  std::vector<std::vector<double>> runs;
  std::vector<std::vector<double>> cbc;
  for (const int workers : {1, 2, tbb::this_task_arena::max_concurrency()}) {
    tbb::task_arena arena(workers);
    // execute returns once the lambda is done, so the runs are appended one after another, and the
    // arena caps the threads each kernel can use.
    arena.execute([&] {
      runs.push_back(value(algebraic::current_flow_betweenness_kernel(g, true, "weight")));
      cbc.push_back(algebraic::communicability_betweenness_kernel(g, true));
    });
  }
  for (std::size_t i = 1; i < runs.size(); ++i) {
    // Comparing bytes is stricter than ==, which would let 0.0 and -0.0 pass as equal.
    EXPECT_EQ(std::memcmp(runs[0].data(), runs[i].data(), runs[0].size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(cbc[0].data(), cbc[i].data(), cbc[0].size() * sizeof(double)), 0);
  }
}

TEST(CurrentFlow, ConductanceScalesOutOfTheBetweenness) {
  // A unit current between two nodes is the same current whatever the edges conduct.
  const Graph unit = weighted({{"a", "b", 1.0}, {"b", "c", 1.0}});
  const Graph heavy = weighted({{"a", "b", 2.0}, {"b", "c", 2.0}});
  const Graph tiny = weighted({{"a", "b", 1e-12}, {"b", "c", 1e-12}});
  // 1e-12 against the shift 1/n costs the potentials about twelve digits.
  for (const auto& [g, tolerance] : {std::pair{&unit, 1e-9}, std::pair{&heavy, 1e-9}, std::pair{&tiny, 1e-3}}) {
    const auto& node = value(algebraic::current_flow_betweenness_kernel(*g, true, "weight"));
    // b lies inside one pair only, (a, c), and carries the whole unit; the factor 2 / (2 * 1)
    // leaves it at 1.
    EXPECT_NEAR(node[1], 1.0, tolerance);
    const auto& edge = value(algebraic::edge_current_flow_betweenness_kernel(*g, false, "weight"));
    ASSERT_EQ(edge.size(), 2u);
    // Each edge carries the unit for two of the three pairs: a-b for (a, b) and (a, c).
    for (const auto& e : edge) EXPECT_NEAR(e.value, 2.0, 2 * tolerance);
  }
  // Below the inversion's pivot tolerance the system is singular: all zero, no edge scores.
  const Graph vanishing = weighted({{"a", "b", 1e-20}, {"b", "c", 1e-20}});
  EXPECT_EQ(value(algebraic::current_flow_betweenness_kernel(vanishing, true, "weight")), std::vector<double>(3, 0.0));
  EXPECT_TRUE(value(algebraic::edge_current_flow_betweenness_kernel(vanishing, true, "weight")).empty());
}

TEST(CurrentFlow, SourceThroughputOnThePath) {
  // Exact potentials of the unit path a - b - c (columns of P, which is symmetric here).
  const std::vector<double> p = {5.0 / 9, -1.0 / 9, -4.0 / 9, -1.0 / 9, 2.0 / 9, -1.0 / 9, -4.0 / 9, -1.0 / 9, 5.0 / 9};
  // Row offsets, neighbours, weights: b's row is entries 1 and 2, the nodes 0 and 2.
  algebraic::WeightedNeighbourRows rows{{0, 1, 3, 4}, {1, 0, 2, 1}, {1.0, 1.0, 1.0, 1.0}};
  // Filled with -1 so that an entry the kernel does not write shows up in the checks.
  std::vector<double> out(3, -1.0);
  algebraic::current_flow_source_throughput(3, p, rows, 0, out);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_NEAR(out[1], 1.0, 1e-15);
  EXPECT_EQ(out[2], 0.0);
  // The pair (a, c) was counted from source 0; source 2 must give 0 for b, or a sum over the
  // sources would count it twice.
  algebraic::current_flow_source_throughput(3, p, rows, 2, out);
  EXPECT_EQ(out, std::vector<double>(3, 0.0));
}

TEST(CurrentFlow, UnusableConductanceNamesTheFirstEdgeRead) {
  Graph g(qvx::runtime::CompatibilityMode::strict);
  // This edge has no weight and must not be reported; the first bad one is b-c, at indices 1 and
  // 2.
  g.add_edge("a", "b", {});
  for (const auto& [u, v, text] : {std::tuple{"b", "c", "abc"}, std::tuple{"c", "d", "nan"}}) {
    qvx::runtime::AttrMap m;
    m.insert("weight", qvx::runtime::CgseValue::from_string(text));
    g.add_edge(u, v, std::move(m));
  }
  // A generic lambda, as the kernels return variants with different score types. minmax accepts
  // the two ends in either order.
  auto check = [](const auto& r) {
    const auto* bad = std::get_if<algebraic::UnusableConductance>(&r);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(std::minmax(bad->u, bad->v), std::minmax<std::uint64_t>(1, 2));
  };
  std::vector<std::string> names = names_of(g);
  check(algebraic::current_flow_betweenness_kernel(g, true, "weight"));
  check(algebraic::edge_current_flow_betweenness_kernel(g, true, "weight"));
  check(algebraic::current_flow_betweenness_ordered_kernel(g, names, true, "weight"));
  check(algebraic::edge_current_flow_betweenness_ordered_kernel(g, names, true, "weight"));
  check(algebraic::current_flow_closeness_kernel(g, names, "weight"));
  // Without a weight name nothing is read.
  EXPECT_TRUE(value(algebraic::current_flow_closeness_kernel(g, names, std::nullopt)).has_value());
}

TEST(CurrentFlow, OrderingsThatAreNoPermutationAreSingular) {
  const Graph g = store_builders::graph({{"a", "b"}, {"b", "c"}}, {"a", "b", "c", "d"});
  const std::vector<std::string> abc = {"a", "b", "c"};
  const std::vector<std::vector<std::string>> broken = {
      {"a", "b", "zz"},                   // a name that is no node (and c left out)
      {"a", "b", "c", "d", "zz"},  // a name that is no node
      {"a", "b", "c", "b"},            // a repeated name
      {"a", "b", "d"},                     // an edge endpoint left out
  };
  for (const auto& ordering : broken) {
    EXPECT_FALSE(value(algebraic::current_flow_closeness_kernel(g, ordering, std::nullopt)));
    EXPECT_FALSE(value(algebraic::current_flow_betweenness_ordered_kernel(g, ordering, true, std::nullopt)));
    EXPECT_FALSE(value(algebraic::edge_current_flow_betweenness_ordered_kernel(g, ordering, true, std::nullopt)));
  }
  // d has no edge: the node measure needs it ordered, the edge measure and closeness do not.
  EXPECT_FALSE(value(algebraic::current_flow_betweenness_ordered_kernel(g, abc, true, std::nullopt)));
  EXPECT_EQ(value(algebraic::edge_current_flow_betweenness_ordered_kernel(g, abc, true, std::nullopt))->size(), 2u);
  const auto closeness = value(algebraic::current_flow_closeness_kernel(g, abc, std::nullopt));
  ASSERT_TRUE(closeness);
  // b is one unit of resistance from both a and c: 1 / (1 + 1) = 0.5.
  EXPECT_NEAR((*closeness)[1], 0.5, 1e-15);
  // Fewer than three names: every node 0.0, whatever the names.
  EXPECT_EQ(*value(algebraic::current_flow_betweenness_ordered_kernel(g, {{"zz", "zz"}}, true, std::nullopt)),
            std::vector<double>(4, 0.0));
}

TEST(CurrentFlow, DescendingRanksPutTheLargerIndexFirstOnTies) {
  // 3 gets rank 0 and 2 rank 1; of the two 1s, index 2 gets rank 2 before index 0 gets 3.
  EXPECT_EQ(algebraic::descending_rank_positions(std::vector<double>{1.0, 3.0, 1.0, 2.0}, false),
            (std::vector<double>{3.0, 0.0, 2.0, 1.0}));
  // With true the ranks start at 1, and -0.0 ties with 0.0.
  EXPECT_EQ(algebraic::descending_rank_positions(std::vector<double>{0.0, -0.0}, true), (std::vector<double>{2.0, 1.0}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(algebraic::descending_rank_positions(std::vector<double>{1.0, nan, 2.0}, false),
            (std::vector<double>{2.0, 0.0, 1.0}));
}

struct PeripheralCase {
  store_builders::Pairs edges;
  std::vector<std::string> nodes;
  std::string want;
};

class Peripheral : public ::testing::TestWithParam<PeripheralCase> {};

TEST_P(Peripheral, FindsTheNode) {
  const Graph g = store_builders::graph(GetParam().edges, GetParam().nodes);
  const auto found = algebraic::pseudo_peripheral_node_kernel(g);
  ASSERT_TRUE(found);
  EXPECT_EQ(*g.node_table().name_at(*found), GetParam().want);
}

// The wanted node is one choice among equals: both ends of the path are 3 steps from the other,
// and only d is accepted. With two components the answer lies in that of the first node.
INSTANTIATE_TEST_SUITE_P(
    Cases, Peripheral,
    ::testing::Values(PeripheralCase{{}, {"a"}, "a"}, PeripheralCase{{{"a", "b"}, {"b", "c"}, {"c", "d"}}, {}, "d"},
                      PeripheralCase{{{"a", "b"}, {"a", "c"}}, {}, "c"},
                      PeripheralCase{{{"a", "b"}, {"a", "c"}, {"a", "d"}}, {}, "c"},
                      PeripheralCase{{{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}, {"e", "a"}}, {}, "c"},
                      PeripheralCase{{{"a", "b"}, {"c", "d"}}, {}, "b"},
                      // the self-loop makes b's degree 2: the first jump goes to c, and the search ends at b
                      PeripheralCase{{{"a", "b"}, {"a", "c"}, {"b", "b"}}, {}, "b"}));

TEST(CurrentFlow, PeripheralOfAnEmptyGraphIsNone) {
  EXPECT_FALSE(algebraic::pseudo_peripheral_node_kernel(store_builders::graph({})));
}

TEST(SecondOrder, ClosedForms) {
  using V = std::vector<double>;
  auto run = [](const store_builders::Pairs& e, const std::vector<std::string>& nodes = {}) {
    return algebraic::second_order_centrality_kernel(store_builders::graph(e, nodes));
  };
  EXPECT_EQ(run({}), V{});
  EXPECT_EQ(run({}, {"a"}), V{0.0});
  EXPECT_EQ(run({}, {"a", "b", "c"}), V(3, 0.0));            // no edge: undefined walk, the singular outcome
  EXPECT_EQ(run({{"a", "b"}, {"c", "d"}}), V(4, 0.0));        // singular
  for (double x : run({{"a", "b"}})) EXPECT_NEAR(x, 0.0, 1e-6);
  const V path = run({{"a", "b"}, {"b", "c"}});
  EXPECT_NEAR(path[0], std::sqrt(14.0), 1e-9);
  // From b the walk steps to an end, which it leaves with chance 1/2 a step, its degree 1 being
  // padded to 2 by a self-loop. The return time then has variance (1 - 1/2) / (1/2)^2 = 2, and the
  // score is its square root.
  EXPECT_NEAR(path[1], std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(path[2], std::sqrt(14.0), 1e-9);
  const V star = run({{"c", "x"}, {"c", "y"}, {"c", "z"}});
  // The same reckoning with chance 1/3 of leaving a leaf: (2/3) / (1/9) = 6.
  EXPECT_NEAR(star[0], std::sqrt(6.0), 1e-9);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(star[i], std::sqrt(54.0), 1e-9);
}

TEST(Communicability, ClosedFormsAndSmallCases) {
  using V = std::vector<double>;
  auto run = [](const store_builders::Pairs& e, bool normalized = true, const std::vector<std::string>& nodes = {}) {
    return algebraic::communicability_betweenness_kernel(store_builders::graph(e, nodes), normalized);
  };
  EXPECT_EQ(run({{"a", "b"}}), V(2, 0.0));
  EXPECT_EQ(run({{"a", "b"}, {"c", "d"}}), V(4, 0.0));
  const V path = run({{"a", "b"}, {"b", "c"}}, false);
  // Walks between b and c weigh sinh(sqrt 2) / sqrt 2 = 1.3683 with a and sinh 1 = 1.1752 without
  // it; the share lost is 0.1411.
  EXPECT_NEAR(path[0], 0.1411224, 1e-7);
  // No walk joins a and c without b, so their pair counts in full.
  EXPECT_DOUBLE_EQ(path[1], 1.0);
  const V star = run({{"a", "b"}, {"a", "c"}, {"a", "d"}});
  EXPECT_DOUBLE_EQ(star[0], 1.0);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(star[i], 0.1151853, 1e-7);
  const V isolated = run({{"a", "b"}, {"b", "c"}}, true, {"a", "b", "c", "z"});
  EXPECT_EQ(isolated[3], 0.0);
  const V looped = run({{"a", "b"}, {"b", "c"}, {"b", "b"}}, false);
  EXPECT_NE(looped[0], path[0]);  // the loop is on A's diagonal
}

}  // namespace
