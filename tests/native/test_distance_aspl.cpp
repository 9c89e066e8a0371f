// The hop-count sums of the average shortest path length: the per-source route, the engine with a
// per-source sink at every width, sequential and on pools of 1 and 3 workers, against the engine's
// own totals; the value from the totals; the pool threshold of global efficiency.

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "algorithms/distance/aspl.hpp"
#include "algorithms/distance/bitpar.hpp"
#include "algorithms/distance/efficiency.hpp"

namespace {

using namespace qvx::algo;

// Builds a random undirected graph as compact rows. The same arguments give the same graph, so a
// failure can be repeated.
CompactRows random_rows(std::uint32_t n, std::uint32_t seed, bool connected) {
  std::mt19937 rng(seed);
  std::vector<std::vector<std::uint32_t>> adj(n);
  // Each edge goes into both rows, but a self-loop is stored once.
  auto link = [&](std::uint32_t u, std::uint32_t v) {
    adj[u].push_back(v);
    if (u != v) adj[v].push_back(u);
  };
  // Without connected, the last three nodes get no edges. n must be above 3, or the unsigned
  // subtraction leaves no usable range.
  const std::uint32_t main = connected ? n : n - 3;
  // Linking each node to a lower one forms a tree, which guarantees that the main part is
  // connected.
  for (std::uint32_t i = 1; i < main; ++i) link(i, rng() % i);
  for (std::uint32_t k = 0; k < n / 4; ++k) link(rng() % main, rng() % main);
  // The leading 0 gives n + 1 offsets, so row i runs from offsets[i] to offsets[i + 1].
  std::vector<std::uint32_t> offsets{0}, targets;
  for (const auto& row : adj) {
    targets.insert(targets.end(), row.begin(), row.end());
    offsets.push_back(static_cast<std::uint32_t>(targets.size()));
  }
  return CompactRows(std::move(offsets), std::move(targets));
}

TEST(AsplSums, EveryRouteGivesTheEngineTotals) {
  for (const std::uint32_t n : {1u, 2u, 63u, 64u, 65u, 499u, 600u}) {
    for (const bool connected : {true, false}) {
      // Skips sizes too small to set three nodes apart.
      if (!connected && n < 8) continue;
      const CompactRows rows = random_rows(n, n * 7 + connected, connected);
      const BitparAsplTotals expected = bitpar_aspl_sums(rows);
      const HopTotals per = aspl_per_source_totals(rows);
      EXPECT_EQ(per.distance_sum, expected.distance_sum) << n;
      EXPECT_EQ(per.reached_pairs, expected.reached_pairs) << n;
      EXPECT_FALSE(per.overflow);
      for (const int workers : {1, 3}) {
        // The arena caps the worker count, so the totals are checked with and without real
        // parallelism.
        tbb::task_arena arena(workers);
        arena.execute([&] {
          for (unsigned w = 1; w <= 8; ++w)
            for (const bool pool : {false, true}) {
              const HopTotals t = aspl_bitpar_totals(rows, w, pool);
              EXPECT_EQ(t.distance_sum, expected.distance_sum) << n << " w" << w;
              EXPECT_EQ(t.reached_pairs, expected.reached_pairs) << n << " w" << w;
            }
        });
      }
      const double v = aspl_from_totals(per, n);
      if (n <= 1)
        EXPECT_EQ(v, 0.0);
      else if (!connected)
        EXPECT_TRUE(std::isinf(v));
      else
        EXPECT_EQ(v, static_cast<double>(expected.distance_sum) / static_cast<double>(std::uint64_t{n} * (n - 1)));
    }
  }
}

TEST(AsplSums, ValueNeedsEveryOrderedPair) {
  // Reached pairs include each node with itself: 3 nodes need 9. The divisor leaves those out, 3 *
  // 2 = 6. One pair short means infinity.
  EXPECT_EQ(aspl_from_totals(HopTotals{8, 9, false}, 3), 8.0 / 6.0);
  EXPECT_TRUE(std::isinf(aspl_from_totals(HopTotals{8, 8, false}, 3)));
  EXPECT_EQ(aspl_from_totals(HopTotals{0, 0, false}, 0), 0.0);
}

TEST(GlobalEfficiency, PoolThreshold) {
  // Too few nodes rule out the pool however many edges there are; at 128 nodes it takes 2048
  // edges.
  EXPECT_FALSE(global_efficiency_uses_pool(127, 1u << 20));
  EXPECT_FALSE(global_efficiency_uses_pool(128, 2047));
  EXPECT_TRUE(global_efficiency_uses_pool(128, 2048));
  EXPECT_TRUE(global_efficiency_uses_pool(1u << 20, std::uint64_t{1} << 50));  // the product saturates
}

}  // namespace
