#pragma once
// Room for the dense per-pair blocks (rows x columns cells) of the all-pairs kernels, checked
// before anything is allocated: a block whose bytes overflow or exceed the machine's memory is
// refused with a MemoryError (`what` names it), since reserving it would fail, or succeed on paper
// and end the process when the cells are written.

#include <cstdint>

namespace qvx::algo {

// The bytes of the memory the machine has, or the largest size when it cannot be told.
std::uint64_t physical_memory_bytes() noexcept;

// Complexity: O(1).
void check_dense_block_fits(std::uint64_t rows, std::uint64_t columns, std::uint64_t cell_bytes, const char* what);

}  // namespace qvx::algo
