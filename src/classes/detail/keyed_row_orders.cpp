// Slot-given row orders for the keyed stores' rows.

#include "classes/detail/keyed_row_orders.hpp"

#include <cstddef>
#include <utility>

#include "classes/row_table.hpp"
#include "runtime/error.hpp"

namespace qvx_classes::detail {

// Turns each listed order into a plan of old row positions, then rebuilds the row by moving its
// entries out in plan order. One table indexed by neighbour slot serves all rows, so each row must
// leave it cleared for the next.
bool apply_slot_orders_to_keyed_rows(std::vector<KeyedRowMap>& rows, const SlotRowOrders& orders) {
  constexpr std::size_t kUnplaced = ~std::size_t{0};
  // Per neighbour slot, its position in the row being reordered while it is not placed yet; all
  // kUnplaced between rows.
  std::vector<std::size_t> at(rows.size(), kUnplaced);
  std::vector<std::size_t> plan;
  bool moved = false;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const std::uint64_t owner = orders.owners[i];
    if (owner == kNoSlot) continue;
    if (owner >= rows.size()) qvx::internal_failure("index out of bounds");
    KeyedRowMap& row = rows[owner];
    if (row.size() < 2) continue;  // one order only
    std::size_t p = 0;
    for (const auto& entry : row) {
      if (entry.first >= at.size()) qvx::internal_failure("row references a live slot");
      at[entry.first] = p++;
    }
    plan.clear();
    for (std::uint64_t m : orders.listed(i)) {
      // A cleared mark means the slot is not in this row or was already taken, so strangers and
      // repeats drop out: row 5, 2, 9 with list 9, 7, 9, 5 plans positions 2, 0.
      if (m >= at.size() || at[m] == kUnplaced) continue;
      plan.push_back(at[m]);
      at[m] = kUnplaced;
    }
    p = 0;
    // Unlisted members follow in their old order (position 1 above, giving 9, 5, 2), and clearing
    // their marks empties the table again.
    for (const auto& entry : row) {
      if (at[entry.first] != kUnplaced) {
        plan.push_back(p);
        at[entry.first] = kUnplaced;
      }
      ++p;
    }
    bool same = true;
    for (std::size_t k = 0; k < plan.size() && same; ++k) same = plan[k] == k;
    if (same) continue;
    KeyedRowMap next;
    next.reserve(row.size());
    auto entries = row.begin();
    // The plan holds each position once, so no key set is moved from twice and no neighbour is
    // appended twice.
    for (std::size_t k : plan) next.append_absent(entries[k].first, std::move(entries[k].second));
    row = std::move(next);
    moved = true;
  }
  return moved;
}

}  // namespace qvx_classes::detail
