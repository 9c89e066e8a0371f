// The node-order snapshot of the unweighted betweenness sweeps and its transpose.

#include <limits>

#include "algorithms/centrality/betweenness.hpp"
#include "algorithms/shortest_paths/forward_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

// Builds the transpose by counting sort: column counts become row starts by a running sum, then a
// second pass drops each row number into its column's next slot. Rows {1, 2}, {2}, {} give
// in_offsets {0, 0, 1, 3} and in_sources {0, 0, 1}.
TransposedCsr transpose_csr(std::span<const std::uint32_t> offsets, std::span<const std::uint32_t> columns,
                            std::uint64_t n) {
  if (offsets.size() != n + 1) qvx::internal_failure("index out of bounds");
  TransposedCsr t;
  t.in_offsets.assign(n + 1, 0);
  for (const std::uint32_t c : columns) {
    if (c >= n) qvx::internal_failure("index out of bounds");
    // Counted one slot late, so that after the running sum in_offsets[c] is where in-row c starts.
    ++t.in_offsets[c + 1];
  }
  for (std::uint64_t i = 1; i <= n; ++i) t.in_offsets[i] += t.in_offsets[i - 1];
  t.in_sources.resize(columns.size());
  // The write positions are a copy, as in_offsets must keep the row starts.
  std::vector<std::uint32_t> cursor(t.in_offsets.begin(), t.in_offsets.end() - 1);
  for (std::uint64_t row = 0; row < n; ++row) {
    const std::uint32_t b = offsets[row], e = offsets[row + 1];
    if (b > e || e > columns.size()) qvx::internal_failure("row offsets out of order");
    for (std::uint32_t k = b; k < e; ++k) t.in_sources[cursor[columns[k]]++] = static_cast<std::uint32_t>(row);
  }
  return t;
}

namespace {

template <class Store>
NodeOrderCsr snapshot_of(const Store& g) {
  NodeOrderCsr c;
  detail::walk_forward_rows(g, c.offsets, c.columns);
  // The transpose reads both arrays, so the forward walk must have filled them.
  TransposedCsr t = transpose_csr(c.offsets, c.columns, c.node_count());
  c.in_offsets = std::move(t.in_offsets);
  c.in_sources = std::move(t.in_sources);
  return c;
}

}  // namespace

NodeOrderCsr node_order_csr(const qvx_classes::Graph& g) { return snapshot_of(g); }

NodeOrderCsr node_order_csr_directed(const qvx_classes::DiGraph& g) { return snapshot_of(g); }

}  // namespace qvx::algo
