// Row-order operations of the MultiGraph store. They keep the revision (rows
// are reordered, not changed); the integer adjacency cache, which follows row
// order, is dropped.

#include <algorithm>
#include <cassert>

#include "classes/detail/keyed_row_orders.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/row_table.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

// Rearranges the neighbours within each adjacency row without adding or removing one, in an order
// given by names, by slots, by another store's rows, or by the node order. The public operations
// call ready_rows() before they touch a row. Three of them empty a row into a list of neighbour
// and key-set pairs, permute that list and build the row again, so each key set moves with its
// neighbour. The integer adjacency cache lists neighbours in row order, so it is cleared at the
// end, since the unchanged revision could not show that it is stale.
void MultiGraph::drop_int_adj_cache_for_reorder() { int_adj_cache_.clear(); }

namespace {

// Insertion order becomes row order, so the caller passes the entries already arranged, with each
// neighbour once: try_emplace would drop the keys of a repeat.
MultiRow rebuild_row(std::vector<std::pair<std::uint64_t, KeySet>>&& entries) {
  MultiRow row;
  row.reserve(entries.size());
  for (auto& [n, ks] : entries) row.try_emplace(n, std::move(ks));
  return row;
}

// Moves the key sets out and leaves the row empty, ready to be assigned a rebuilt one.
std::vector<std::pair<std::uint64_t, KeySet>> take_entries(MultiRow& row) {
  std::vector<std::pair<std::uint64_t, KeySet>> out;
  out.reserve(row.size());
  for (auto it = row.begin(); it != row.end(); ++it) out.emplace_back(it->first, std::move(it->second));
  row = MultiRow();
  return out;
}

}  // namespace

// Listed neighbours come first in the order listed, the others after them in their present order:
// a row a, b, c, d with c, a listed becomes c, a, b, d. Names that are unknown or not in the row
// are passed over.
void MultiGraph::set_row_orders(const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>& rows) {
  ready_rows();
  for (const auto& [name, listed] : rows) {
    auto s = nodes_.slot_of(name);
    if (!s) continue;
    MultiRow& old = rows_[*s];
    std::vector<std::pair<std::uint64_t, KeySet>> fresh;
    fresh.reserve(old.size());
    for (std::string_view n : listed) {
      auto t = nodes_.slot_of(n);
      if (!t) continue;
      // Taking the entry out of the old row means a name listed twice finds nothing the second
      // time, and what stays behind is exactly the unlisted rest.
      if (auto ks = old.shift_remove(*t)) fresh.emplace_back(*t, std::move(*ks));
    }
    if (fresh.empty()) continue;  // nothing named: the row keeps its order
    for (auto& rest : take_entries(old)) fresh.push_back(std::move(rest));
    rows_[*s] = rebuild_row(std::move(fresh));
  }
  drop_int_adj_cache_for_reorder();
}

void MultiGraph::apply_slot_row_orders(const SlotRowOrders& orders) {
  ready_rows();
  detail::apply_slot_orders_to_keyed_rows(rows(), orders);
  drop_int_adj_cache_for_reorder();
}

