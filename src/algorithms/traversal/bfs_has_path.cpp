// Two-ended breadth-first reachability over the undirected rows of a Graph store.

#include <utility>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

KernelOutput<bool> bfs_has_path(const qvx_classes::Graph& g, std::string_view source, std::string_view target) {
  auto answer = [](bool v) { return kernel_output(v, "bfs_has_path", "O(|V| + |E|)"); };
  const auto& nodes = g.node_table();
  const auto s = nodes.index_of(source);
  const auto t = nodes.index_of(target);
  if (!s || !t) return answer(false);
  if (*s == *t) return answer(true);
  const std::uint64_t n = nodes.live_count();
  const detail::IndexRows rows(nodes, g.row_table());
  std::vector<std::uint8_t> seen_fwd(n, 0), seen_bwd(n, 0);
  seen_fwd[*s] = 1;
  seen_bwd[*t] = 1;
  std::vector<std::uint64_t> fwd{*s}, bwd{*t}, next;
  for (;;) {
    // The smaller neighbourhood grows first; a tie grows the forward side.
    const bool forward = fwd.size() <= bwd.size();
    std::vector<std::uint64_t>& frontier = forward ? fwd : bwd;
    std::vector<std::uint8_t>& mine = forward ? seen_fwd : seen_bwd;
    const std::vector<std::uint8_t>& other = forward ? seen_bwd : seen_fwd;
    next.clear();
    for (const std::uint64_t u : frontier) {
      for (const std::uint64_t v : rows.row(u)) {
        if (v >= n) qvx::internal_failure("index out of bounds");
        if (other[v] != 0) return answer(true);
        if (mine[v] != 0) continue;
        mine[v] = 1;
        next.push_back(v);
      }
    }
    if (next.empty()) return answer(false);
    frontier.swap(next);
  }
}

}  // namespace qvx::algo
