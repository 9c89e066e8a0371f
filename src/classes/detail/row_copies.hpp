#pragma once
// Row passes of the stores' copies: predecessor rows put in slot order, and the short sort the row
// passes share. Source rows sit in heap blocks of their own, scattered as they grew, so the passes
// load a few rows ahead; the copies carve their rows out of shared chunks (Row::ChunkCarver).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "classes/row_table.hpp"

namespace qvx_classes::detail {

// The room a batch gives a fresh row of k entries (reserve_more on an empty row: at least twice the
// inline room, rounded to its heap block's size class, as InlineVector::reserve rounds it), so that a
// row carved from a chunk has the capacity of one grown as the batch grows it.
inline std::size_t batch_room(std::size_t k) noexcept {
  if (k <= Row::inline_capacity) return k;
  const std::size_t need = std::max<std::size_t>(k, 2 * Row::inline_capacity);
  const std::size_t bytes = ((need * sizeof(RowEntry) + 8 + 15) & ~std::size_t{15}) - 8;
  return std::max(need, bytes / sizeof(RowEntry));
}

// Sorts a run of n entries; `scratch` has room for n and does not overlap the run. Inline: the
// row passes call it once per row. Complexity: O(n^2) for short runs, else O(n log n).
inline void sort_row_run(RowEntry* d, std::size_t n, RowEntry* scratch) {
  // Short runs (most rows of a sparse graph) are placed by rank, branch-free, where a comparison
  // sort mispredicts about every other step. The runs of a row list distinct slots, so an entry's
  // rank is the count of smaller entries, counted four at a time; a run whose ranks do not fill
  // 0 .. n - 1 (equal entries) is ranked again counting the equal ones before an entry as smaller.
  constexpr std::size_t kRankLimit = 32;
  if (n > kRankLimit) {
    std::sort(d, d + n);
    return;
  }
  // Signed lanes: entries with their top bit flipped compare as the entries do unsigned. The pad
  // up to whole lanes is the largest value, below no entry.
  using Lanes = std::int32_t __attribute__((vector_size(16)));
  alignas(16) std::int32_t run[kRankLimit];
  const std::size_t blocks = (n + 3) / 4;
  for (std::size_t i = 0; i < n; ++i) run[i] = static_cast<std::int32_t>(d[i] ^ 0x80000000u);
  std::fill(run + n, run + blocks * 4, std::numeric_limits<std::int32_t>::max());
  std::uint64_t ranks = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t x = run[i];
    const Lanes xs = {x, x, x, x};
    Lanes below = {0, 0, 0, 0};
    for (std::size_t b = 0; b < blocks; ++b) {
      Lanes v;
      std::memcpy(&v, run + 4 * b, sizeof v);
      below -= v < xs;  // a true lane is -1
    }
    const auto rank = static_cast<std::uint32_t>(below[0] + below[1] + below[2] + below[3]);
    ranks |= std::uint64_t{1} << rank;
    scratch[rank] = d[i];
  }
  if (ranks != (std::uint64_t{1} << n) - 1) {
    for (std::size_t i = 0; i < n; ++i) {
      const RowEntry x = d[i];
      std::size_t rank = 0;
      for (std::size_t k = 0; k < i; ++k) rank += d[k] <= x;
      for (std::size_t k = i + 1; k < n; ++k) rank += d[k] < x;
      scratch[rank] = x;
    }
  }
  std::copy(scratch, scratch + n, d);
}

// How many entries the rows too long to sit inline hold in all: what a ChunkCarver for copies of
// them is sized by. Complexity: O(rows).
inline std::size_t entries_past_inline(const std::vector<Row>& rows) noexcept {
  std::size_t total = 0;
  for (const Row& row : rows) total += row.size() > Row::inline_capacity ? row.size() : 0;
  return total;
}

// The predecessor rows listing their sources in slot order, from the successor rows `succ` and the
// current predecessor rows `pred` (each row's members, in any order). Each predecessor row lists
// every source once (one edge per ordered pair), so sorting it gives the order; when the two sides
// disagree (row count or entry count) the rows are scattered from the successor side instead.
// An entry naming no slot is a broken invariant. Complexity: O(slots + entries log(row length)).
std::vector<Row> predecessor_rows_in_slot_order(const std::vector<Row>& succ, const std::vector<Row>& pred);

// The `rows` predecessor rows of the successor rows `succ`, each listing its sources in slot order:
// `succ` turned around, its entries counted by target, carved in one pass and written by one walk
// in ascending source slot. Meant for rows that lie in a few chunks (a copy's): the walk reads them
// in order and only the writes land at random. An entry naming no row is a broken invariant.
// Complexity: O(rows + entries).
std::vector<Row> predecessor_rows_turned_from(const std::vector<Row>& succ, std::size_t rows);

// The same rows, their sizes read from the current predecessor rows `pred` (one row per slot, each
// listing its sources in any order) instead of counted: the copy's way. Rows whose entry totals
// differ are turned by counting; a row that would take more or fewer entries than its size is a
// broken invariant, refused before any row is made. Complexity: O(rows + entries).
std::vector<Row> predecessor_rows_turned_by_sizes(const std::vector<Row>& succ, const std::vector<Row>& pred);

}  // namespace qvx_classes::detail
