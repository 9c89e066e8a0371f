// Subgraph centrality against a plain power series of A, the Laplacian spectrum against closed-form
// spectra, the Fiedler vector against the path's cosine vector and its declines, and the small
// routines the Lanczos kernel is made of.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"

#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo::algebraic;
using store_builders::graph;
using store_builders::Pairs;
using Vec = std::vector<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Joins n consecutive integers starting at first, so path(3) gives 0-1 and 1-2, and path(3, 5)
// would give 5-6 and 6-7. For n of 1 or less there are no pairs, hence no node either: a lone node
// has to come in through the builder's node list.
Pairs path(int n, int first = 0) {
  Pairs out;
  for (int i = first; i + 1 < first + n; ++i) out.emplace_back(std::to_string(i), std::to_string(i + 1));
  return out;
}

// Flattens the lists so that row i is targets[offsets[i]] up to targets[offsets[i + 1]]. {{1}, {0,
// 2}, {1}} becomes targets 1, 0, 2, 1 with offsets 0, 1, 3, 4. Nothing is mirrored here, so the
// caller must list an undirected edge in both rows.
NeighbourRows rows_of(const std::vector<std::vector<std::size_t>>& lists) {
  NeighbourRows r;
  r.offsets.push_back(0);
  for (const auto& l : lists) {
    r.targets.insert(r.targets.end(), l.begin(), l.end());
    r.offsets.push_back(r.targets.size());
  }
  return r;
}

TEST(LanczosRoutines, LaplacianOfOnesIsZeroAndTheMeanIsRemoved) {
  // The path 0 - 1 - 2.
  const NeighbourRows rows = rows_of({{1}, {0, 2}, {1}});
  const Vec degree{1, 2, 1};
  Vec y(3);
  laplacian_apply_centered(3, degree, rows, Vec{1, 1, 1}, y);
  EXPECT_EQ(y, (Vec{0, 0, 0}));
  laplacian_apply_centered(3, degree, rows, Vec{1, 0, 0}, y);
  EXPECT_EQ(y, (Vec{1, -1, 0}));  // L x = (1, -1, 0), mean 0
  // Without the centring L x of x = (3, 0, 0) on one edge 0 - 1 and an isolated 2 is (3, -3, 0).
  laplacian_apply_centered(3, Vec{1, 1, 0}, rows_of({{1}, {0}, {}}), Vec{3, 0, 1}, y);
  // Node 2 has degree 0 and an empty row, so its own value of 1 adds nothing. The edge alone gives
  // 3 - 0 and 0 - 3.
  EXPECT_EQ(y, (Vec{3, -3, 0}));
}

// The second argument is an offset added to the local index: -3.0 sits at 0, and 0 + 10 is 10.
// Equal magnitudes go to the later entry, NaN outranks infinity, and an empty input has no index
// at all.
TEST(LanczosRoutines, IndexOfMaxMagnitude) {
  EXPECT_EQ(index_of_max_magnitude(Vec{1.0, -3.0, 3.0}, 0), 2u);
  EXPECT_EQ(index_of_max_magnitude(Vec{-3.0, 1.0, 2.0}, 10), 10u);
  EXPECT_EQ(index_of_max_magnitude(Vec{kInf, kNaN, 1.0}, 0), 1u);
  EXPECT_EQ(index_of_max_magnitude(Vec{}, 0), std::nullopt);
}

TEST(LanczosRoutines, NextFiniteValueSkipsAndPassesNonFinite) {
  const Vec values{5.0, kNaN, kInf, 7.0, 8.0};
  const std::vector<std::size_t> order{0, 1, 2, 3, 4};
  // With a skip of 1 the value 5.0 is dropped, then NaN and infinity are passed over, so 7.0 comes
  // out first. The calls below share this cursor and each moves it on, so their order matters.
  FiniteValueCursor c{order, 0, 1};
  EXPECT_EQ(next_finite_value(c, values), 7.0);
  EXPECT_EQ(next_finite_value(c, values), 8.0);
  EXPECT_EQ(next_finite_value(c, values), std::nullopt);
  // Skipping 6 in an order of five entries must end in nullopt instead of reading beyond the end.
  FiniteValueCursor past{order, 0, 6};
  EXPECT_EQ(next_finite_value(past, values), std::nullopt);
}

