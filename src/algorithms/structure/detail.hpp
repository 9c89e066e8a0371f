#pragma once
// What the structural kernels share: rows by dense index and the degree rule of an undirected store
// (a self-loop stands once in its row and counts twice).

#include <cstdint>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::structure_detail {

inline qvx_classes::RowSpan row_of(const qvx_classes::Graph& g, std::uint64_t i) {
  auto row = g.row_at_position(i);
  if (!row) qvx::internal_failure("index out of bounds");
  return *row;
}

inline qvx_classes::RowSpan succ_of(const qvx_classes::DiGraph& g, std::uint64_t i) {
  auto row = qvx_classes::row_at_position(g.node_table(), g.succ_rows(), i);
  if (!row) qvx::internal_failure("index out of bounds");
  return *row;
}

inline qvx_classes::RowSpan pred_of(const qvx_classes::DiGraph& g, std::uint64_t i) {
  auto row = qvx_classes::row_at_position(g.node_table(), g.pred_rows(), i);
  if (!row) qvx::internal_failure("index out of bounds");
  return *row;
}

inline bool row_holds(qvx_classes::RowSpan row, std::uint64_t i) {
  for (std::uint64_t w : row)
    if (w == i) return true;
  return false;
}

// Row length plus one for a self-loop. Complexity: O(row length).
inline std::uint64_t loop_twice_degree(const qvx_classes::Graph& g, std::uint64_t i) {
  const qvx_classes::RowSpan row = row_of(g, i);
  return row.size() + (row_holds(row, i) ? 1 : 0);
}

inline std::vector<std::uint64_t> loop_twice_degrees(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  std::vector<std::uint64_t> out(n);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = loop_twice_degree(g, i);
  return out;
}

}  // namespace qvx::algo::structure_detail
