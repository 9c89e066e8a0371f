#pragma once
// The rows a whole-graph walk of a simple graph reads, by node slot: a Graph's adjacency rows, a
// DiGraph's successor rows, with the edge-store position of each entry where the store keeps them.
// The walks built on them (the shared-row adjacency snapshot, the dict and record exports) are
// written once over the state.

#include <cstdint>
#include <optional>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/row_table.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

template <class Store>
struct SimpleOutRows;

template <>
struct SimpleOutRows<qvx_classes::Graph> {
  static const std::vector<qvx_classes::Row>& rows(const qvx_classes::Graph& g) noexcept { return g.adj_indices(); }
  static const qvx_classes::RowPositions* positions(const qvx_classes::Graph& g) { return g.row_positions(); }
};

template <>
struct SimpleOutRows<qvx_classes::DiGraph> {
  static const std::vector<qvx_classes::Row>& rows(const qvx_classes::DiGraph& g) noexcept {
    return g.succ_rows().rows();
  }
  static const qvx_classes::RowPositions* positions(const qvx_classes::DiGraph& g) { return g.succ_row_positions(); }
};

// Walks the live slots in node order; `row(slot)` first, then `entry(slot, member slot, edge
// position)` for each entry of its row in row order.
template <class Store, class Row, class Entry>
void walk_out_rows(const Store& g, Row&& row, Entry&& entry) {
  using Rows = SimpleOutRows<Store>;
  const auto& rows = Rows::rows(g);
  const qvx_classes::RowPositions* at = Rows::positions(g);
  const auto& nodes = g.node_table();
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    if (!nodes.is_live(s)) continue;
    row(s);
    const auto& r = rows[s];
    for (std::size_t k = 0; k < r.size(); ++k) {
      std::size_t pos;
      if (at != nullptr) {
        pos = at->row(s)[k];
      } else {
        const std::optional<std::size_t> p = g.edge_position_slots(s, r[k]);
        if (!p) qvx::internal_failure("row entries are edges of the store");
        pos = *p;
      }
      entry(s, static_cast<std::uint64_t>(r[k]), pos);
    }
  }
}

}  // namespace qvx::python