TEST(LanczosRoutines, NormalizeInPlace) {
  Vec v{3, 4};
  EXPECT_TRUE(normalize_in_place(v));
  EXPECT_EQ(v, (Vec{0.6, 0.8}));
  // Norms that are zero, tiny, infinite or NaN are refused, and the refusal must leave the vector
  // as it was. The loop variable is a copy, so the kernel may be handed it for writing.
  for (Vec bad : {Vec{0, 0}, Vec{1e-17, 0}, Vec{kInf, 1}, Vec{kNaN, 1}}) {
    const Vec before = bad;
    EXPECT_FALSE(normalize_in_place(bad));
    // NaN never equals itself, so a plain vector comparison would fail on the untouched NaN case.
    for (std::size_t i = 0; i < bad.size(); ++i)
      EXPECT_TRUE(bad[i] == before[i] || (std::isnan(bad[i]) && std::isnan(before[i])));
  }
}

// exp(A)[i][i] by the power series in long double.
std::vector<long double> series_diagonal(const qvx_classes::Graph& g) {
  const std::size_t n = g.node_count();
  std::vector<long double> a(n * n, 0.0L), term(n * n, 0.0L), sum(n * n, 0.0L);
  // Entries are assigned, not added, so a self-loop puts a single 1 on the diagonal. The pair ends
  // index an n by n matrix directly and must therefore be dense positions below n, even after
  // removals.
  for (const auto& e : g.dense_edge_pairs()) a[e.u * n + e.v] = a[e.v * n + e.u] = 1.0L;
  for (std::size_t i = 0; i < n; ++i) term[i * n + i] = sum[i * n + i] = 1.0L;
  // Each round turns A^(k-1)/(k-1)! into A^k/k! by one multiplication with A and a division by k,
  // so no factorial or bare power is ever formed and neither can overflow.
  for (int k = 1; k < 120; ++k) {
    std::vector<long double> next(n * n, 0.0L);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t l = 0; l < n; ++l)
        if (term[i * n + l] != 0.0L)
          for (std::size_t j = 0; j < n; ++j) next[i * n + j] += term[i * n + l] * a[l * n + j];
    for (auto& x : next) x /= k;
    term = next;
    for (std::size_t i = 0; i < n * n; ++i) sum[i] += term[i];
  }
  std::vector<long double> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = sum[i * n + i];
  return d;
}

TEST(SubgraphCentrality, SmallGraphs) {
  EXPECT_TRUE(subgraph_centrality_kernel(graph({})).empty());
  const auto one_edge = subgraph_centrality_kernel(graph({{"u", "v"}}));
  ASSERT_EQ(one_edge.size(), 2u);
  EXPECT_EQ(one_edge[0].first, "u");
  EXPECT_EQ(one_edge[1].first, "v");
  // Only even powers of A return to the start on a single edge, so the diagonal is 1 + 1/2! + 1/4!
  // + ..., which is cosh(1). The loop below has A = [1] and gives e; an isolated node has A = [0]
  // and gives 1.
  EXPECT_NEAR(one_edge[0].second, 1.5430806348152437, 1e-15);
  EXPECT_EQ(one_edge[0].second, one_edge[1].second);
  const auto loop = subgraph_centrality_kernel(graph({{"a", "a"}}));
  EXPECT_NEAR(loop[0].second, std::numbers::e, 1e-15);
  EXPECT_NEAR(subgraph_centrality_kernel(graph({}, {"x"}))[0].second, 1.0, 2e-16);
}

