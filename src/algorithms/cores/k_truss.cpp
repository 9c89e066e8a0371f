// The k-truss by passes that recompute every remaining edge's triangle support.

#include <algorithm>
#include <span>

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/cores/cores.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

// Holds each edge in the sets of both endpoints and repeats flag-then-compact passes until one
// flags nothing. A lone triangle with k = 4 has support 1 on its edges, below 2, so the first pass
// flags all three and the second ends the loop.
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
  // Neighbour sets as sorted runs of one array; rows only shrink, each keeping its start.
  const detail::IndexRows rows(table, g.row_table());
  std::vector<std::uint64_t> start(n + 1, 0), len(n, 0);
  for (std::uint64_t i = 0; i < n; ++i) start[i + 1] = start[i] + rows.row(i).size();
  std::vector<std::uint32_t> entry(start[n]);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint32_t* out = entry.data() + start[i];
    std::uint64_t k = 0;
    for (const auto j : rows.row(i)) {
      if (j >= n) qvx::internal_failure("adj_indices entries are valid node slots");
      // Self-loops are left out, so a node never counts itself as a common neighbour.
      if (j != i) out[k++] = static_cast<std::uint32_t>(j);
    }
    std::sort(out, out + k);
    len[i] = static_cast<std::uint64_t>(std::unique(out, out + k) - out);
  }
  auto set_of = [&](std::uint64_t i) { return std::span<std::uint32_t>(entry.data() + start[i], len[i]); };
  // k is at least 2 here, so this cannot wrap. For k = 2 no support falls below 0, and just
  // self-loops and nodes without other neighbours drop out.
  const std::uint64_t s = k - 2;
  std::vector<std::uint8_t> mark(n, 0), dead(entry.size(), 0);
  std::uint64_t evaluations = 0;
  for (;;) {
    bool removed = false;
    for (std::uint32_t u = 0; u < n; ++u) {
      const auto su = set_of(u);
      if (su.empty()) continue;
      for (const std::uint32_t x : su) mark[x] = 1;
      for (std::size_t p = 0; p < su.size(); ++p) {
        const std::uint32_t v = su[p];
        // The edge is in both sets; this evaluates it once, from its smaller end.
        if (v <= u) continue;
        ++evaluations;
        std::uint64_t support = 0;
        for (const std::uint32_t w : set_of(v)) support += mark[w];
        if (support >= s) continue;
        // Flagged only: every support of the pass is taken from the sets as they stood at its start.
        const auto sv = set_of(v);
        dead[start[u] + p] = 1;
        // The mirror entry is found by binary search, which relies on the sets staying sorted;
        // flagging one side alone would leave them asymmetric.
        dead[start[v] + static_cast<std::uint64_t>(std::lower_bound(sv.begin(), sv.end(), u) - sv.begin())] = 1;
        removed = true;
      }
      for (const std::uint32_t x : su) mark[x] = 0;
    }
    if (!removed) break;
    for (std::uint64_t i = 0; i < n; ++i) {
      std::uint64_t kept = 0;
      for (std::uint64_t q = start[i]; q < start[i] + len[i]; ++q) {
        if (dead[q] != 0) {
          // Cleared because the slot may hold a surviving entry in the next pass.
          dead[q] = 0;
          continue;
        }
        // Writing never overtakes reading, so compaction works in place and keeps the order.
        entry[start[i] + kept++] = entry[q];
      }
      len[i] = kept;
    }
  }
  const std::vector<std::uint64_t> by_key = key_byte_order(g);
  std::vector<std::uint64_t> rank(n);
  // Inverts by_key, so key order can be compared through integers.
  for (std::uint64_t r = 0; r < n; ++r) rank[by_key[r]] = r;
  for (const std::uint64_t i : by_key)
    if (len[i] != 0) out.value.nodes.push_back(i);
  // Both ends still list the edge; the rank test keeps it once, smaller key first.
  for (std::uint64_t i = 0; i < n; ++i)
    for (const std::uint32_t j : set_of(i))
      if (rank[i] < rank[j]) out.value.edges.emplace_back(i, j);
  std::sort(out.value.edges.begin(), out.value.edges.end(), [&](const auto& a, const auto& b) {
    return rank[a.first] != rank[b.first] ? rank[a.first] < rank[b.first] : rank[a.second] < rank[b.second];
  });
  out.nodes_touched = n;
  out.edges_scanned = evaluations;
  return out;
}

}  // namespace qvx::algo
