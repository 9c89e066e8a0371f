// The kernels that take the edge count of each pair of a multigraph's simple form: a count of one
// everywhere changes no bit of what they give without one, and a count of k everywhere does what
// k parallel copies of every edge do (mixing counts times k, shares and reciprocities unchanged,
// walk matrices scaled).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "algorithms/algebraic/algebraic.hpp"
#include "algorithms/centrality/local_measures.hpp"
#include "algorithms/structure/mixing.hpp"
#include "algorithms/structure/structure.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using namespace qvx::algo;
constexpr auto kStrict = qvx::runtime::CompatibilityMode::strict;

std::string name(std::uint64_t i) { return "n" + std::to_string(i); }

template <class Store>
Store random_store(std::mt19937_64& rng, std::uint64_t n, double p) {
  Store g(kStrict);
  for (std::uint64_t i = 0; i < n; ++i) g.add_node(name(i), {});
  std::bernoulli_distribution coin(p);
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t v = 0; v < n; ++v)
      if (coin(rng)) g.add_edge(name(u), name(v), {});
  return g;
}

// The lambda copies k, so the result stays valid after this call returns.
PairCount constant(std::uint64_t k) {
  return [k](std::uint64_t, std::uint64_t) { return k; };
}

// Plain == is wrong at both ends here: it rejects NaN against NaN and accepts 0.0 against -0.0.
// Two NaNs match whatever their payload.
bool same_bits(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b); }

TEST(MultigraphPairCounts, CountsOfOneChangeNoBit) {
  std::mt19937_64 rng(5);
  const PairCount one = constant(1);
  for (int round = 0; round < 60; ++round) {
    // Sizes run from 2 to 8; the lower bound guarantees that n0 and n1 exist for the local
    // constraint below.
    const auto g = random_store<qvx_classes::Graph>(rng, 2 + rng() % 7, 0.3);
    const auto d = random_store<qvx_classes::DiGraph>(rng, 2 + rng() % 7, 0.3);
    EXPECT_EQ(degree_mixing_kernel(g, &one), degree_mixing_kernel(g));
    EXPECT_EQ(node_degree_xy_kernel(g, &one), node_degree_xy_kernel(g));
    EXPECT_EQ(degree_mixing_directed_kernel(d, &one), degree_mixing_directed_kernel(d));
    EXPECT_EQ(average_neighbor_degree_kernel(g, &one).value, average_neighbor_degree_kernel(g).value);
    EXPECT_EQ(average_degree_connectivity_kernel(g, &one), average_degree_connectivity_kernel(g));
    EXPECT_TRUE(same_bits(degree_assortativity(g, &one).value, degree_assortativity(g).value));
    EXPECT_EQ(constraint_kernel(g, &one), constraint_kernel(g));
    EXPECT_EQ(local_constraint_kernel(g, "n0", "n1", &one), local_constraint_kernel(g, "n0", "n1"));
    const auto cd = constraint_directed_kernel(d, &one), cd0 = constraint_directed_kernel(d);
    const auto ed = effective_size_directed_kernel(d, &one), ed0 = effective_size_directed_kernel(d);
    // Compared entry by entry, since == on whole vectors would fail at a NaN even where both sides
    // have one.
    for (std::size_t i = 0; i < cd.size(); ++i) {
      EXPECT_TRUE(same_bits(cd[i], cd0[i]));
      EXPECT_TRUE(same_bits(ed[i], ed0[i]));
    }
    EXPECT_EQ(overall_reciprocity_kernel(d, &one), overall_reciprocity_kernel(d));
    // In a two-node graph n2 is not a node, so this also compares how the two calls treat an
    // unknown key.
    const std::vector<std::string> keys{"n0", "n1", "n2"};
    EXPECT_EQ(reciprocity_kernel(d, keys, &one), reciprocity_kernel(d, keys));
    EXPECT_EQ(algebraic::subgraph_centrality_kernel(g, &one), algebraic::subgraph_centrality_kernel(g));
    EXPECT_EQ(algebraic::second_order_centrality_kernel(g, &one), algebraic::second_order_centrality_kernel(g));
  }
}

TEST(MultigraphPairCounts, UniformCountsActAsThatManyCopiesOfEveryEdge) {
  std::mt19937_64 rng(9);
  const PairCount three = constant(3);
  for (int round = 0; round < 60; ++round) {
    const auto g = random_store<qvx_classes::Graph>(rng, 2 + rng() % 7, 0.3);
    const auto d = random_store<qvx_classes::DiGraph>(rng, 2 + rng() % 7, 0.3);
    // Degrees triple and every pair is counted three times.
    auto plain = degree_mixing_kernel(g);
    // An entry for degrees 1 and 2 seen c times becomes 3 and 6 seen 3c times. Tripling keeps the
    // pairs in their relative order, so the lists compare without sorting again.
    for (auto& [pair, c] : plain) {
      pair = {pair.first * 3, pair.second * 3};
      c *= 3;
    }
    EXPECT_EQ(degree_mixing_kernel(g, &three), plain);
    // The result has one entry per copy of an edge, not one per pair.
    EXPECT_EQ(node_degree_xy_kernel(g, &three).size(), 3 * g.edge_count());
    // Shares and answered fractions do not move.
    const auto c3 = constraint_kernel(g, &three), c1 = constraint_kernel(g);
    // A share such as 3/6 equals 1/2 in exact terms, but sums of scaled numbers can round
    // differently, hence a tolerance in place of equality.
    for (std::size_t i = 0; i < c1.size(); ++i) EXPECT_NEAR(c3[i], c1[i], 1e-12);
    EXPECT_DOUBLE_EQ(overall_reciprocity_kernel(d, &three), overall_reciprocity_kernel(d));
    // Neighbour degrees triple.
    const auto a3 = average_neighbor_degree_kernel(g, &three).value, a1 = average_neighbor_degree_kernel(g).value;
    // Neighbours of degree 1 and 2 average 1.5; with three copies their degrees are 3 and 6 and
    // the average is 4.5.
    for (std::size_t i = 0; i < a1.size(); ++i) EXPECT_DOUBLE_EQ(a3[i], 3 * a1[i]);
  }
}

// The count becomes the matrix entry, giving rows 0, 2 and 2, 0 with eigenvalues 2 and -2. Each
// diagonal entry of the exponential is then (e^2 + e^-2) / 2 = cosh 2, about 3.762; ignoring the
// count would give cosh 1, about 1.543.
TEST(MultigraphPairCounts, SubgraphCentralityOfADoubledEdgeIsCoshTwo) {
  qvx_classes::Graph g(kStrict);
  g.add_edge("a", "b", {});
  const PairCount two = constant(2);
  const auto out = algebraic::subgraph_centrality_kernel(g, &two);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[0].second, std::cosh(2.0), 1e-13);
  EXPECT_NEAR(out[1].second, std::cosh(2.0), 1e-13);
}

}  // namespace
