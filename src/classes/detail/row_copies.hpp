#pragma once
// Row passes of the stores' copies: predecessor rows put in slot order, and the short sort the row
// passes share. Rows sit in heap blocks of their own, scattered as they grew, so the passes load a
// few rows ahead.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "classes/row_table.hpp"

namespace qvx_classes::detail {

// Sorts a run of n entries; `scratch` has room for n and does not overlap the run. Inline: the
// row passes call it once per row. Complexity: O(n^2) for short runs, else O(n log n).
inline void sort_row_run(RowEntry* d, std::size_t n, RowEntry* scratch) {
  // Short runs (most rows of a sparse graph) are placed by rank, branch-free, where a comparison
  // sort mispredicts about every other step; an entry's rank counts the smaller entries and the
  // equal ones before it.
  constexpr std::size_t kRankLimit = 32;
  if (n > kRankLimit) {
    std::sort(d, d + n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const RowEntry x = d[i];
    std::size_t rank = 0;
    for (std::size_t k = 0; k < i; ++k) rank += d[k] <= x;
    for (std::size_t k = i + 1; k < n; ++k) rank += d[k] < x;
    scratch[rank] = x;
  }
  std::copy(scratch, scratch + n, d);
}

// The predecessor rows listing their sources in slot order, from the successor rows `succ` and the
// current predecessor rows `pred` (each row's members, in any order). Each predecessor row lists
// every source once (one edge per ordered pair), so sorting it gives the order; when the two sides
// disagree (row count or entry count) the rows are scattered from the successor side instead.
// An entry naming no slot is a broken invariant. Complexity: O(slots + entries log(row length)).
std::vector<Row> predecessor_rows_in_slot_order(const std::vector<Row>& succ, const std::vector<Row>& pred);

}  // namespace qvx_classes::detail
