// Row collectors of the projections and the kernels.

#include "classes/projection_rows.hpp"

#include <algorithm>

#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

// Turns slot-indexed rows into name rows, walking slots upwards and passing over those without a
// name. The result is therefore indexed by live node, not by slot: with slot 1 unnamed between 0
// and 2, slot 2's row lands at index 1.
NeighborRows keyed_rows_by_name(const NodeTable& nodes, const std::vector<KeyedRow>& rows) {
  NeighborRows out;
  out.reserve(nodes.live_count());
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    const auto name = nodes.name_in_slot(s);
    if (!name) continue;
    // Checked after the name, so only a live slot has to have a row.
    if (s >= rows.size()) qvx::internal_failure("index out of bounds");
    std::vector<std::string> row;
    row.reserve(rows[s].size());
    // `keys` is left unread, so parallel edges add no further entries for a neighbour.
    for (const auto& [t, keys] : rows[s]) {
      const auto n = nodes.name_in_slot(t);
      if (!n) qvx::internal_failure("index rows hold valid node slots");
      row.emplace_back(*n);
    }
    out.emplace_back(std::string(*name), std::move(row));
  }
  return out;
}

}  // namespace

// Node order comes from `nodes.order()` here, so slot numbers in the result need not ascend.
NeighborRows multigraph_neighbor_rows(const MultiGraph& g) {
  NeighborRows out;
  const MultiNodeTable& nodes = g.nodes();
  out.reserve(nodes.live_count());
  for (std::uint64_t s : nodes.order()) {
    if (s == kNoSlot) continue;  // a removed node's place in the order
    const auto name = nodes.name_in_slot(s);
    if (!name || s >= g.adjacency().size()) qvx::internal_failure("live entry");
    std::vector<std::string> row;
    row.reserve(g.adjacency()[s].size());
    for (const auto& [t, keys] : g.adjacency()[s]) {
      const auto n = nodes.name_in_slot(t);
      if (!n) qvx::internal_failure("row references a live slot");
      row.emplace_back(*n);
    }
    out.emplace_back(std::string(*name), std::move(row));
  }
  return out;
}

// Both lists come from the same walk over one node table, so index i names the same node in each.
DirectedNeighborRows multidigraph_neighbor_rows(const MultiDiGraph& g) {
  return DirectedNeighborRows{keyed_rows_by_name(g.node_table(), g.succ_rows()),
                              keyed_rows_by_name(g.node_table(), g.pred_rows())};
}

// `n` alone fixes the number of rows: with 3 nodes, n = 5 leaves rows 3 and 4 empty, and n = 2
// drops the last row without filtering entries that point to it.
std::vector<std::vector<std::uint64_t>> collect_adjacency_index_rows(const Graph& g, std::uint64_t n) {
  std::vector<std::vector<std::uint64_t>> out(n);
  const NodeTable& nodes = g.node_table();
  const RowTable& table = g.row_table();
  // With no holes a slot number is already the dense index, so entries need no translation.
  if (!nodes.has_holes()) {
    const std::uint64_t stop = std::min<std::uint64_t>(n, table.size());
    for (std::uint64_t i = 0; i < stop; ++i) out[i].assign(table.row(i).begin(), table.row(i).end());
    return out;
  }
  const DenseRows& dense = table.dense_rows(nodes);
  const std::uint64_t stop = std::min<std::uint64_t>(n, dense.size());
  for (std::uint64_t i = 0; i < stop; ++i) {
    const auto row = dense.row(i);
    out[i].assign(row.begin(), row.end());
  }
  return out;
}

std::vector<RowSpan> dense_adjacency_rows(const Graph& g) {
  const std::uint64_t n = g.node_count();
  std::vector<RowSpan> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    auto row = g.row_at_position(i);
    // An empty span keeps the place of a position without a row, so that index i stays node i.
    out.push_back(row ? *row : RowSpan());
  }
  return out;
}

}  // namespace qvx_classes
