// The edit-distance search with and without its lower-bound pruning: the same cost and the same
// optimal maps on random graph pairs, with fewer complete maps evaluated.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/similarity/graph_edit_distance.hpp"

#include "simple_store_builders.hpp"

namespace {

namespace sim = qvx::algo::similarity;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Makes `m` independent draws, so self-loops and repeated pairs can occur. `n` must be at least 1,
// or the range 0 to n - 1 is invalid.
Pairs random_edges(std::mt19937& rng, int n, int m) {
  Pairs out;
  std::uniform_int_distribution<int> pick(0, n - 1);
  for (int i = 0; i < m; ++i) out.emplace_back(std::to_string(pick(rng)), std::to_string(pick(rng)));
  return out;
}

// Uses the same numbering as `random_edges`, so each drawn endpoint is among these names.
std::vector<std::string> names(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(std::to_string(i));
  return out;
}

TEST(GraphEditDistance, PruningKeepsTheResult) {
  // The fixed seed repeats the same graphs on each run.
  std::mt19937 rng(7);
  std::uint64_t pruned_evals = 0, full_evals = 0;
  for (int round = 0; round < 12; ++round) {
    // Sizes cycle separately: round 3 pairs 3 nodes with 5.
    const int n1 = 3 + round % 3, n2 = 2 + round % 4;
    const auto e1 = random_edges(rng, n1, n1 + 1), e2 = random_edges(rng, n2, n2 + 1);
    // Rounds 3, 7 and 11 search under a bound of 3.0, the others without one.
    const std::optional<double> bound = round % 4 == 3 ? std::optional<double>(3.0) : std::nullopt;
    {
      const auto g1 = store_builders::graph(e1, names(n1)), g2 = store_builders::graph(e2, names(n2));
      const auto full = sim::ged_assignment_search(g1, g2, bound, false);
      const auto fast = sim::ged_assignment_search(g1, g2, bound, true);
      EXPECT_EQ(full.best, fast.best) << round;
      EXPECT_EQ(full.optimal, fast.optimal) << round;
      // Only the undirected searches are counted.
      full_evals += full.evaluated;
      pruned_evals += fast.evaluated;
    }
    {
      const auto g1 = store_builders::digraph(e1, names(n1)), g2 = store_builders::digraph(e2, names(n2));
      const auto full = sim::ged_assignment_search_digraph(g1, g2, bound, false);
      const auto fast = sim::ged_assignment_search_digraph(g1, g2, bound, true);
      EXPECT_EQ(full.best, fast.best) << round;
      EXPECT_EQ(full.optimal, fast.optimal) << round;
    }
  }
  // Compared as totals, since a single round may leave nothing to prune.
  EXPECT_LT(pruned_evals, full_evals);
}

}  // namespace
