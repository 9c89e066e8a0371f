// Bulk node removal of the MultiDiGraph store. Many removed nodes make one pass over the edge store
// and every row cheaper than walking their rows; few make the walk cheaper. Either way a surviving
// row keeps the order of the entries it still holds.

#include <cstdint>
#include <string_view>
#include <vector>

#include "classes/multidigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

// The row without the entries whose neighbour is doomed, in order, in place (allocating nothing
// once the row is ready for it).
void drop_doomed_entries(KeyedRow& row, const std::vector<char>& is_doomed) {
  row.erase_keys_if([&](std::uint64_t t) noexcept { return is_doomed[t] != 0; });
}

}  // namespace

std::uint64_t MultiDiGraph::remove_nodes_from(const std::vector<std::string_view>& names) {
  std::vector<char> is_doomed(nodes_.slot_count(), 0);
  std::vector<std::string_view> doomed;
  for (std::string_view n : names) {
    const auto s = nodes_.slot_of(n);
    if (!s || is_doomed[*s]) continue;
    is_doomed[*s] = 1;
    doomed.push_back(n);
  }
  if (doomed.empty()) return 0;
  turn_pred_rows();
  edge_store_.own_for_change();  // the removals below cannot then run out of memory half-way
  const std::uint64_t count = doomed.size();
  std::uint64_t gone = 0;  // keyed edges removed
  if (4 * count > nodes_.live_count()) {
    KeyedArcStore kept;
    kept.reserve(edge_store_.size());
    // The rows' buckets made their own before the first change, so the rows lose entries in place.
    for (std::uint64_t s = 0; s < succ_.size(); ++s) {
      if (is_doomed[s]) continue;
      succ_[s].own_for_change();
      pred_[s].own_for_change();
    }
    for (std::size_t i = 0; i < edge_store_.size(); ++i) {
      const SlotPair p = edge_store_.at_position(i).first;
      if (is_doomed[p.first] || is_doomed[p.second])
        gone += edge_store_.at_position(i).second.size();
      else
        kept.try_emplace(p, std::move(edge_store_.value_at_position(i)));
    }
    edge_store_ = std::move(kept);
    for (std::uint64_t s = 0; s < succ_.size(); ++s) {
      if (is_doomed[s]) {
        succ_[s] = KeyedRow();
        pred_[s] = KeyedRow();
        continue;
      }
      drop_doomed_entries(succ_[s], is_doomed);
      drop_doomed_entries(pred_[s], is_doomed);
    }
  } else {
    // The surviving neighbours' rows lose entries below: their buckets are made their own first.
    for (std::string_view n : doomed) {
      const std::uint64_t s = *nodes_.slot_of(n);
      for (const auto& [v, keys] : succ_[s])
        if (!is_doomed[v]) pred_[v].own_for_change();
      for (const auto& [w, keys] : pred_[s])
        if (!is_doomed[w]) succ_[w].own_for_change();
    }
    for (std::string_view n : doomed) {
      const std::uint64_t s = *nodes_.slot_of(n);
      for (const auto& [v, keys] : succ_[s]) {
        if (!is_doomed[v]) pred_[v].shift_remove(s);
        // A pair of two doomed nodes goes with the first of them.
        if (auto cell = edge_store_.swap_remove(SlotPair{s, v})) gone += cell->size();
      }
      for (const auto& [w, keys] : pred_[s]) {
        if (!is_doomed[w]) succ_[w].shift_remove(s);
        if (auto cell = edge_store_.swap_remove(SlotPair{w, s})) gone += cell->size();
      }
      succ_[s] = KeyedRow();
      pred_[s] = KeyedRow();
    }
  }
  edge_count_ -= gone;
  for (std::string_view n : doomed) {
    const auto removal = nodes_.remove(n);
    if (!removal) qvx::internal_failure("a doomed node is in the node table");
    release_removed_slot(*removal);
  }
  advance(count);
  compact_if_sparse();
  return count;
}

}  // namespace qvx_classes