TEST(SubgraphCentrality, MatchesThePowerSeriesWithHolesAndLoops) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> pick(0, 29);
  Pairs edges;
  for (int k = 0; k < 70; ++k) edges.emplace_back(std::to_string(pick(rng)), std::to_string(pick(rng)));
  // Naming all 30 nodes makes sure that 3 and 17 exist to be removed, even if no random edge drew
  // them.
  std::vector<std::string> nodes;
  for (int i = 0; i < 30; ++i) nodes.push_back(std::to_string(i));
  qvx_classes::Graph g = graph(edges, nodes);
  g.remove_node("3");
  g.remove_node("17");
  const auto got = subgraph_centrality_kernel(g);
  const auto want = series_diagonal(g);
  const auto names = g.nodes();
  ASSERT_EQ(got.size(), names.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, names[i]);
    // The error is relative because the values grow exponentially with the spectrum. Dividing is
    // sound: the series starts at 1 and adds no negative term, so want[i] is at least 1.
    EXPECT_NEAR(got[i].second / static_cast<double>(want[i]), 1.0, 1e-12) << names[i];
  }
}

TEST(LaplacianSpectrum, ClosedFormsAndDeclines) {
  const auto p3 = unweighted_laplacian_spectrum_kernel(graph(path(3)), std::nullopt, 64);
  ASSERT_TRUE(p3);
  ASSERT_EQ(p3->size(), 3u);
  // The path on n nodes has eigenvalues 2 - 2 cos(pi k / n); for n = 3 and k = 0, 1, 2 that is 0,
  // 1, 3, in ascending order.
  EXPECT_NEAR((*p3)[0], 0.0, 1e-14);
  EXPECT_NEAR((*p3)[1], 1.0, 1e-14);
  EXPECT_NEAR((*p3)[2], 3.0, 1e-14);
  EXPECT_EQ(unweighted_laplacian_spectrum_kernel(graph({}, {"x"}), std::nullopt, 64), Vec{0.0});
  EXPECT_FALSE(unweighted_laplacian_spectrum_kernel(graph({}), std::nullopt, 64));
  // The last argument is an inclusive node limit: three nodes are declined at 2 and answered at 3.
  EXPECT_FALSE(unweighted_laplacian_spectrum_kernel(graph(path(3)), std::nullopt, 2));
  EXPECT_TRUE(unweighted_laplacian_spectrum_kernel(graph(path(3)), std::nullopt, 3));
  EXPECT_FALSE(unweighted_laplacian_spectrum_kernel(graph({}, {"x"}), std::nullopt, 0));
  // A self-loop changes nothing.
  Pairs looped = path(3);
  // A loop would add equally to the degree and the adjacency entry on the diagonal, and the two
  // cancel. The comparison is exact, not within a tolerance.
  looped.emplace_back("1", "1");
  EXPECT_EQ(unweighted_laplacian_spectrum_kernel(graph(looped), std::nullopt, 64), p3);
}

TEST(LaplacianSpectrum, AWeightKeyOnAnyEdgeDeclines) {
  qvx_classes::Graph g = graph(path(4));
  qvx::runtime::AttrMap w;
  w.insert("weight", qvx::runtime::CgseValue::from_int(1));
  // Only this edge carries the key, and its value is the neutral 1. The key's presence is what
  // declines, so asking for "cost" or for no key still gets an answer.
  g.add_edge("3", "4", w);
  EXPECT_FALSE(unweighted_laplacian_spectrum_kernel(g, std::string_view("weight"), 64));
  EXPECT_TRUE(unweighted_laplacian_spectrum_kernel(g, std::string_view("cost"), 64));
  EXPECT_TRUE(unweighted_laplacian_spectrum_kernel(g, std::nullopt, 64));
}

TEST(LaplacianSpectrum, CycleWithHolesInTheNodeTable) {
  const int n = 9;
  Pairs edges;
  for (int i = 0; i < n; ++i) edges.emplace_back("c" + std::to_string(i), "c" + std::to_string((i + 1) % n));
  std::vector<std::string> nodes{"gone1"};
  for (int i = 0; i < n; ++i) nodes.push_back("c" + std::to_string(i));
  nodes.push_back("gone2");
  qvx_classes::Graph g = graph(edges, nodes);
  g.remove_node("gone1");
  g.remove_node("gone2");
  const auto got = unweighted_laplacian_spectrum_kernel(g, std::nullopt, 64);
  ASSERT_TRUE(got);
  Vec want;
  for (int k = 0; k < n; ++k) want.push_back(2.0 - 2.0 * std::cos(2.0 * std::numbers::pi * k / n));
  // The closed form is not monotone in k: k and n - k give the same value, for instance about
  // 0.468 for both k = 1 and k = 8. Sorting lines it up with the ascending result.
  std::sort(want.begin(), want.end());
  ASSERT_EQ(got->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR((*got)[i], want[i], 1e-12);
}

// The Fiedler vector of the path on n nodes: cos(pi (i + 1/2) / n), normalised, the last entry positive.
Vec path_fiedler(int n) {
  Vec v(n);
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    // The minus sign makes the first entry negative and the last positive. For n = 4 the
    // normalised vector is about -0.653, -0.271, 0.271, 0.653.
    v[i] = -std::cos(std::numbers::pi * (i + 0.5) / n);
    s += v[i] * v[i];
  }
  for (double& x : v) x /= std::sqrt(s);
  return v;
}

