// Row-order operations of the Graph store: they only permute rows, write only rows that change, and
// advance the revision once when anything moved.

#include <algorithm>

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

namespace {

// Row j of the result: the slots i < j whose rows list j, increasing, then j's own entries t >= j
// in their order.

// Each row rebuilt from itself alone: its entries below j, sorted, then the rest in order.
std::vector<Row> canonical_rows_by_sorting(const std::vector<Row>& rows) {
  std::vector<Row> fresh(rows.size());
  for (std::uint64_t j = 0; j < rows.size(); ++j) {
    const Row& row = rows[j];
    Row& out = fresh[j];
    out.reserve(row.size());
    for (std::uint64_t t : row) {
      if (t >= rows.size()) qvx::internal_failure("index out of bounds");
      if (t < j) out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    for (std::uint64_t t : row)
      if (t >= j) out.push_back(t);
  }
  return fresh;
}

// Rows are symmetric (i lists j exactly when j lists i), so one pass in slot order builds every
// result row without sorting: when row j is reached, every smaller slot listing j has been appended
// to result row j already; row j's own entries t >= j follow, and j is appended to the result row
// of each t > j it lists. Rows found not to be symmetric (a result row of another length than its
// row) are rebuilt by sorting instead. Complexity: O(slots + entries).
std::vector<Row> canonical_rows(const std::vector<Row>& rows) {
  const std::uint64_t n = rows.size();
  std::vector<Row> fresh(n);
  for (std::uint64_t j = 0; j < n; ++j) fresh[j].reserve(rows[j].size());
  for (std::uint64_t j = 0; j < n; ++j) {
    const Row& row = rows[j];
    if (fresh[j].size() > row.size()) return canonical_rows_by_sorting(rows);
    for (std::uint64_t t : row) {
      if (t >= n) qvx::internal_failure("index out of bounds");
      if (t < j) continue;
      fresh[j].push_back(static_cast<RowEntry>(t));
      if (t != j) fresh[t].push_back(static_cast<RowEntry>(j));
    }
    if (fresh[j].size() != row.size()) return canonical_rows_by_sorting(rows);
  }
  return fresh;
}

}  // namespace

void Graph::canonicalize_rows() {
  compact_if_holes();
  std::vector<Row> fresh = canonical_rows(adj_.rows());
  if (fresh == adj_.rows()) return;
  adj_.rows_mut() = std::move(fresh);
  advance();
}

Graph Graph::clone_canonical() const {
  if (nodes_.has_holes()) {
    Graph g = clone();
    g.canonicalize_rows();
    return g;
  }
  Graph g = clone_without_rows();
  std::vector<Row> fresh = canonical_rows(adj_.rows());
  const bool changed = fresh != adj_.rows();
  g.adj_.rows_mut() = std::move(fresh);
  if (changed) g.advance();
  return g;
}

}  // namespace qvx_classes
