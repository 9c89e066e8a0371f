#pragma once
// Row passes of the keyed stores' copies. A built store's rows sit in heap blocks of their own,
// scattered as the rows grew, so a pass over all rows misses the cache on every row: it loads the
// first lines of a row's block some rows ahead, and the misses of a pass overlap. The copies write
// their rows into shared chunks, one after another (CompactOrderedMap::ChunkCopier).

#include <algorithm>
#include <cstddef>
#include <vector>

#include "runtime/detail/prefetch.hpp"

namespace qvx_classes::detail {

// A hint: starts loading the block of rows[i + kAhead] (up to four lines of it). Through
// prefetch_line: a bare __builtin_prefetch leaves this function pure, and its calls are deleted.
template <class Row>
void load_keyed_row_ahead(const std::vector<Row>& rows, std::size_t i) noexcept {
  constexpr std::size_t kAhead = 8, kLines = 4, kPerLine = 64 / sizeof(typename Row::value_type);
  static_assert(kPerLine > 0);
  if (i + kAhead >= rows.size()) return;
  const Row& row = rows[i + kAhead];
  if (row.empty()) return;
  const char* at = reinterpret_cast<const char*>(&*row.begin());
  const std::size_t lines = std::min(kLines, (row.size() + kPerLine - 1) / kPerLine);
  for (std::size_t k = 0; k < lines; ++k) qvx::runtime::detail::prefetch_line(at + 64 * k);
}

// How many entries the rows hold in all. Complexity: O(rows).
template <class Row>
std::size_t keyed_row_entries(const std::vector<Row>& rows) noexcept {
  std::size_t total = 0;
  for (const Row& row : rows) total += row.size();
  return total;
}

// A copy of every row, in order, the entries in a few shared chunks. Complexity: O(rows + entries).
template <class Row>
std::vector<Row> copy_keyed_rows(const std::vector<Row>& rows) {
  std::vector<Row> out(rows.size());
  typename Row::ChunkCopier copier(keyed_row_entries(rows));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    load_keyed_row_ahead(rows, i);
    copier.copy(rows[i], out[i]);
  }
  return out;
}

}  // namespace qvx_classes::detail
