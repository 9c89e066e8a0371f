#include "algorithms/cliques/max_weight_clique.hpp"

#include "algorithms/common/dense_block.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

WeightedClique max_weight_clique_kernel(const qvx_classes::Graph& g, const std::vector<double>& weights) {
  const std::uint64_t n = g.node_table().live_count();
  WeightedClique best;
  if (n == 0) return best;
  check_dense_block_fits(n, n, 1, "the clique search's adjacency matrix");
  std::vector<std::uint8_t> adjacent(n * n, 0);
  const detail::IndexRows rows(g.node_table(), g.row_table());
  for (std::uint64_t i = 0; i < n; ++i)
    for (const auto j : rows.row(i)) adjacent[i * n + j] = 1;

  struct Frame {
    std::vector<std::uint32_t> candidates;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  std::vector<std::uint64_t> clique;
  std::vector<double> weight_at;  // the current weight of each open frame
  // Opens a frame for (candidates, x) unless it is a leaf or cut by the bound.
  auto enter = [&](std::vector<std::uint32_t>&& candidates, double x) {
    if (x > best.weight) {
      best.weight = x;
      best.members = clique;
    }
    if (candidates.empty()) return false;
    double sum = -0.0;
    for (const auto c : candidates) sum += weights[c];
    if (best.weight >= x + sum) return false;
    stack.push_back(Frame{std::move(candidates), 0});
    weight_at.push_back(x);
    return true;
  };
  std::vector<std::uint32_t> all(n);
  for (std::uint32_t i = 0; i < n; ++i) all[i] = i;
  enter(std::move(all), 0.0);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.candidates.size()) {
      stack.pop_back();
      weight_at.pop_back();
      if (!clique.empty()) clique.pop_back();
      continue;
    }
    const std::size_t i = top.next++;
    const std::uint32_t v = top.candidates[i];
    std::vector<std::uint32_t> next;
    for (std::size_t k = i + 1; k < top.candidates.size(); ++k)
      if (adjacent[std::uint64_t{v} * n + top.candidates[k]]) next.push_back(top.candidates[k]);
    const double x = weights[v] + weight_at.back();
    clique.push_back(v);
    if (!enter(std::move(next), x)) clique.pop_back();
  }
  return best;
}

}  // namespace qvx::algo
