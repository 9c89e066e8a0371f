// Row-order operations of the Graph store: they only permute rows, write only rows that change, and
// advance the revision once when anything moved.

#include <algorithm>

#include "classes/detail/canonical_rows.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

using detail::live_slots;

bool Graph::set_row_orders(const std::vector<Row>& rows) {
  switch (adj_.install_orders(live_slots(nodes_), rows)) {
    case InstallOutcome::Refused:
      return false;
    case InstallOutcome::Changed:
      advance();
      return true;
    case InstallOutcome::Unchanged:
      break;
  }
  return true;
}

void Graph::apply_row_orders(const std::vector<std::pair<std::string, std::vector<std::string>>>& orders) {
  apply_slot_row_orders(slot_row_orders(nodes_, orders));
}

void Graph::apply_slot_row_orders(const SlotRowOrders& orders) {
  bool changed = false;
  std::vector<std::uint64_t> mark(adj_.size(), kNoSlot);  // owner slot of current members not yet placed
  Row fresh;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const std::uint64_t slot = orders.owners[i];
    if (slot == kNoSlot) continue;
    if (slot >= adj_.size()) qvx::internal_failure("index out of bounds");
    const Row& row = adj_.row(slot);
    if (row.empty()) continue;
    detail::order_row_like_listed(slot, row, orders.listed(i), mark, fresh);
    if (fresh == row) continue;
    adj_.row_mut(slot).swap(fresh);
    changed = true;
  }
  if (changed) advance();
}

void Graph::reorder_rows_like(const Graph& other) {
  std::vector<std::uint64_t> this_to_other(adj_.size(), kNoSlot);
  std::vector<std::uint64_t> other_to_this(other.adj_.size(), kNoSlot);
  const std::vector<std::uint64_t> slots = live_slots(nodes_);
  for (std::uint64_t s : slots) {
    auto o = other.nodes_.slot_of(*nodes_.name_in_slot(s));
    if (!o) continue;
    this_to_other[s] = *o;
    if (*o < other_to_this.size()) other_to_this[*o] = s;
  }
  if (adj_.reorder_like(slots, this_to_other, other.adj_.rows(), other_to_this)) advance();
}

void Graph::canonicalize_rows() {
  compact_if_holes();
  bool changed = false;
  std::vector<Row> fresh = detail::canonical_rows_of(adj_.rows(), changed);
  if (!changed) {
    detail::keep_block(fresh);  // for the next copy or canonical build of this many slots
    return;
  }
  adj_.rows_mut() = std::move(fresh);
  advance();
}

}  // namespace qvx_classes
