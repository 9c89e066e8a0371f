// The k-truss by passes that recompute every remaining edge's triangle support.

#include <algorithm>

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/cores/cores.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

KernelOutput<SubgraphSelection> k_truss_kernel(const qvx_classes::Graph& g, std::uint64_t k) {
  const auto& table = g.node_table();
  const std::uint64_t n = table.live_count();
  auto out = kernel_output(SubgraphSelection{}, "k_truss", "O(|E|^{3/2})");
  if (k <= 1) {
    for (std::uint64_t i = 0; i < n; ++i) out.value.nodes.push_back(i);
    for (const qvx_classes::EdgeTriple& e : g.edges_ordered()) {
      const auto u = table.index_of(e.u), v = table.index_of(e.v);
      if (!u || !v) qvx::internal_failure("edge endpoints are live nodes");
      out.value.edges.emplace_back(*u, *v);
    }
    out.nodes_touched = n;
    return out;
  }
  if (n == 0) return out;
  const detail::IndexRows rows(table, g.row_table());
  std::vector<std::vector<std::uint32_t>> sets(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    for (const auto j : rows.row(i)) {
      if (j >= n) qvx::internal_failure("adj_indices entries are valid node slots");
      if (j != i) sets[i].push_back(static_cast<std::uint32_t>(j));
    }
    std::sort(sets[i].begin(), sets[i].end());
    sets[i].erase(std::unique(sets[i].begin(), sets[i].end()), sets[i].end());
  }
  const std::uint64_t s = k - 2;
  std::vector<std::uint8_t> mark(n, 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> removal;
  std::vector<std::vector<std::uint32_t>> gone(n);
  std::uint64_t evaluations = 0;
  for (;;) {
    removal.clear();
    for (std::uint32_t u = 0; u < n; ++u) {
      const auto& su = sets[u];
      if (su.empty()) continue;
      for (const std::uint32_t x : su) mark[x] = 1;
      for (const std::uint32_t v : su) {
        if (v <= u) continue;
        ++evaluations;
        std::uint64_t support = 0;
        for (const std::uint32_t w : sets[v]) support += mark[w];
        if (support < s) removal.emplace_back(u, v);
      }
      for (const std::uint32_t x : su) mark[x] = 0;
    }
    if (removal.empty()) break;
    // The pass's edges go together, after every support was taken from the sets as they stood.
    for (const auto& [u, v] : removal) {
      gone[u].push_back(v);
      gone[v].push_back(u);
    }
    for (std::uint64_t i = 0; i < n; ++i) {
      if (gone[i].empty()) continue;
      std::sort(gone[i].begin(), gone[i].end());
      std::erase_if(sets[i], [&](std::uint32_t j) { return std::binary_search(gone[i].begin(), gone[i].end(), j); });
      gone[i].clear();
    }
  }
  const std::vector<std::uint64_t> by_key = key_byte_order(g);
  std::vector<std::uint64_t> rank(n);
  for (std::uint64_t r = 0; r < n; ++r) rank[by_key[r]] = r;
  for (const std::uint64_t i : by_key)
    if (!sets[i].empty()) out.value.nodes.push_back(i);
  for (std::uint64_t i = 0; i < n; ++i)
    for (const std::uint32_t j : sets[i])
      if (rank[i] < rank[j]) out.value.edges.emplace_back(i, j);
  std::sort(out.value.edges.begin(), out.value.edges.end(), [&](const auto& a, const auto& b) {
    return rank[a.first] != rank[b.first] ? rank[a.first] < rank[b.first] : rank[a.second] < rank[b.second];
  });
  out.nodes_touched = n;
  out.edges_scanned = evaluations;
  return out;
}

}  // namespace qvx::algo
