// Row-order operations of the DiGraph store. set_row_orders and reorder_rows_like advance the
// revision and empty the snapshot cell when a row moved; apply_row_orders and
// rebuild_predecessor_rows serve only stores that nothing has read yet and leave both alone (the
// copy's clone_canonical, in digraph_store_clone_canonical.cpp, builds its predecessor rows as the
// latter does). None moves an edge-store position.

#include <algorithm>
#include <cassert>

#include "classes/detail/row_copies.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

bool DiGraph::set_row_orders(const std::vector<Row>& succ_orders, const std::vector<Row>& pred_orders) {
  const std::vector<std::uint64_t> owners = detail::live_slots(nodes_);
  // Copies, so a refusal on one side cannot leave the other side changed.
  RowTable succ = succ_, pred = pred_rows();
  const InstallOutcome a = succ.install_orders(owners, succ_orders);
  const InstallOutcome b = pred.install_orders(owners, pred_orders);
  if (a == InstallOutcome::Refused || b == InstallOutcome::Refused) return false;
  if (a == InstallOutcome::Unchanged && b == InstallOutcome::Unchanged) return true;
  succ_ = std::move(succ);
  pred_ = std::move(pred);
  advance();
  csr_cache_.reset_exclusive();
  return true;
}

void DiGraph::apply_row_orders(const NamedRowOrders& orders, int side) {
  apply_slot_row_orders(slot_row_orders(nodes_, orders), side);
}

void DiGraph::apply_slot_row_orders(const SlotRowOrders& orders, int side) {
  assert(!csr_cache_.holds_value_exclusive() && "row orders are applied only to stores nothing has read");
  if (side != 0 && side != 1) qvx::internal_failure("row side is 0 or 1");
  turn_pred_rows();  // from the successor rows as they are before this reorder
  RowTable& table = side == 0 ? succ_ : pred_;
  std::vector<std::uint64_t> mark(table.size(), kNoSlot);  // owner slot of current members not yet placed
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const std::uint64_t slot = orders.owners[i];
    if (slot == kNoSlot) continue;
    if (slot >= table.size()) qvx::internal_failure("index out of bounds");
    const Row& row = table.row(slot);
    Row fresh;
    detail::order_row_like_listed(slot, row, orders.listed(i), mark, fresh);
    table.row_mut(slot).swap(fresh);  // drops the dense rows even when nothing moved
  }
}

void DiGraph::reorder_rows_like(const DiGraph& other, bool swap) {
  turn_pred_rows();
  const RowTable& other_pred = other.pred_rows();
  std::vector<std::uint64_t> this_to_other(succ_.size(), kNoSlot);
  std::vector<std::uint64_t> other_to_this(other.succ_.size(), kNoSlot);
  const std::vector<std::uint64_t> slots = detail::live_slots(nodes_);
  for (std::uint64_t s : slots) {
    auto o = other.nodes_.slot_of(*nodes_.name_in_slot(s));
    if (!o) continue;
    this_to_other[s] = *o;
    if (*o < other_to_this.size()) other_to_this[*o] = s;
  }
  const RowTable& like_succ = swap ? other_pred : other.succ_;
  const RowTable& like_pred = swap ? other.succ_ : other_pred;
  const bool a = succ_.reorder_like(slots, this_to_other, like_succ.rows(), other_to_this);
  const bool b = pred_.reorder_like(slots, this_to_other, like_pred.rows(), other_to_this);
  if (!a && !b) return;
  advance();
  csr_cache_.reset_exclusive();
}

void DiGraph::rebuild_predecessor_rows() {
  assert(!csr_cache_.holds_value_exclusive() && "predecessor rows are rebuilt only on stores nothing has read");
  if (!nodes_.has_holes() && pred_turn_.pending()) {
    turn_pred_rows();  // the turn lists each row's sources in slot order already
    return;
  }
  compact_if_holes();
  pred_.rows_mut() = detail::predecessor_rows_in_slot_order(succ_.rows(), pred_.rows());
}

}  // namespace qvx_classes
