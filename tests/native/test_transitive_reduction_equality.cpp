// The transitive reduction against its former form, edge for edge and in order, on a seeded table
// of DAGs: chains, trees, layered and random DAGs whose node order is shuffled against their
// topological order. The former form searched from every kept child without a bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "algorithms/dag/dag.hpp"
#include "algorithms/dag/detail.hpp"
#include "simple_store_builders.hpp"

namespace {

using namespace qvx::algo;

// Walks the nodes in topological order and keeps the arc from u to a child only if no child of u
// kept earlier reaches it. A graph without a topological order gives nullopt. The pairs come out
// grouped by u in that order, and the test compares this order too.
std::optional<PositionPairs> former_reduction(const qvx_classes::DiGraph& g) {
  auto order = dfs_topological_order(g).value;
  if (!order) return std::nullopt;
  const std::uint64_t n = g.node_table().live_count();
  std::vector<std::uint64_t> rank(n, 0);
  for (std::uint64_t k = 0; k < n; ++k) rank[(*order)[k]] = k;
  dag_detail::PassStamps stamps(n);
  const auto succ = dag_detail::successors_of(g);
  PositionPairs kept;
  std::vector<std::uint64_t> children, queue;
  for (std::uint64_t pass = 0; pass < n; ++pass) {
    const std::uint64_t u = (*order)[pass];
    stamps.begin(pass);
    const auto row = succ.row(u);
    children.assign(row.begin(), row.end());
    // A longer path from u to c leaves u through a child of lower rank, so that child must be
    // searched before c is judged. With arcs 0->1, 1->2 and 0->2, child 1 comes first, its search
    // stamps 2, and 0->2 is dropped.
    std::sort(children.begin(), children.end(), [&](std::uint64_t a, std::uint64_t b) { return rank[a] < rank[b]; });
    for (const std::uint64_t c : children) {
      if (stamps.seen(c)) continue;
      kept.emplace_back(u, c);
      queue.assign(1, c);
      // The queue grows inside the loop, so it is read by index; an iterator could be left
      // dangling by push_back.
      for (std::size_t head = 0; head < queue.size(); ++head)
        for (const auto e : succ.row(queue[head]))
          if (stamps.mark(e)) queue.push_back(e);
    }
  }
  return kept;
}

TEST(TransitiveReduction, AgreesWithTheFormerSearchOnASeededTable) {
  std::mt19937_64 rng(136);
  int compared = 0;
  for (int c = 0; c < 400; ++c) {
    const std::uint64_t n = 1 + rng() % 24;
    std::vector<std::uint64_t> level(n);  // topological position of node i
    std::iota(level.begin(), level.end(), 0);
    std::shuffle(level.begin(), level.end(), rng);
    std::set<std::pair<std::uint64_t, std::uint64_t>> arcs;
    const int shape = c % 4;
    for (std::uint64_t i = 0; i < n; ++i)
      for (std::uint64_t j = 0; j < n; ++j) {
        // Arcs run only from a lower level to a higher one, which rules out cycles and self-loops
        // whatever the draws are.
        if (level[i] >= level[j]) continue;
        const bool chain = level[j] == level[i] + 1;
        const double p = shape == 0 ? (chain ? 1.0 : 0.0)           // a chain
                         : shape == 1 ? (chain ? 0.5 : 0.05)        // sparse, nearly a forest
                         : shape == 2 ? 0.25                         // random
                                      : (level[j] - level[i] <= 3 ? 0.6 : 0.02);  // layered
        if (std::uniform_real_distribution<double>(0, 1)(rng) < p) arcs.insert({i, j});
      }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> shuffled(arcs.begin(), arcs.end());
    // The set hands the arcs out sorted, so they are shuffled to keep the insertion order from
    // following the node numbers.
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    store_builders::Pairs named;
    for (const auto& [u, v] : shuffled) named.emplace_back(std::to_string(u), std::to_string(v));
    std::vector<std::string> nodes;
    // Every node is named here, since one without arcs, as when n is 1, appears in no pair.
    for (std::uint64_t i = 0; i < n; ++i) nodes.push_back(std::to_string(i));
    std::shuffle(nodes.begin(), nodes.end(), rng);
    const auto g = store_builders::digraph(named, nodes);
    const auto got = transitive_reduction_edges(g);
    const auto want = former_reduction(g);
    ASSERT_TRUE(got && want);
    EXPECT_EQ(*got, *want) << "case " << c;
    ++compared;
  }
  EXPECT_EQ(compared, 400);
}

}  // namespace
