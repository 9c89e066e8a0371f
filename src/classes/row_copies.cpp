// Row passes of the stores' copies (see detail/row_copies.hpp).

#include "classes/detail/row_copies.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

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
  // The successor rows' targets as one flat run, each row's end noted and the targets counted on
  // the way: the scatter below then walks one run, with no loop per row to leave at a guess each
  // time (rows of a sparse graph are short) and its targets read ahead at a fixed distance.
  std::size_t entries = 0;
  for (const Row& row : succ) entries += row.size();
  std::unique_ptr<RowEntry[]> targets(new RowEntry[entries]);
  std::vector<std::size_t> ends(succ.size());
  std::vector<std::uint32_t> in_count(rows, 0);
  std::size_t at = 0;
  for (std::size_t s = 0; s < succ.size(); ++s) {
    for (const RowEntry t : succ[s]) {
      if (t >= rows) qvx::internal_failure("index out of bounds");
      ++in_count[t];
      targets[at++] = t;
    }
    ends[s] = at;
  }
  std::size_t past_inline = 0;
  for (const std::uint32_t c : in_count) past_inline += c > Row::inline_capacity ? c : 0;
  std::vector<Row> fresh(rows);
  std::vector<RowEntry*> next(rows, nullptr);
  Row::ChunkCarver carver(past_inline);
  for (std::size_t t = 0; t < rows; ++t)
    if (in_count[t] != 0) next[t] = carver.place(fresh[t], in_count[t]);
  // The writes land all over the new rows: each one's line is loaded some entries ahead.
  constexpr std::size_t kWriteAhead = 16;
  const RowEntry* const run = targets.get();
  std::size_t s = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    while (i == ends[s]) ++s;  // past the empty rows too; the last end is `entries`
    if (i + kWriteAhead < entries) __builtin_prefetch(next[run[i + kWriteAhead]], 1);
    *next[run[i]]++ = static_cast<RowEntry>(s);
  }
  return fresh;
}

std::vector<Row> predecessor_rows_turned_by_sizes(const std::vector<Row>& succ, const std::vector<Row>& pred) {
  const std::size_t rows = pred.size();
  std::size_t entries = 0, in_entries = 0, past_inline = 0;
  for (const Row& row : succ) entries += row.size();
  for (const Row& row : pred) {
    in_entries += row.size();
    past_inline += row.size() > Row::inline_capacity ? row.size() : 0;
  }
  if (entries != in_entries || entries >= std::numeric_limits<std::uint32_t>::max()) return predecessor_rows_turned_from(succ, rows);
  // The arcs are turned into one flat run first, each row's cursor a 32-bit place in it: the
  // cursors of 10^5 rows then stay in the cache, where a pointer and an end per row (16 bytes)
  // missed it on about every write; the rows are carved and filled from the run afterwards, in
  // order. No write leaves the run, and no row is carved before every row is found full.
  std::unique_ptr<std::uint32_t[]> at(new std::uint32_t[rows]);
  {
    std::uint32_t sum = 0;
    for (std::size_t t = 0; t < rows; ++t) {
      at[t] = sum;
      sum += static_cast<std::uint32_t>(pred[t].size());
    }
  }
  std::unique_ptr<RowEntry[]> flat(new RowEntry[entries]);
  const auto bound = static_cast<std::uint32_t>(entries);
  for (std::size_t s = 0; s < succ.size(); ++s) {
    for (const RowEntry t : succ[s]) {
      if (t >= rows) qvx::internal_failure("index out of bounds");
      const std::uint32_t p = at[t]++;
      if (p >= bound) qvx::internal_failure("predecessor rows list every arc of the successor rows");
      flat[p] = static_cast<RowEntry>(s);
    }
  }
  std::vector<Row> fresh(rows);
  Row::ChunkCarver carver(past_inline);
  std::uint32_t sum = 0;
  for (std::size_t t = 0; t < rows; ++t) {
    const std::uint32_t n = static_cast<std::uint32_t>(pred[t].size());
    sum += n;
    if (at[t] != sum) qvx::internal_failure("predecessor rows list every arc of the successor rows");
    if (n != 0) carver.copy(flat.get() + (sum - n), n, fresh[t]);
  }
  return fresh;
}

}  // namespace qvx_classes::detail
