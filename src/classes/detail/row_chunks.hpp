#pragma once
// Shared blocks for the rows of a copied store. A copy of many rows gives each row a share of a few
// large chunks instead of a heap block of its own: one allocation per chunk, the rows written one
// after another (a copy of 10^5 rows spent most of its time in the allocator, and its end as long
// freeing them). A share stays with its row until the row outgrows it or goes; the chunk counts its
// shares and goes with the last one, so rows may move between stores and threads as before.
//
// A chunk is aligned to its own size (a power of two), so a share finds its chunk's head from its
// own address and the chunk's size, which the row keeps in a few bits of its own.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace qvx_classes::detail {

struct RowChunkHead {
  std::atomic<std::size_t> shares;  // rows holding a part of the chunk, plus one while it is carved
  std::size_t bytes;                // the chunk's size, a power of two
};

// Chunk sizes, as powers of two: small copies take one chunk their own size, large ones chunks of
// 4 MiB (the size the huge-page hint works on).
inline constexpr unsigned kRowChunkMinShift = 8;
inline constexpr unsigned kRowChunkMaxShift = 22;
inline constexpr std::size_t kRowChunkHeadBytes = 16;
static_assert(sizeof(RowChunkHead) <= kRowChunkHeadBytes);

// The size (as a shift) of the next chunk of a carve whose next row needs `need` bytes with the
// head, of `want` bytes left to carve in all (need <= want): `want` rounded up to a power of two,
// unless that leaves more than an eighth of the chunk unused; then the size below, if it holds the
// row, and the rest goes to later chunks. Rounding up alone left up to half of a copy's last chunk
// unused (3.2 MiB of entries took 4 MiB).
inline unsigned row_chunk_shift_for(std::size_t need, std::size_t want) noexcept {
  unsigned shift = kRowChunkMinShift;
  while (shift < kRowChunkMaxShift && (std::size_t{1} << shift) < want) ++shift;
  const std::size_t bytes = std::size_t{1} << shift;
  if (shift > kRowChunkMinShift && want < bytes && bytes - want > bytes / 8 && bytes / 2 >= need) --shift;
  return shift;
}

// A chunk of 2^shift bytes aligned to its size, its head set to one share (the carver's).
// Throws std::bad_alloc.
RowChunkHead* allocate_row_chunk(unsigned shift);
// Frees a chunk whose last share is gone.
void free_row_chunk(RowChunkHead* head) noexcept;
// How many chunks are allocated and not yet freed, in the whole process (for tests of their ends).
std::size_t live_row_chunks() noexcept;

// The head of the 2^shift-byte chunk that `share` lies in.
inline RowChunkHead* row_chunk_of(const void* share, unsigned shift) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(share) & ~((std::uintptr_t{1} << shift) - 1);
  return reinterpret_cast<RowChunkHead*>(at);
}

inline void release_row_chunk_share(RowChunkHead* head) noexcept {
  if (head->shares.fetch_sub(1, std::memory_order_acq_rel) == 1) free_row_chunk(head);
}

}  // namespace qvx_classes::detail
