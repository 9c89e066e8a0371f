#pragma once
// A hint for passes over many rows: a row past its inline entries keeps them in a heap block of its
// own, and the blocks lie scattered as the rows grew, so a pass loads each block some rows ahead and
// the misses overlap.

#include <cstddef>
#include <cstdint>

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

// As prefetch_row_block, every line the row's entries lie on (up to `max_lines` of them): a row
// block rarely starts on a line, so a row of 16 entries or so spans three.
inline void prefetch_row_lines(const Row& row, std::size_t max_lines) noexcept {
  if (row.is_inline() || row.size() == 0) return;
  constexpr std::uintptr_t kLine = 64;
  const auto first = reinterpret_cast<std::uintptr_t>(row.data()) & ~(kLine - 1);
  const auto last = reinterpret_cast<std::uintptr_t>(row.data() + row.size() - 1) & ~(kLine - 1);
  for (std::uintptr_t at = first, k = 0; at <= last && k < max_lines; at += kLine, ++k)
    qvx::runtime::detail::prefetch_line(reinterpret_cast<const void*>(at));
}

}  // namespace qvx_classes::detail
