#pragma once
// A simple store's row read as dense indices for a keyed store built row by row from it: the entries
// that pass a test, in row order or sorted. The rows' blocks lie scattered, so the builders load each
// some rows ahead (row_block_prefetch.hpp).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "classes/row_table.hpp"

namespace qvx_classes::detail {

// `dense`: by slot, its dense index (null: no holes, a slot is its own index). Appends to `out` the
// dense index of each entry t of `row` with keep(t), in row order.
template <class Keep>
inline void append_dense_entries(const Row& row, const std::uint64_t* dense, Keep&& keep, std::vector<std::uint32_t>& out) {
  for (const RowEntry t : row)
    if (keep(t)) out.push_back(static_cast<std::uint32_t>(dense ? dense[t] : t));
}

// As append_dense_entries, the appended run then sorted (dense indices follow slot order, so the run is
// the kept entries in slot order).
template <class Keep>
inline void append_sorted_dense_entries(const Row& row, const std::uint64_t* dense, Keep&& keep,
                                        std::vector<std::uint32_t>& out) {
  const std::size_t from = out.size();
  append_dense_entries(row, dense, keep, out);
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
}

}  // namespace qvx_classes::detail
