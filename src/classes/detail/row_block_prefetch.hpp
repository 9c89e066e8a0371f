#pragma once
// A hint for passes over many rows: a row past its inline entries keeps them in a heap block of its
// own, and the blocks lie scattered as the rows grew, so a pass loads each block some rows ahead and
// the misses overlap.

#include <cstddef>

#include "classes/row_table.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx_classes::detail {

// How many rows ahead a pass loads a row's block.
inline constexpr std::size_t kRowBlocksAhead = 8;

inline void prefetch_row_block(const Row& row) noexcept {
  if (row.is_inline()) return;
  qvx::runtime::detail::prefetch_line(row.data());
  if (row.size() > 16) qvx::runtime::detail::prefetch_line(row.data() + 16);
}

}  // namespace qvx_classes::detail
