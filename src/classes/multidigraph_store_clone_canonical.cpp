// The MultiDiGraph store's full copy: its predecessor rows in the order the successor walk meets
// their sources (ascending slot), built straight from the copied successor rows.

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "classes/detail/keyed_pred_rows.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "classes/detail/keyed_row_copies.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx_classes {

namespace detail {

bool keyed_pred_rows_agree(const NodeTable& nodes, const std::vector<KeyedRow>& succ, const std::vector<KeyedRow>& pred) {
  const std::uint64_t slots = nodes.slot_count();
  if (slots > pred.size() || slots > succ.size() || slots >= std::numeric_limits<std::uint32_t>::max()) return false;
  // Per target, the number of sources and their slot sum, from the successor side.
  std::vector<std::uint32_t> in_count(slots, 0);
  std::vector<std::uint64_t> in_sum(slots, 0);
  // Rows sit in blocks of their own: both passes load a few rows ahead.
  constexpr std::uint64_t kAhead = 8;
  const auto load_ahead = [&](const std::vector<KeyedRow>& rows, std::uint64_t i) {
    if (i + kAhead < slots && !rows[i + kAhead].empty()) qvx::runtime::detail::prefetch_line(&*rows[i + kAhead].begin());
  };
  for (std::uint64_t s = 0; s < slots; ++s) {
    load_ahead(succ, s);
    if (!nodes.is_live(s)) continue;
    for (const auto& [t, keys] : succ[s]) {
      if (t >= slots) return false;
      ++in_count[t];
      in_sum[t] += s;
    }
  }
  for (std::uint64_t t = 0; t < slots; ++t) {
    load_ahead(pred, t);
    if (!nodes.is_live(t)) {
      if (in_count[t] != 0) return false;
      continue;
    }
    std::uint64_t sum = 0;
    for (const auto& [s, keys] : pred[t]) sum += s;
    if (in_count[t] != pred[t].size() || in_sum[t] != sum) return false;
  }
  return true;
}

}  // namespace detail

// The successor rows are copied while they are counted by target; the predecessor rows are then
// the copy's successor rows turned around: carved by those counts in slot order and filled by one
// walk of the copied rows in ascending source slot, so each comes out in order without reading or
// sorting the source's predecessor rows (a pair's key set is the same on both sides). A store
// whose successor side names a slot that is no live node takes the slow road: the plain clone with
// its predecessor rows reordered.
MultiDiGraph MultiDiGraph::clone_canonical() const {
  const auto reordered_clone = [this] {
    MultiDiGraph g = clone();
    g.canonicalize_pred_rows();
    return g;
  };
  const std::uint64_t slots = nodes_.slot_count();
  if (slots != pred_.size() || slots != succ_.size() || slots >= std::numeric_limits<std::uint32_t>::max())
    return reordered_clone();
  MultiDiGraph g(mode_);
  g.nodes_ = nodes_;  // built rank tree and decimal flag come along
  detail::copy_into_kept_block(g.node_attr_maps_, node_attr_maps_);
  std::vector<std::uint32_t> in_count(slots, 0);
  g.succ_.resize(slots);
  const std::size_t entries = detail::keyed_row_entries(succ_);
  KeyedRow::ChunkCopier succ_copier(entries);
  // The targets as one flat run, each row's end noted: the scatter below walks one run, with no
  // loop per row to leave at a guess each time, and reads its targets ahead at a fixed distance.
  std::unique_ptr<std::uint32_t[]> targets(new std::uint32_t[entries]);
  std::vector<std::size_t> ends(slots);
  std::size_t at = 0;
  for (std::uint64_t s = 0; s < slots; ++s) {
    detail::load_keyed_row_ahead(succ_, s);
    const KeyedRow& row = succ_[s];
    if (!row.empty()) {
      if (!nodes_.is_live(s)) return reordered_clone();
      succ_copier.copy(row, g.succ_[s]);
      if (at + row.size() > entries) return reordered_clone();
      for (const auto& [t, keys] : row) {
        if (t >= slots) return reordered_clone();
        ++in_count[t];
        targets[at++] = static_cast<std::uint32_t>(t);
      }
    }
    ends[s] = at;
  }
  g.pred_.resize(slots);
  using Entry = KeyedRow::value_type;
  std::vector<Entry*> next(slots, nullptr);
  KeyedRow::ChunkCopier pred_copier(entries);
  for (std::uint64_t t = 0; t < slots; ++t) {
    if (in_count[t] == 0) continue;
    if (!nodes_.is_live(t)) return reordered_clone();
    next[t] = pred_copier.carve(g.pred_[t], in_count[t]);
  }
  // Every carved row owns exactly the entries made in it so far, also when a copy throws.
  const auto take_made = [&] {
    for (std::uint64_t t = 0; t < slots; ++t)
      if (next[t] != nullptr) KeyedRow::ChunkCopier::take_made(g.pred_[t], static_cast<std::size_t>(next[t] - &*g.pred_[t].begin()));
  };
  // The writes land all over the predecessor rows: each one's line is loaded some entries ahead.
  constexpr std::size_t kWriteAhead = 16;
  const std::uint32_t* const run = targets.get();
  try {
    std::uint64_t s = std::numeric_limits<std::uint64_t>::max();  // the first step makes it 0
    std::size_t row_end = 0;
    const Entry* from = nullptr;
    for (std::size_t i = 0; i < at; ++i) {
      if (i == row_end) {  // the next row that is not empty; the last end is `at`
        do ++s;
        while (ends[s] == i);
        row_end = ends[s];
        from = &*g.succ_[s].begin();
      }
      if (i + kWriteAhead < at) qvx::runtime::detail::prefetch_line(next[run[i + kWriteAhead]]);
      Entry*& to = next[run[i]];
      new (to) Entry(s, from->second);
      ++to;
      ++from;
    }
  } catch (...) {
    take_made();
    throw;
  }
  take_made();
  for (std::uint64_t t = 0; t < slots; ++t) KeyedRow::ChunkCopier::index_if_long(g.pred_[t]);
  g.edge_store_ = edge_store_;
  g.edge_count_ = edge_count_;
  g.revision_ = revision_;
  return g;
}

}  // namespace qvx_classes
