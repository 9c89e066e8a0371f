// Core numbers by bucket peeling over a degree-sorted array, and the self-loop gate's scan.

#include <algorithm>
#include <utility>

#include "algorithms/cores/cores.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

std::optional<std::uint64_t> first_self_loop(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  for (std::uint64_t i = 0; i < n; ++i)
    for (const auto j : rows.row(i))
      if (j == i) return i;
  return std::nullopt;
}

KernelOutput<std::vector<std::uint64_t>> core_number_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  auto out = kernel_output(std::vector<std::uint64_t>{}, "core_number", "O(|V| + |E|)");
  if (n == 0) return out;
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<std::uint64_t> deg(n);
  std::uint64_t top = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto r = rows.row(i);
    std::uint64_t d = r.size();
    for (const auto j : r) {
      if (j >= n) qvx::internal_failure("adj_indices entries are valid node slots");
      if (j == i) ++d;  // a self-loop's two ends
    }
    deg[i] = d;
    top = std::max(top, d);
  }
  // A counting sort is the stable sort by degree: equal degrees keep ascending dense index.
  std::vector<std::uint64_t> bin(top + 1, 0), vert(n), pos(n);
  for (std::uint64_t i = 0; i < n; ++i) ++bin[deg[i]];
  std::uint64_t start = 0;
  for (std::uint64_t d = 0; d <= top; ++d) start += std::exchange(bin[d], start);
  {
    std::vector<std::uint64_t> next = bin;
    for (std::uint64_t i = 0; i < n; ++i) {
      pos[i] = next[deg[i]]++;
      vert[pos[i]] = i;
    }
  }
  std::uint64_t scanned = 0;
  for (std::uint64_t l = 0; l < n; ++l) {
    const std::uint64_t u = vert[l];
    const auto r = rows.row(u);
    scanned += r.size();
    for (const auto w : r) {
      if (deg[w] <= deg[u]) continue;
      const std::uint64_t dw = deg[w], p = bin[dw], x = vert[p];
      if (x != w) {
        std::swap(vert[p], vert[pos[w]]);
        pos[x] = pos[w];
        pos[w] = p;
      }
      ++bin[dw];
      --deg[w];
    }
  }
  // deg[u] is final once u's position is passed: it is the core number.
  out.value = std::move(deg);
  out.nodes_touched = n;
  out.edges_scanned = scanned;
  return out;
}

}  // namespace qvx::algo
