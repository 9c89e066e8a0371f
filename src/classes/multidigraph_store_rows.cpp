// Row orders and the reversed copy of the MultiDiGraph store. Key sets move with their row entries;
// the edge store and the key maps are never reordered here.

#include <algorithm>
#include <cassert>
#include <limits>

#include "classes/detail/keyed_row_orders.hpp"
#include "classes/detail/keyed_pred_rows.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/row_table.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

bool MultiDiGraph::reorder_row(KeyedRow& row, const std::vector<std::uint64_t>& order) {
  KeyedRow next;
  next.reserve(row.size());
  for (std::uint64_t n : order) {
    if (next.contains(n)) continue;
    if (KeySet* keys = row.get_mut(n)) next.try_emplace(n, std::move(*keys));
  }
  if (next.empty()) return false;
  for (auto it = row.begin(); it != row.end(); ++it)
    if (!next.contains(it->first)) next.try_emplace(it->first, std::move(it->second));
  bool moved = false;
  for (std::size_t i = 0; i < row.size() && !moved; ++i) moved = next.at_position(i).first != row.at_position(i).first;
  row = std::move(next);
  return moved;
}

void MultiDiGraph::apply_row_orders_unchecked(const NamedRowOrders& rows, int side) {
  turn_pred_rows();
  std::vector<KeyedRow>& table = side == 0 ? succ_ : pred_;
  std::vector<std::uint64_t> order;
  for (const auto& [node, names] : rows) {
    const auto s = nodes_.slot_of(node);
    if (!s) continue;
    order.clear();
    for (const auto& n : names)
      if (auto t = nodes_.slot_of(n)) order.push_back(*t);
    reorder_row(table[*s], order);
  }
}

void MultiDiGraph::apply_row_orders(const NamedRowOrders& rows, int side) {
  assert(!csr_cache_.holds_value_exclusive() && "row orders applied to a store something has read");
  apply_row_orders_unchecked(rows, side);
}

void MultiDiGraph::apply_slot_row_orders(const SlotRowOrders& orders, int side) {
  turn_pred_rows();
  assert(!csr_cache_.holds_value_exclusive() && "row orders applied to a store something has read");
  detail::apply_slot_orders_to_keyed_rows(side == 0 ? succ_ : pred_, orders);
}

void MultiDiGraph::set_row_orders(const NamedRowOrders& succ_orders, const NamedRowOrders& pred_orders) {
  turn_pred_rows();
  apply_row_orders_unchecked(succ_orders, 0);
  apply_row_orders_unchecked(pred_orders, 1);
  advance();
  csr_cache_.reset_exclusive();
}

namespace {

// Orders `row` by the positions of its neighbours in `model` (absent ones last), stable.
bool reorder_like(KeyedRow& row, const KeyedRow& model, const std::vector<std::uint64_t>& to_other) {
  if (row.size() < 2) return false;
  constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pos;  // (position in model, current index)
  pos.reserve(row.size());
  bool sorted = true;
  for (const auto& [t, keys] : row) {
    std::uint64_t p = kLast;
    if (to_other[t] != kNoSlot)
      if (auto i = model.index_of(to_other[t])) p = *i;
    if (!pos.empty() && p < pos.back().first) sorted = false;
    pos.emplace_back(p, pos.size());
  }
  if (sorted) return false;
  std::sort(pos.begin(), pos.end());
  std::vector<std::pair<std::uint64_t, KeySet>> entries;
  entries.reserve(row.size());
  for (auto it = row.begin(); it != row.end(); ++it) entries.emplace_back(it->first, std::move(it->second));
  KeyedRow next;
  next.reserve(entries.size());
  for (const auto& [p, i] : pos) next.try_emplace(entries[i].first, std::move(entries[i].second));
  row = std::move(next);
  return true;
}

}  // namespace

