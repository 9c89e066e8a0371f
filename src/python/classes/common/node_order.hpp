#pragma once
// The live slots of a node table in node order, for walks that pair a node's slot-keyed data (its
// stored map, its live dict, its row) with its dense position (its display object). The tables of
// the Graph, DiGraph and MultiDiGraph stores keep slots in node order; the MultiGraph's reuses freed
// slots, so there node order is the table's order vector, and a walk over slots would pair a node's
// data with another node's position.

#include <cstdint>

#include "classes/node_table.hpp"

namespace qvx::python {

// f(slot) for every live node, in node order.
template <class Table, class F>
void each_slot_in_node_order(const Table& table, F&& f) {
  if constexpr (requires { table.order(); }) {
    for (const std::uint64_t slot : table.order())
      if (slot != qvx_classes::kNoSlot) f(slot);
  } else {
    for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot)
      if (table.is_live(slot)) f(slot);
  }
}

}  // namespace qvx::python
