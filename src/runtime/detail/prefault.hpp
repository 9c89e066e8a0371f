#pragma once
// Faulting a large fresh block in at once. A block the first writes are about to fill page by page
// (a ledger's ring, a conversion's staged pairs) costs a trap per 4 KiB page when its pages are
// fresh: some 1.6 ms for 2 MiB on these machines, where asking the kernel for the whole range in
// one call (MADV_POPULATE_WRITE) takes half that. Blocks from 2 MiB up are better served by huge
// pages (classes/detail/huge_pages), which this leaves as they are; small blocks are left alone.
// A range already resident costs a walk of its page table, a twentieth of the faults.

#include <cstddef>

namespace qvx::runtime::detail {

// Smallest block populated: below it, the few faults cost less than the call.
inline constexpr std::size_t kPopulateMinBytes = std::size_t{64} << 10;

// Populates the whole pages within [data, data + bytes) for writing, when the block is at least
// kPopulateMinBytes; a refusal (an old kernel, memory short) leaves the pages to fault one by one
// as before. The block must be writable memory of this process.
void populate_pages(void* data, std::size_t bytes) noexcept;

// The same for the first n elements' worth of a vector's block.
template <class Vec>
void populate_pages_of(Vec& v, std::size_t n) noexcept {
  if (n > v.capacity()) n = v.capacity();
  populate_pages(static_cast<void*>(v.data()), n * sizeof(typename Vec::value_type));
}

}  // namespace qvx::runtime::detail
