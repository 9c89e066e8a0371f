#pragma once
// The attribute map of each row entry of an undirected store by dense index: through the store's
// row positions (no hash lookup) while the node table has no holes, else by the endpoint pair.

#include <cstdint>

#include "classes/graph_store.hpp"

namespace qvx::algo::detail {

class RowEdgeMaps {
 public:
  explicit RowEdgeMaps(const qvx_classes::Graph& g)
      : g_(&g), positions_(g.node_table().has_holes() ? nullptr : g.row_positions()) {}
  // The map of the k-th entry (neighbour y) of row x.
  const qvx::runtime::AttrMap* at(std::uint64_t x, std::size_t k, std::uint64_t y) const {
    if (positions_ != nullptr) {
      const auto row = positions_->row(x);
      if (k < row.size()) return &g_->edge_store().at_position(row[k]).second;
    }
    return g_->edge_attrs_at_positions(x, y);
  }

 private:
  const qvx_classes::Graph* g_;
  const qvx_classes::RowPositions* positions_;
};

}  // namespace qvx::algo::detail