TEST(FiedlerVector, PathsGiveTheCosineVector) {
  for (int n : {4, 7, 12}) {
    const auto got = fiedler_vector_lanczos_kernel(graph(path(n)), 96, 1e-8);
    ASSERT_TRUE(got) << n;
    // The two ends tie in exact arithmetic; rounding picks the one made positive.
    const Vec want = path_fiedler(n);
    // The reference starts negative, so a result that starts positive is its mirror image and the
    // reference is flipped.
    const double sign = (*got)[0] > 0 ? -1.0 : 1.0;
    double sum = 0.0, sq = 0.0;
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR((*got)[i], sign * want[i], 1e-6) << n << " at " << i;
      sum += (*got)[i];
      sq += (*got)[i] * (*got)[i];
    }
    EXPECT_GT((*got)[*index_of_max_magnitude(*got, 0)], 0.0);
    // A zero sum means the vector is orthogonal to the constant vector, which belongs to
    // eigenvalue 0.
    EXPECT_NEAR(sum, 0.0, 1e-12);
    EXPECT_NEAR(sq, 1.0, 1e-12);
  }
}

TEST(FiedlerVector, IterationLimitsBelowTwoStillTakeTwoSteps) {
  const qvx_classes::Graph g = graph(path(6));
  const auto two = fiedler_vector_lanczos_kernel(g, 2, 0.0);
  EXPECT_EQ(fiedler_vector_lanczos_kernel(g, 0, 0.0), two);
  EXPECT_EQ(fiedler_vector_lanczos_kernel(g, 1, 0.0), two);
  // Guards the two equalities above: if the limit had no effect on the result, they would hold
  // without proving anything.
  EXPECT_NE(fiedler_vector_lanczos_kernel(g, 6, 0.0), two);
}

// One graph the kernel must decline. The name becomes part of the test's name, so it has to be
// unique and made of letters, digits and underscores.
struct Decline {
  const char* name;
  Pairs edges;
  std::vector<std::string> nodes;
};

class FiedlerDeclines : public ::testing::TestWithParam<Decline> {};

TEST_P(FiedlerDeclines, ReturnsNone) {
  const Decline& d = GetParam();
  EXPECT_FALSE(fiedler_vector_lanczos_kernel(graph(d.edges, d.nodes), 96, 1e-8));
}

// Star (0, 1, 1, 4) and 4-cycle (0, 2, 2, 4) repeat the second eigenvalue, so no single vector is
// determined; the graphs with several components repeat 0. The other two decline despite a simple
// spectrum: three_nodes is a path one node shorter than the smallest answered above, and self_loop
// has the same Laplacian as a plain five-node path.
INSTANTIATE_TEST_SUITE_P(
    Cases, FiedlerDeclines,
    ::testing::Values(Decline{"three_nodes", path(3), {}}, Decline{"no_edges", {}, {"a", "b", "c", "d"}},
                      Decline{"star", {{"c", "1"}, {"c", "2"}, {"c", "3"}}, {}},
                      Decline{"cycle4", {{"0", "1"}, {"1", "2"}, {"2", "3"}, {"3", "0"}}, {}},
                      Decline{"self_loop", {{"0", "1"}, {"1", "2"}, {"2", "3"}, {"3", "4"}, {"2", "2"}}, {}},
                      Decline{"two_isolated", path(4), {"0", "1", "2", "3", "x", "y"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
