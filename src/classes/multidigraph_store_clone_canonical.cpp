// The MultiDiGraph store's full copy: its predecessor rows in the order the successor walk meets
// their sources (ascending slot), turned from the copy's own successor rows on first need.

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
#include "runtime/error.hpp"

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

// Each predecessor row of a full copy lists its sources in ascending slot, which is the copy's
// successor rows turned around (a pair's key set is the same on both sides): the copy keeps them
// to be made, from its own successor rows (those lie in a few chunks), never reading or sorting the
// source's predecessor rows, which lie in blocks of their own all over the heap.
MultiDiGraph MultiDiGraph::clone_canonical() const {
  MultiDiGraph g = clone_without_pred_rows();
  g.pred_turn_.set_pending(true);
  return g;
}

namespace {

// The predecessor rows of arcs that all hold key 0 alone (a simple graph's arcs under key 0): each
// row's sources are first put in place in one flat run of 32-bit slots (4 bytes an entry, with
// 32-bit cursors that stay in the cache), then the rows are carved in head order and written from
// the run front to back. Written straight from the walk, 16-byte entries would land all over the
// rows and miss the cache on about every write; here only the run's 4-byte writes scatter. The
// sources come in ascending slot (the walk's order), so each row is in order. A carve that throws
// leaves the rows made so far whole; the caller's pred_ is untouched. Takes the walk's targets and
// row ends (released once read).
std::vector<KeyedRow> pred_rows_of_key_zero(const std::vector<std::uint32_t>& in_count,
                                            std::unique_ptr<std::uint32_t[]>& target_run, std::vector<std::size_t>& ends) {
  const std::uint32_t* const targets = target_run.get();
  const std::size_t slots = in_count.size();
  const std::size_t entries = slots == 0 ? 0 : ends[slots - 1];
  std::unique_ptr<std::uint32_t[]> cursor(new std::uint32_t[slots]);
  std::uint32_t sum = 0;
  for (std::size_t t = 0; t < slots; ++t) {
    cursor[t] = sum;
    sum += in_count[t];
  }
  std::unique_ptr<std::uint32_t[]> sources(new std::uint32_t[entries]);
  // The run's writes land anywhere in it: each one's line is loaded some entries ahead.
  constexpr std::size_t kWriteAhead = 32;
  std::uint32_t* const run = sources.get();
  for (std::size_t s = 0, i = 0; s < slots; ++s) {
    for (const std::size_t end = ends[s]; i < end; ++i) {
      if (i + kWriteAhead < entries) __builtin_prefetch(run + cursor[targets[i + kWriteAhead]], 1);
      run[cursor[targets[i]]++] = static_cast<std::uint32_t>(s);
    }
  }
  // The walk's buffers go before the rows are carved: the heap takes them back for the rows' room.
  target_run.reset();
  std::vector<std::size_t>().swap(ends);
  cursor.reset();
  std::vector<KeyedRow> pred(slots);
  using Entry = KeyedRow::value_type;
  KeyedRow::ChunkCopier copier(entries);
  const std::uint32_t* from = sources.get();
  for (std::size_t t = 0; t < slots; ++t) {
    const std::uint32_t n = in_count[t];
    if (n == 0) continue;
    Entry* to = copier.carve(pred[t], n);
    for (std::uint32_t k = 0; k < n; ++k) new (to + k) Entry(from[k], KeySet(0));
    from += n;
    KeyedRow::ChunkCopier::take_made(pred[t], n);
    KeyedRow::ChunkCopier::index_if_long(pred[t]);
  }
  return pred;
}

}  // namespace

// The rows are carved by the counts of each target in slot order and filled by one walk of the
// successor rows in ascending source slot, so each comes out in order. They are made whole before
// pred_ is touched: running out of memory leaves them to be made.
void MultiDiGraph::turn_pred_rows() const {
  pred_turn_.settle([&] {
    const std::uint64_t slots = nodes_.slot_count();
    if (slots != succ_.size() || slots >= std::numeric_limits<std::uint32_t>::max())
      qvx::internal_failure("index rows hold valid node slots");
    std::vector<std::uint32_t> in_count(slots, 0);
    const std::size_t entries = detail::keyed_row_entries(succ_);
    // The targets as one flat run, each row's end noted: the scatter below walks one run, with no
    // loop per row to leave at a guess each time, and reads its targets ahead at a fixed distance.
    std::unique_ptr<std::uint32_t[]> targets(new std::uint32_t[entries]);
    std::vector<std::size_t> ends(slots);
    std::size_t at = 0;
    bool keys_zero = true;
    for (std::uint64_t s = 0; s < slots; ++s) {
      detail::load_keyed_row_ahead(succ_, s);
      const KeyedRow& row = succ_[s];
      if (!row.empty() && !nodes_.is_live(s)) qvx::internal_failure("index rows hold valid node slots");
      for (const auto& [t, keys] : row) {
        if (t >= slots) qvx::internal_failure("index rows hold valid node slots");
        ++in_count[t];
        targets[at++] = static_cast<std::uint32_t>(t);
        // Tested only until a pair fails it: the walk past that pays no branch it could miss.
        if (keys_zero) {
          if (!keys.is_inline()) {
            keys_zero = false;
          } else {
            keys.for_each([&](std::uint64_t k) { keys_zero &= k == 0; });
          }
        }
      }
      ends[s] = at;
    }
    if (keys_zero && entries < std::numeric_limits<std::uint32_t>::max()) {
      pred_ = pred_rows_of_key_zero(in_count, targets, ends);
      return;
    }
    std::vector<KeyedRow> pred(slots);
    using Entry = KeyedRow::value_type;
    std::vector<Entry*> next(slots, nullptr);
    KeyedRow::ChunkCopier pred_copier(entries);
    for (std::uint64_t t = 0; t < slots; ++t) {
      if (in_count[t] == 0) continue;
      if (!nodes_.is_live(t)) qvx::internal_failure("index rows hold valid node slots");
      next[t] = pred_copier.carve(pred[t], in_count[t]);
    }
    // Every carved row owns exactly the entries made in it so far, also when a copy throws.
    const auto take_made = [&] {
      for (std::uint64_t t = 0; t < slots; ++t)
        if (next[t] != nullptr) KeyedRow::ChunkCopier::take_made(pred[t], static_cast<std::size_t>(next[t] - &*pred[t].begin()));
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
          from = &*succ_[s].begin();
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
    for (std::uint64_t t = 0; t < slots; ++t) KeyedRow::ChunkCopier::index_if_long(pred[t]);
    pred_ = std::move(pred);
  });
}

}  // namespace qvx_classes
