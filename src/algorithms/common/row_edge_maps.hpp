#pragma once
// The attribute map of each row entry of a simple store by dense index (adjacency rows, or the
// successor rows of a directed store): through the store's row positions (no hash lookup) while the
// node table has no holes, else by the endpoint pair.

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::detail {

template <class Store>
class RowEdgeMaps {
 public:
  explicit RowEdgeMaps(const Store& g)
      : g_(&g), positions_(g.node_table().has_holes() ? nullptr : out_positions(g)) {}
  // The map of the k-th entry (neighbour y) of row x.
  const qvx::runtime::AttrMap* at(std::uint64_t x, std::size_t k, std::uint64_t y) const {
    if (positions_ != nullptr) {
      const auto row = positions_->row(x);
      if (k < row.size()) return &g_->edge_store().at_position(row[k]).second;
    }
    return g_->edge_attrs_at_positions(x, y);
  }
  // The storage positions of row x's entries, in row order; empty when the store has no row
  // positions (holes in the node table), so callers fall back to `at`.
  std::span<const std::uint32_t> positions(std::uint64_t x) const {
    if (positions_ == nullptr) return {};
    return positions_->row(x);
  }
  bool has_positions() const noexcept { return positions_ != nullptr; }

 private:
  static const qvx_classes::RowPositions* out_positions(const Store& g) {
    if constexpr (std::is_same_v<Store, qvx_classes::DiGraph>)
      return g.succ_row_positions();
    else
      return g.row_positions();
  }

  const Store* g_;
  const qvx_classes::RowPositions* positions_;
};

// `read` of every edge map in storage order: one sequential pass, so a walk by rows afterwards reads
// a dense array instead of chasing each map.
template <class T, class Read>
std::vector<T> by_storage_position(const qvx_classes::Graph& g, Read&& read) {
  const auto& store = g.edge_store();
  std::vector<T> out;
  out.reserve(store.size());
  for (std::size_t i = 0; i < store.size(); ++i) out.push_back(read(&store.at_position(i).second));
  return out;
}

}  // namespace qvx::algo::detail
