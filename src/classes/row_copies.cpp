// Row passes of the stores' copies (see detail/row_copies.hpp).

#include "classes/detail/row_copies.hpp"

#include <algorithm>
#include <cstdint>

#include "runtime/error.hpp"

namespace qvx_classes::detail {

namespace {

std::vector<Row> predecessor_rows_by_scatter(const std::vector<Row>& succ, const std::vector<Row>& pred) {
  std::vector<Row> fresh(pred.size());
  {
    // Room for each row's predecessors as the current rows count them (a row that gets more moves
    // to a block of its own as it grows).
    Row::ChunkCarver carver(entries_past_inline(pred));
    for (std::uint64_t k = 0; k < fresh.size(); ++k) {
      carver.place(fresh[k], pred[k].size());
      fresh[k].clear();
    }
  }
  for (std::uint64_t s = 0; s < succ.size(); ++s) {
    for (std::uint64_t t : succ[s]) {
      if (t >= fresh.size()) qvx::internal_failure("index out of bounds");
      fresh[t].push_back(static_cast<RowEntry>(s));
    }
  }
  return fresh;
}

}  // namespace

std::vector<Row> predecessor_rows_in_slot_order(const std::vector<Row>& succ, const std::vector<Row>& pred) {
  if (succ.size() != pred.size()) return predecessor_rows_by_scatter(succ, pred);
  std::size_t out_entries = 0, in_entries = 0;
  for (std::uint64_t k = 0; k < succ.size(); ++k) {
    out_entries += succ[k].size();
    in_entries += pred[k].size();
  }
  if (out_entries != in_entries) return predecessor_rows_by_scatter(succ, pred);
  const std::uint64_t n = pred.size();
  std::vector<Row> fresh(n);
  Row::ChunkCarver carver(entries_past_inline(pred));
  std::vector<RowEntry> scratch;
  constexpr std::uint64_t kAhead = 8;
  for (std::uint64_t j = 0; j < n; ++j) {
    if (j + kAhead < n) {
      const Row& next = pred[j + kAhead];
      __builtin_prefetch(next.data());
      if (next.size() > 16) __builtin_prefetch(next.data() + 16);
    }
    const Row& row = pred[j];
    if (row.empty()) continue;
    Row& out = fresh[j];
    carver.copy(row.data(), row.size(), out);
    RowEntry* d = out.data();
    const std::size_t size = out.size();
    RowEntry widest = 0;
    bool unsorted = false;
    for (std::size_t i = 0; i < size; ++i) {
      widest = std::max(widest, d[i]);
      unsorted |= i > 0 && d[i] < d[i - 1];
    }
    if (widest >= n) qvx::internal_failure("index out of bounds");
    if (!unsorted) continue;
    if (scratch.size() < size) scratch.resize(size);
    sort_row_run(d, size, scratch.data());
  }
  return fresh;
}

std::vector<Row> predecessor_rows_turned_from(const std::vector<Row>& succ, std::size_t rows) {
  std::vector<std::uint32_t> in_count(rows, 0);
  std::size_t past_inline = 0;
  for (const Row& row : succ) {
    for (const RowEntry t : row) {
      if (t >= rows) qvx::internal_failure("index out of bounds");
      ++in_count[t];
    }
  }
  for (const std::uint32_t c : in_count) past_inline += c > Row::inline_capacity ? c : 0;
  std::vector<Row> fresh(rows);
  std::vector<RowEntry*> next(rows, nullptr);
  Row::ChunkCarver carver(past_inline);
  for (std::size_t t = 0; t < rows; ++t)
    if (in_count[t] != 0) next[t] = carver.place(fresh[t], in_count[t]);
  // The writes land all over the new rows: each one's line is loaded a few entries ahead (the
  // walk reads its rows in order, so what lies ahead is at hand).
  constexpr std::size_t kWriteAhead = 8;
  std::size_t ahead_row = 0, ahead_at = 0;
  const auto load_next_target = [&] {
    while (ahead_row < succ.size() && ahead_at >= succ[ahead_row].size()) {
      ++ahead_row;
      ahead_at = 0;
    }
    if (ahead_row < succ.size()) __builtin_prefetch(next[succ[ahead_row][ahead_at++]], 1);
  };
  for (std::size_t i = 0; i < kWriteAhead; ++i) load_next_target();
  for (std::size_t s = 0; s < succ.size(); ++s) {
    for (const RowEntry t : succ[s]) {
      load_next_target();
      *next[t]++ = static_cast<RowEntry>(s);
    }
  }
  return fresh;
}

}  // namespace qvx_classes::detail
