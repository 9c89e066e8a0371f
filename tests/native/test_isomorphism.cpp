// The isomorphism kernels against a brute force over all permutations on small random graphs of
// every kind (self-loops and parallel edges included), the count lookup on the sorted rows,
// the triangle counts, and a path deep enough to end a recursive search.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"
#include "classes/projections.hpp"
#include "simple_store_builders.hpp"

namespace {

using qvx::runtime::CompatibilityMode;
using Counts = std::vector<std::vector<std::uint64_t>>;  // [a][b]: edges a -> b (a - b both ways)
using Edge = std::pair<std::uint64_t, std::uint64_t>;

struct Drawn {
  std::uint64_t n;
  std::vector<Edge> edges;  // repeats are parallel edges for the multigraph kinds
};

Drawn draw(std::mt19937& rng, std::uint64_t n, std::uint64_t m) {
  Drawn d{n, {}};
  std::uniform_int_distribution<std::uint64_t> node(0, n - 1);
  for (std::uint64_t k = 0; k < m; ++k) d.edges.push_back({node(rng), node(rng)});
  return d;
}

// The same graph with its nodes renamed by a random permutation and its edges shuffled.
Drawn relabelled(std::mt19937& rng, const Drawn& d) {
  std::vector<std::uint64_t> p(d.n);
  std::iota(p.begin(), p.end(), std::uint64_t{0});
  std::shuffle(p.begin(), p.end(), rng);
  Drawn out{d.n, {}};
  for (auto [u, v] : d.edges) out.edges.push_back({p[u], p[v]});
  std::shuffle(out.edges.begin(), out.edges.end(), rng);
  return out;
}

Counts counts(const Drawn& d, bool directed, bool multi) {
  Counts c(d.n, std::vector<std::uint64_t>(d.n, 0));
  for (auto [u, v] : d.edges) {
    if (!multi && c[u][v] != 0) continue;
    if (!multi && !directed && c[v][u] != 0) continue;
    ++c[u][v];
    if (!directed && u != v) ++c[v][u];
  }
  return c;
}

// Every permutation that carries the counts of a onto those of b, in lexicographic order.
std::vector<std::vector<std::uint64_t>> brute(const Counts& a, const Counts& b) {
  const std::uint64_t n = a.size();
  std::vector<std::uint64_t> p(n);
  std::iota(p.begin(), p.end(), std::uint64_t{0});
  std::vector<std::vector<std::uint64_t>> out;
  do {
    bool ok = true;
    for (std::uint64_t i = 0; ok && i < n; ++i)
      for (std::uint64_t j = 0; ok && j < n; ++j) ok = a[i][j] == b[p[i]][p[j]];
    if (ok) out.push_back(p);
  } while (std::next_permutation(p.begin(), p.end()));
  return out;
}

std::vector<std::string> names(std::uint64_t n) {
  std::vector<std::string> out;
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(std::to_string(i));
  return out;
}

store_builders::Pairs pairs(const Drawn& d) {
  store_builders::Pairs out;
  for (auto [u, v] : d.edges) out.push_back({std::to_string(u), std::to_string(v)});
  return out;
}

template <class Multi>
Multi multi_store(const Drawn& d) {
  Multi g(CompatibilityMode::strict);
  for (const auto& s : names(d.n)) g.add_node(s, {});
  for (const auto& [u, v] : pairs(d)) g.add_edge(u, v, std::nullopt, {});
  return g;
}

// A second graph: often a relabelled copy, else an independent draw of the same size.
Drawn partner(std::mt19937& rng, const Drawn& d, int round) {
  return round % 3 == 0 ? draw(rng, d.n, d.edges.size()) : relabelled(rng, d);
}

TEST(IsomorphismKernels, UndirectedAgreeWithBruteForce) {
  std::mt19937 rng(104);
  int isomorphic = 0;
  for (int round = 0; round < 150; ++round) {
    const Drawn d1 = draw(rng, 1 + round % 6, round % 9);
    const Drawn d2 = partner(rng, d1, round);
    const auto g1 = store_builders::graph(pairs(d1), names(d1.n));
    const auto g2 = store_builders::graph(pairs(d2), names(d2.n));
    const auto want = brute(counts(d1, false, false), counts(d2, false, false));
    isomorphic += want.empty() ? 0 : 1;
    EXPECT_EQ(qvx::algo::is_isomorphic_kernel(g1, g2), !want.empty()) << round;
    EXPECT_EQ(qvx::algo::vf2pp_mappings(g1, g2, false), want) << round;
    const auto first = qvx::algo::vf2pp_mappings(g1, g2, true);
    ASSERT_EQ(first.size(), want.empty() ? 0u : 1u);
    if (!want.empty()) {
      EXPECT_NE(std::find(want.begin(), want.end(), first.front()), want.end()) << round;
    }
  }
  EXPECT_GT(isomorphic, 50);
}

TEST(IsomorphismKernels, DirectedAgreeWithBruteForce) {
  std::mt19937 rng(7);
  for (int round = 0; round < 150; ++round) {
    const Drawn d1 = draw(rng, 1 + round % 6, round % 10);
    const Drawn d2 = partner(rng, d1, round);
    const auto g1 = store_builders::digraph(pairs(d1), names(d1.n));
    const auto g2 = store_builders::digraph(pairs(d2), names(d2.n));
    const auto want = brute(counts(d1, true, false), counts(d2, true, false));
    EXPECT_EQ(qvx::algo::is_isomorphic_directed_kernel(g1, g2), !want.empty()) << round;
    EXPECT_EQ(qvx::algo::vf2pp_mappings_directed(g1, g2, false), want) << round;
  }
}

TEST(IsomorphismKernels, MultigraphsMatchEdgeMultiplicities) {
  std::mt19937 rng(11);
  int simple_forms_alone_would_say_yes = 0;
  for (int round = 0; round < 150; ++round) {
    const Drawn d1 = draw(rng, 1 + round % 5, round % 8);
    const Drawn d2 = partner(rng, d1, round);
    const auto m1 = multi_store<qvx_classes::MultiGraph>(d1);
    const auto m2 = multi_store<qvx_classes::MultiGraph>(d2);
    const auto s1 = qvx_classes::multigraph_to_graph(m1);
    const auto s2 = qvx_classes::multigraph_to_graph(m2);
    const auto want = brute(counts(d1, false, true), counts(d2, false, true));
    if (want.empty() && qvx::algo::is_isomorphic_kernel(s1, s2)) ++simple_forms_alone_would_say_yes;
    EXPECT_EQ(qvx::algo::is_isomorphic_kernel(s1, s2, &m1, &m2), !want.empty()) << round;
    EXPECT_EQ(qvx::algo::vf2pp_mappings(s1, s2, false, &m1, &m2), want) << round;
  }
  EXPECT_GT(simple_forms_alone_would_say_yes, 0);
}

TEST(IsomorphismKernels, MultiDiGraphsMatchArcMultiplicities) {
  std::mt19937 rng(13);
  for (int round = 0; round < 150; ++round) {
    const Drawn d1 = draw(rng, 1 + round % 5, round % 8);
    const Drawn d2 = partner(rng, d1, round);
    const auto m1 = multi_store<qvx_classes::MultiDiGraph>(d1);
    const auto m2 = multi_store<qvx_classes::MultiDiGraph>(d2);
    const auto s1 = qvx_classes::multidigraph_to_digraph(m1);
    const auto s2 = qvx_classes::multidigraph_to_digraph(m2);
    const auto want = brute(counts(d1, true, true), counts(d2, true, true));
    EXPECT_EQ(qvx::algo::is_isomorphic_directed_kernel(s1, s2, &m1, &m2), !want.empty()) << round;
    EXPECT_EQ(qvx::algo::vf2pp_mappings_directed(s1, s2, false, &m1, &m2), want) << round;
  }
}

// A Graph against a MultiGraph: the Graph's edges count once each.
TEST(IsomorphismKernels, SimpleAgainstMultigraph) {
  qvx_classes::MultiGraph m(CompatibilityMode::strict);
  m.add_edge("a", "b", std::nullopt, {});
  m.add_edge("a", "b", std::nullopt, {});
  const auto s = qvx_classes::multigraph_to_graph(m);
  const auto g = store_builders::graph({{"x", "y"}});
  EXPECT_FALSE(qvx::algo::is_isomorphic_kernel(s, g, &m, nullptr));
  EXPECT_TRUE(qvx::algo::vf2pp_mappings(g, s, false, nullptr, &m).empty());
  EXPECT_TRUE(qvx::algo::is_isomorphic_kernel(s, g));  // the simple forms alone agree
}

// The lookup reads edge counts from the sorted rows, and the search finds the relabelled copy.
TEST(IsomorphismKernels, RowLookupCountsParallelArcs) {
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    const Drawn d1 = draw(rng, 2 + round % 7, 3 + round % 11);
    const Drawn d2 = relabelled(rng, d1);
    const auto m1 = multi_store<qvx_classes::MultiDiGraph>(d1);
    const auto m2 = multi_store<qvx_classes::MultiDiGraph>(d2);
    const auto s1 = qvx_classes::multidigraph_to_digraph(m1);
    const auto s2 = qvx_classes::multidigraph_to_digraph(m2);
    const auto rows = qvx::algo::iso_side(s1, &m1, true);
    const Counts want = counts(d1, true, true);
    for (std::uint64_t a = 0; a < d1.n; ++a)
      for (std::uint64_t b = 0; b < d1.n; ++b) EXPECT_EQ(rows.count(a, b), want[a][b]);
    const auto other = qvx::algo::iso_side(s2, &m2, true);
    EXPECT_TRUE(qvx::algo::isomorphism_backtrack_directed(rows, other));
  }
}

