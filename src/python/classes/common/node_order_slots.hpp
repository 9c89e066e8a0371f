#pragma once
// A node table's slots against node order, for any store's table: the dense index (node order) of
// every slot, and the slot of every dense index.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/error.hpp"

namespace qvx::python {

// Slot -> dense index for every slot (holes hold no meaningful value).
template <class Table>
std::vector<std::uint64_t> table_slot_dense_map(const Table& table) {
  std::optional<std::vector<std::uint64_t>> m = table.slot_dense_map();
  if (m) return std::move(*m);
  std::vector<std::uint64_t> identity(table.slot_count());
  for (std::uint64_t i = 0; i < identity.size(); ++i) identity[i] = i;
  return identity;
}

// Dense index -> slot for the live nodes, from the map above.
template <class Table>
std::vector<std::uint64_t> table_slots_in_node_order(const Table& table, const std::vector<std::uint64_t>& dense) {
  std::vector<std::uint64_t> order(table.live_count());
  for (std::uint64_t slot = 0; slot < dense.size(); ++slot)
    if (table.is_live(slot)) {
      if (dense[slot] >= order.size()) qvx::internal_failure("index out of bounds");
      order[dense[slot]] = slot;
    }
  return order;
}

}  // namespace qvx::python