void MultiGraph::reorder_rows_like(const MultiGraph& other) {
  ready_rows();
  // Maps each slot here to the slot of the same name in the other store, kNoSlot where that store
  // lacks the name.
  std::vector<std::uint64_t> counterpart(rows().size(), kNoSlot);
  for (std::uint64_t s : nodes_.order()) {
    if (s == kNoSlot) continue;
    if (auto t = other.nodes_.slot_of(*nodes_.name_in_slot(s))) counterpart[s] = *t;
  }
  bool any = false;
  std::vector<std::uint64_t> ranks;
  for (std::uint64_t x : nodes_.order()) {
    if (x == kNoSlot || rows()[x].size() < 2 || counterpart[x] == kNoSlot) continue;
    const MultiRow& theirs = other.rows()[counterpart[x]];
    MultiRow& row = rows()[x];
    ranks.clear();
    for (const auto& e : row) {
      const std::uint64_t c = e.first < counterpart.size() ? counterpart[e.first] : kNoSlot;
      auto pos = c == kNoSlot ? std::nullopt : theirs.index_of(c);
      // Neighbours the other row does not list all share the rank kNoSlot, so the stable sort
      // below keeps their present order among themselves.
      ranks.push_back(pos ? *pos : kNoSlot);
    }
    if (std::is_sorted(ranks.begin(), ranks.end())) continue;
    auto entries = take_entries(row);
    std::vector<std::size_t> idx(entries.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    // Sorts positions, not entries, because ranks is indexed by the old position: ranks 2, 0, 1
    // give idx 1, 2, 0.
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
    std::vector<std::pair<std::uint64_t, KeySet>> sorted;
    sorted.reserve(entries.size());
    for (std::size_t i : idx) sorted.push_back(std::move(entries[i]));
    row = rebuild_row(std::move(sorted));
    any = true;
  }
  if (any) drop_int_adj_cache_for_reorder();
}

// Puts the neighbours that precede a node in node order first, sorted by dense index; the node
// itself and later neighbours follow in their present order. For the node with dense index 2, a
// row of dense 3, 0, 2, 1 gets the plan 1, 3, 0, 2 and becomes 0, 1, 3, 2.
void MultiGraph::canonicalize_rows() {
  ready_rows();
  assert(!int_adj_cache_current() && "rows are canonicalised on just-built stores");
  const std::vector<std::uint64_t> dense = slot_dense_map();
  struct Early {
    std::uint64_t dense;
    std::uint64_t pos_in_neighbor;
    std::uint64_t slot;
    std::size_t index;  // position in the current row
  };
  // New orders first, from the old rows only; then rebuild.
  std::vector<std::pair<std::uint64_t, std::vector<std::size_t>>> plans;
  std::vector<Early> early;
  for (std::uint64_t t : nodes_.order()) {
    if (t == kNoSlot) continue;
    const std::uint64_t dt = dense[t];
    const MultiRow& row = rows()[t];
    early.clear();
    std::vector<std::size_t> late;
    std::size_t i = 0;
    for (const auto& e : row) {
      const std::uint64_t b = e.first;
      if (b >= dense.size() || dense[b] == kNoSlot) qvx::internal_failure("row references a live slot");
      if (dense[b] < dt) {
        // Reads the neighbour's row, which is why no row may be rebuilt until every plan is made.
        auto p = rows()[b].index_of(t);
        early.push_back(Early{dense[b], p ? *p : kNoSlot, b, i});
      } else {
        late.push_back(i);
      }
      ++i;
    }
    std::sort(early.begin(), early.end(), [](const Early& a, const Early& b) {
      if (a.dense != b.dense) return a.dense < b.dense;
      if (a.pos_in_neighbor != b.pos_in_neighbor) return a.pos_in_neighbor < b.pos_in_neighbor;
      return a.slot < b.slot;
    });
    std::vector<std::size_t> plan;
    plan.reserve(row.size());
    for (const Early& e : early) plan.push_back(e.index);
    plan.insert(plan.end(), late.begin(), late.end());
    bool identity = true;
    for (std::size_t k = 0; k < plan.size() && identity; ++k) identity = plan[k] == k;
    // Rows already in order get no plan and are left untouched.
    if (!identity) plans.emplace_back(t, std::move(plan));
  }
  for (auto& [t, plan] : plans) {
    auto entries = take_entries(rows()[t]);
    std::vector<std::pair<std::uint64_t, KeySet>> ordered;
    ordered.reserve(entries.size());
    for (std::size_t k : plan) ordered.push_back(std::move(entries[k]));
    rows()[t] = rebuild_row(std::move(ordered));
  }
  drop_int_adj_cache_for_reorder();
}

}  // namespace qvx_classes
