#pragma once
// What the betweenness kernels share: the snapshot by store shape, source resolution, and the pool
// sweep of breadth-first sources summed in source order.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "algorithms/centrality/betweenness.hpp"
#include "classes/node_table.hpp"

namespace qvx::algo::detail {

inline NodeOrderCsr betweenness_csr(const qvx_classes::Graph& g) { return node_order_csr(g); }
inline NodeOrderCsr betweenness_csr(const qvx_classes::DiGraph& g) { return node_order_csr_directed(g); }

// The dense indices of the keys that name nodes, in the given order, repeats kept.
// Complexity: O(keys) lookups.
std::vector<std::uint64_t> resolve_sources(const qvx_classes::NodeTable& nodes, std::span<const std::string> keys);

// Sources source_at(0 .. count-1) on the pool in batches within the batch budget, one scratch per
// range, their contribution arrays added into `scores` in source order (in blocks when `blocks`).
template <class SourceAt>
SweepTotals pooled_bfs_sweep(const NodeOrderCsr& c, std::size_t count, SourceAt&& source_at, bool endpoints,
                             bool blocks, std::span<double> scores) {
  const std::uint64_t n = c.node_count();
  SweepTotals totals;
  batched_source_order_sum<SourceContribution>(
      scores, count, source_batch_size(n, count), blocks, [n] { return BrandesScratch(n); },
      [&](BrandesScratch& sc, std::size_t i) { return brandes_bfs_source(sc, c, source_at(i), endpoints); },
      [](const SourceContribution& r) { return std::span<const double>(r.contribution); },
      [&](const SourceContribution& r) { totals.add(r.totals); });
  return totals;
}

}  // namespace qvx::algo::detail