TEST(IsomorphismKernels, TriangleCounts) {
  // A triangle with a self-loop on its first corner: that corner also counts its two neighbours.
  const auto looped = store_builders::graph({{"a", "b"}, {"b", "c"}, {"c", "a"}, {"a", "a"}});
  EXPECT_EQ(qvx::algo::per_node_triangle_counts(looped), (std::vector<std::uint64_t>{3, 1, 1}));
  const auto looped_last = store_builders::graph({{"a", "b"}, {"b", "c"}, {"c", "a"}, {"c", "c"}});
  EXPECT_EQ(qvx::algo::per_node_triangle_counts(looped_last), (std::vector<std::uint64_t>{1, 1, 3}));
  const auto k4 = store_builders::graph({{"0", "1"}, {"0", "2"}, {"0", "3"}, {"1", "2"}, {"1", "3"}, {"2", "3"}});
  EXPECT_EQ(qvx::algo::per_node_triangle_counts(k4), (std::vector<std::uint64_t>(4, 3)));
  const auto hexagon = store_builders::graph({{"0", "1"}, {"1", "2"}, {"2", "3"}, {"3", "4"}, {"4", "5"}, {"5", "0"}});
  const auto triangles = store_builders::graph({{"0", "1"}, {"1", "2"}, {"2", "0"}, {"3", "4"}, {"4", "5"}, {"5", "3"}});
  EXPECT_TRUE(qvx::algo::fast_could_be_isomorphic_kernel(hexagon, triangles));
  EXPECT_FALSE(qvx::algo::could_be_isomorphic_kernel(hexagon, triangles));
  EXPECT_TRUE(qvx::algo::could_be_isomorphic_kernel(looped, looped_last));
}

// The search keeps its depth off the call stack: a path of 300,000 nodes against its reverse.
TEST(IsomorphismKernels, DeepPathNeedsNoCallStack) {
  const std::uint64_t n = 300000;
  store_builders::Pairs forward, backward;
  std::vector<std::string> order = names(n), reversed(order.rbegin(), order.rend());
  for (std::uint64_t i = 0; i + 1 < n; ++i) forward.push_back({order[i], order[i + 1]});
  for (std::uint64_t i = 0; i + 1 < n; ++i) backward.push_back({reversed[i], reversed[i + 1]});
  const auto g1 = store_builders::graph(forward, order);
  const auto g2 = store_builders::graph(backward, reversed);
  EXPECT_TRUE(qvx::algo::is_isomorphic_kernel(g1, g2));
  const auto first = qvx::algo::vf2pp_mappings(g1, g2, true);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first.front().front(), 0u);  // node 0 of g1 onto g2's first node, an end of its path
}

}  // namespace
