// Row-order operations of the DiGraph store. set_row_orders and reorder_rows_like advance the
// revision and empty the snapshot cell when a row moved; apply_row_orders and
// rebuild_predecessor_rows serve only stores that nothing has read yet and leave both alone;
// clone_canonical builds its copy's predecessor rows as the latter does. None moves an edge-store
// position.

#include <algorithm>
#include <cassert>

#include "classes/detail/simple_store_rules.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

bool DiGraph::set_row_orders(const std::vector<Row>& succ_orders, const std::vector<Row>& pred_orders) {
  const std::vector<std::uint64_t> owners = detail::live_slots(nodes_);
  // Copies, so a refusal on one side cannot leave the other side changed.
  RowTable succ = succ_, pred = pred_;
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
  std::vector<std::uint64_t> this_to_other(succ_.size(), kNoSlot);
  std::vector<std::uint64_t> other_to_this(other.succ_.size(), kNoSlot);
  const std::vector<std::uint64_t> slots = detail::live_slots(nodes_);
  for (std::uint64_t s : slots) {
    auto o = other.nodes_.slot_of(*nodes_.name_in_slot(s));
    if (!o) continue;
    this_to_other[s] = *o;
    if (*o < other_to_this.size()) other_to_this[*o] = s;
  }
  const RowTable& like_succ = swap ? other.pred_ : other.succ_;
  const RowTable& like_pred = swap ? other.succ_ : other.pred_;
  const bool a = succ_.reorder_like(slots, this_to_other, like_succ.rows(), other_to_this);
  const bool b = pred_.reorder_like(slots, this_to_other, like_pred.rows(), other_to_this);
  if (!a && !b) return;
  advance();
  csr_cache_.reset_exclusive();
}

namespace {

// Predecessor rows listing their sources in slot order, by scattering the successor rows; `pred`
// (the current predecessor rows) gives each row's length.
std::vector<Row> predecessor_rows_by_scatter(const RowTable& succ, const RowTable& pred) {
  std::vector<Row> fresh(pred.size());
  for (std::uint64_t k = 0; k < fresh.size(); ++k) fresh[k].reserve(pred.row(k).size());
  for (std::uint64_t s = 0; s < succ.size(); ++s) {
    for (std::uint64_t t : succ.row(s)) {
      if (t >= fresh.size()) qvx::internal_failure("index out of bounds");
      fresh[t].push_back(s);
    }
  }
  return fresh;
}

// The same rows from the predecessor rows themselves: each lists every source once (one edge per
// ordered pair), so sorting it gives the scatter's order, reading the rows in turn where the scatter
// writes at random. A row count or entry count that disagrees with the successor side falls back to
// the scatter. Complexity: O(slots + entries log(row length)).
std::vector<Row> predecessor_rows_of(const RowTable& succ, const RowTable& pred) {
  if (succ.size() != pred.size()) return predecessor_rows_by_scatter(succ, pred);
  std::size_t out_entries = 0, in_entries = 0;
  for (std::uint64_t k = 0; k < succ.size(); ++k) {
    out_entries += succ.row(k).size();
    in_entries += pred.row(k).size();
  }
  if (out_entries != in_entries) return predecessor_rows_by_scatter(succ, pred);
  std::vector<Row> fresh(pred.rows());
  for (Row& row : fresh) {
    for (std::uint64_t t : row)
      if (t >= fresh.size()) qvx::internal_failure("index out of bounds");
    if (!std::is_sorted(row.begin(), row.end())) std::sort(row.begin(), row.end());
  }
  return fresh;
}

}  // namespace

void DiGraph::rebuild_predecessor_rows() {
  assert(!csr_cache_.holds_value_exclusive() && "predecessor rows are rebuilt only on stores nothing has read");
  compact_if_holes();
  pred_.rows_mut() = predecessor_rows_of(succ_, pred_);
}

DiGraph DiGraph::clone_canonical() const {
  DiGraph g = clone_without_pred_rows();
  // Slot order is node order with holes too (their rows are empty), and the compaction keeps it.
  g.pred_.rows_mut() = predecessor_rows_of(succ_, pred_);
  g.compact_if_holes();
  return g;
}

}  // namespace qvx_classes
