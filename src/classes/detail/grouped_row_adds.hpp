#pragma once
// Row entries of a large batch added row by row: the keyed stores fill their edge store first and
// collect each row entry the batch makes, then add them grouped by row. A row's entries depend on
// that row's additions alone, in their order, so the rows come out as if added one entry at a
// time, without meeting a random row per entry, and each row is sized once for what it gains.

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/error.hpp"

namespace qvx_classes::detail {

// Batches from this many edges on add their row entries grouped.
inline constexpr std::size_t kGroupedRowsFrom = 256;

struct RowAdd {
  std::uint64_t slot, neighbor, key;
  bool pair_new = false;  // the pair had no edge before this entry's: the row lacks the neighbour
};

// add(row, neighbor, key, pair_new) for every entry, rows in slot order, each row's entries in the order given.
// Complexity: O(rows + entries).
template <class Row, class Add>
void add_row_entries_grouped(std::vector<Row>& rows, const std::vector<RowAdd>& adds, Add&& add) {
  std::vector<std::uint64_t> start(rows.size() + 1, 0);
  for (const RowAdd& a : adds) {
    if (a.slot >= rows.size()) qvx::internal_failure("index out of bounds");
    ++start[a.slot + 1];
  }
  for (std::size_t s = 0; s < rows.size(); ++s) start[s + 1] += start[s];
  std::vector<RowAdd> flat(adds.size());
  {
    std::vector<std::uint64_t> at(start.begin(), start.end() - 1);
    for (const RowAdd& a : adds) flat[at[a.slot]++] = a;
  }
  for (std::size_t s = 0; s < rows.size(); ++s) {
    const std::uint64_t b = start[s], e = start[s + 1];
    if (b == e) continue;
    Row& row = rows[s];
    row.reserve(row.size() + (e - b));
    for (std::uint64_t i = b; i < e; ++i) add(row, flat[i].neighbor, flat[i].key, flat[i].pair_new);
  }
}

}  // namespace qvx_classes::detail
