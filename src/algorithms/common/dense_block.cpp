/*
 * Derives a byte limit from the page count and page size the system reports, and throws a memory
 * error for a block whose cells would exceed it.
 */
#include "algorithms/common/dense_block.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

#include <unistd.h>

#include "runtime/error.hpp"

namespace qvx::algo {

std::uint64_t physical_memory_bytes() noexcept {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return std::numeric_limits<std::uint64_t>::max();
  const auto p = static_cast<std::uint64_t>(pages), s = static_cast<std::uint64_t>(page);
  return p > std::numeric_limits<std::uint64_t>::max() / s ? std::numeric_limits<std::uint64_t>::max() : p * s;
}

void check_dense_block_fits(std::uint64_t rows, std::uint64_t columns, std::uint64_t cell_bytes, const char* what) {
  if (rows == 0 || columns == 0 || cell_bytes == 0) return;
  const std::uint64_t cap = std::min<std::uint64_t>(std::numeric_limits<std::size_t>::max(), physical_memory_bytes());
  // Dividing the cap avoids a product that could wrap: cap 1000, 8-byte cells and 10 columns allow
  // 1000 / 8 / 10 = 12 rows.
  if (rows > cap / cell_bytes / columns) qvx::throw_error(ErrorKind::Memory, what);
}

}  // namespace qvx::algo
