// Asteroidal triples: one row of component labels per node (the graph without that node's closed
// neighbourhood), then the node triples in lexicographic order of dense indices.

#include <vector>

#include "algorithms/chordal/chordal.hpp"
#include "algorithms/common/dense_block.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

std::optional<std::array<std::uint64_t, 3>> find_asteroidal_triple_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n < 3) return std::nullopt;
  check_dense_block_fits(n, n, sizeof(std::uint64_t), "asteroidal triple label table too large");
  const detail::IndexRows rows(g.node_table(), g.row_table());
  // labels[u * n + x]: 0 for x in u's closed neighbourhood, else x's component number (from 1, in
  // order of the components' smallest index) once that neighbourhood is removed.
  std::vector<std::uint64_t> labels(n * n, 0);
  std::vector<std::uint8_t> blocked(n);
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  for (std::uint64_t u = 0; u < n; ++u) {
    std::uint64_t* row_u = labels.data() + u * n;
    std::fill(blocked.begin(), blocked.end(), 0);
    blocked[u] = 1;
    for (const auto x : rows.row(u)) {
      if (x >= n) qvx::internal_failure("index out of bounds");
      blocked[x] = 1;
    }
    std::uint64_t label = 0;
    for (std::uint64_t l = 0; l < n; ++l) {
      if (blocked[l] != 0) continue;
      blocked[l] = 1;
      row_u[l] = ++label;
      queue.clear();
      queue.push_back(l);
      for (std::size_t head = 0; head < queue.size(); ++head)
        for (const auto y : rows.row(queue[head])) {
          if (y >= n) qvx::internal_failure("index out of bounds");
          if (blocked[y] != 0) continue;
          blocked[y] = 1;
          row_u[y] = label;
          queue.push_back(y);
        }
    }
  }
  const auto at = [&](std::uint64_t a, std::uint64_t b) { return labels[a * n + b]; };
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t v = u + 1; v < n; ++v) {
      if (at(u, v) == 0) continue;
      for (std::uint64_t w = v + 1; w < n; ++w) {
        if (at(u, w) == 0) continue;
        if (at(u, v) == at(u, w) && at(v, w) != 0 && at(v, w) == at(v, u) && at(w, u) == at(w, v))
          return std::array<std::uint64_t, 3>{u, v, w};
      }
    }
  return std::nullopt;
}

bool is_at_free_kernel(const qvx_classes::Graph& g) { return !find_asteroidal_triple_kernel(g).has_value(); }

}  // namespace qvx::algo