void MultiDiGraph::reorder_rows_like(const MultiDiGraph& other, bool swap) {
  turn_pred_rows();
  const std::vector<KeyedRow>& other_pred = other.pred_rows();
  // This store's slot -> the other's slot of the same name, so rows compare without hashing names.
  std::vector<std::uint64_t> to_other(nodes_.slot_count(), kNoSlot);
  for (std::uint64_t s = 0; s < nodes_.slot_count(); ++s)
    if (auto n = nodes_.name_in_slot(s))
      if (auto o = other.nodes_.slot_of(*n)) to_other[s] = *o;
  bool moved = false;
  for (std::uint64_t s = 0; s < nodes_.slot_count(); ++s) {
    if (!nodes_.is_live(s) || to_other[s] == kNoSlot) continue;
    const std::uint64_t o = to_other[s];
    moved |= reorder_like(succ_[s], swap ? other_pred[o] : other.succ_[o], to_other);
    moved |= reorder_like(pred_[s], swap ? other.succ_[o] : other_pred[o], to_other);
  }
  if (moved) {
    advance();
    csr_cache_.reset_exclusive();
  }
}

namespace {

// `row` with its entries in ascending neighbour slot, key sets moved along (`by_slot`: scratch).
// Whether it was out of order.
bool sort_row_by_slot(KeyedRow& row, std::vector<std::pair<std::uint64_t, std::uint32_t>>& by_slot) {
  bool sorted = true;
  for (std::size_t i = 1; i < row.size() && sorted; ++i) sorted = row.at_position(i - 1).first < row.at_position(i).first;
  if (sorted) return false;
  by_slot.clear();
  for (std::size_t i = 0; i < row.size(); ++i) by_slot.emplace_back(row.at_position(i).first, static_cast<std::uint32_t>(i));
  std::sort(by_slot.begin(), by_slot.end());
  KeyedRow next;
  next.reserve(row.size());
  for (const auto& [t, i] : by_slot) next.append_absent(t, std::move(row.value_at_position(i)));
  row = std::move(next);
  return true;
}

}  // namespace

// The order the successor walk meets each target's sources in is ascending slot. Every predecessor
// row lists its sources once, so when each row is as long as the successor rows say (as the store
// keeps them), sorting the rows gives that order without scattering the walk; rows that disagree
// take the walk's lists, sources missing from them kept last in their order.
void MultiDiGraph::canonicalize_pred_rows() {
  assert(!csr_cache_.holds_value_exclusive() && "predecessor rows reordered on a store something has read");
  if (pred_turn_.pending()) return;  // rows still to be made come out in this order
  const std::uint64_t slots = nodes_.slot_count();
  const bool agree = detail::keyed_pred_rows_agree(nodes_, succ_, pred_);
  if (agree) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> scratch;
    for (std::uint64_t t = 0; t < slots; ++t)
      if (nodes_.is_live(t)) sort_row_by_slot(pred_[t], scratch);
    return;
  }
  std::vector<std::vector<std::uint64_t>> lists(slots);
  for (std::uint64_t s = 0; s < slots; ++s) {
    if (!nodes_.is_live(s)) continue;
    for (const auto& [t, keys] : succ_[s]) lists[t].push_back(s);
  }
  for (std::uint64_t t = 0; t < lists.size(); ++t)
    if (!lists[t].empty()) reorder_row(pred_[t], lists[t]);
}

MultiDiGraph MultiDiGraph::reverse() const {
  MultiDiGraph g(runtime_policy_.clone(), 0);
  g.nodes_ = nodes_;
  g.node_attr_maps_ = node_attr_maps_;
  g.succ_.resize(succ_.size());
  g.pred_.resize(succ_.size());  // both sides hold a row per slot
  g.edge_store_.reserve(edge_store_.size());
  for (std::uint64_t u = 0; u < nodes_.slot_count(); ++u) {
    if (!nodes_.is_live(u)) continue;
    for (const auto& [v, keys] : succ_[u]) {
      const KeyedCell* cell = edge_store_.get(SlotPair{u, v});
      if (!cell) continue;
      if (v >= g.succ_.size()) qvx::internal_failure("target row exists");
      if (u >= g.pred_.size()) qvx::internal_failure("source row exists");
      KeyedCell* copy = nullptr;
      cell->for_each([&](std::uint64_t k, const AttrMap& a) {
        if (!copy)
          copy = g.edge_store_.try_emplace(SlotPair{v, u}, k, a).first;
        else
          copy->insert(k, AttrMap(a));
        add_row_key(g.succ_[v], u, k);
        add_row_key(g.pred_[u], v, k);
        ++g.edge_count_;
      });
    }
  }
  return g;
}

}  // namespace qvx_classes
