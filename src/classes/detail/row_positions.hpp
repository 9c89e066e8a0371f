#pragma once
// What the simple stores read off their rows together with each entry's edge-store position, for
// the binding's dense mirrors: one traversal by dense indices, and the per-slot position runs a
// RowTable keeps in its cell. Light enough for the store headers; the walk behind them is
// detail/row_store_walk.hpp.

#include <cstdint>
#include <vector>

#include "classes/dense_edge.hpp"
#include "classes/edge_attr_store.hpp"
#include "classes/node_table.hpp"
#include "classes/row_table.hpp"

namespace qvx_classes::detail {

// Which rows a walk reads: the undirected store's rows, or one side of the directed store's.
enum class RowSide : std::uint8_t { Undirected, Out, In };

// The walk of `rows` by dense indices with each edge's store position, each edge once: (owner,
// entry) for undirected and successor rows, (source, target), that is (entry, owner), for
// predecessor rows. Complexity: O(slots + row entries + edges).
std::vector<DenseEdge> dense_walk_with_positions(const NodeTable& nodes, const RowTable& rows,
                                                 const EdgeAttrStore& store, RowSide side);

// The store position of every entry of `rows` (RowPositions), built on first use into the table's
// cell and kept until the rows change; null for a store too large for 32-bit positions. An entry
// whose edge the store lacks is an internal failure. Complexity: O(slots + row entries + edges) on
// first use, O(1) after.
const RowPositions* cached_row_positions(const NodeTable& nodes, const RowTable& rows, const EdgeAttrStore& store,
                                         RowSide side);

}  // namespace qvx_classes::detail
