#pragma once
// What the covering kernels share: the undirected store's rows by dense index and the degree rule
// (a self-loop counts twice).

#include <cstdint>

#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::detail {

inline IndexRows undirected_rows(const qvx_classes::Graph& g) { return IndexRows(g.node_table(), g.row_table()); }

template <class Row>
std::uint64_t degree_of_row(const Row& row, std::uint64_t i) noexcept {
  std::uint64_t d = row.size();
  for (const auto v : row)
    if (v == i) ++d;
  return d;
}

}  // namespace qvx::algo::detail
