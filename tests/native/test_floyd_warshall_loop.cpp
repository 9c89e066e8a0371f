// The Floyd-Warshall distance loop against the plain k-i-j loop it replaces, cell for cell and bit
// for bit, on a table of random graphs: positive weights, blocked (+inf) edges, and negative edges,
// which make undirected negative cycles whose lengths run away to -inf (the case where an +inf
// (k, j) entry meets a -inf (i, k) entry).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "algorithms/shortest_paths/floyd_warshall.hpp"
#include "classes/graph_store.hpp"
#include "runtime/bellman_ford_weight.hpp"
#include "weight_attrs_test_util.hpp"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The former loop: the start block, then every (i, k, j) with a finite (i, k) entry, the (k, j)
// entry tested against +inf before the sum is formed, (i, k) read afresh for every j.
std::vector<double> plain_loop(const qvx_classes::Graph& g, std::string_view weight) {
  const std::uint64_t n = g.node_count();
  std::vector<double> d(n * n, kInf);
  for (std::uint64_t i = 0; i < n; ++i) d[i * n + i] = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto row = g.row_at_position(i);
    for (const std::uint64_t j : *row) {
      const auto w = qvx::runtime::bellman_ford_edge_weight(g.edge_attrs_at_positions(i, j), weight);
      if (w.use == qvx::runtime::WeightUse::Blocked) continue;
      if (d[i * n + j] > w.value) d[i * n + j] = w.value;
    }
  }
  for (std::uint64_t k = 0; k < n; ++k)
    for (std::uint64_t i = 0; i < n; ++i) {
      if (d[i * n + k] >= kInf) continue;
      for (std::uint64_t j = 0; j < n; ++j) {
        const double dkj = d[k * n + j];
        if (!(dkj < kInf)) continue;
        const double c = dkj + d[i * n + k];
        if (d[i * n + j] > c) d[i * n + j] = c;
      }
    }
  return d;
}

struct Case {
  const char* what;
  unsigned seed;
  int n, edges;
  int negative_percent, blocked_percent;
};

TEST(FloydWarshallLoop, MatchesThePlainLoopBitForBit) {
  const Case cases[] = {
      {"positive", 1, 40, 200, 0, 0},
      {"odd size, blocked edges", 2, 37, 150, 0, 20},
      {"sparse, several components", 3, 60, 50, 0, 0},
      {"a few negative edges run away", 4, 30, 80, 5, 0},
      {"many negative edges", 5, 25, 100, 30, 10},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(c.seed);
    std::uniform_int_distribution<int> node(0, c.n - 1), pct(0, 99);
    std::uniform_real_distribution<double> wf(0.25, 9.0);
    qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
    for (int i = 0; i < c.n; ++i) g.add_node(std::to_string(i), qvx::runtime::AttrMap());
    for (int e = 0; e < c.edges; ++e) {
      const int a = node(rng), b = node(rng);
      double w = wf(rng);
      if (pct(rng) < c.negative_percent) w = -w * 1e300;  // large enough to overflow within the loop
      if (pct(rng) < c.blocked_percent) w = kInf;
      g.add_edge(std::to_string(a), std::to_string(b), weight_attrs_test::wf(w));
    }
    const auto got = qvx::algo::floyd_warshall_kernel(g, "w");
    ASSERT_FALSE(got.unusable.has_value()) << c.what;
    const std::vector<double> want = plain_loop(g, "w");
    ASSERT_EQ(got.dist.size(), want.size()) << c.what;
    std::size_t differing = 0, minus_inf = 0;
    for (std::size_t x = 0; x < want.size(); ++x) {
      if (std::memcmp(&got.dist[x], &want[x], sizeof(double)) != 0) ++differing;
      if (want[x] == -kInf) ++minus_inf;
    }
    EXPECT_EQ(differing, 0u) << c.what;
    if (c.negative_percent > 0) { EXPECT_GT(minus_inf, 0u) << c.what << ": the runaway case is not reached"; }
  }
}

}  // namespace
