#include "classes/detail/row_chunks.hpp"

#include <new>

#include "classes/detail/huge_pages.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qvx_classes::detail {

namespace {

// Large chunks come straight from the system, trimmed to their alignment, so that a 4 MiB chunk
// costs 4 MiB of address space rather than the allocator's twice that.
constexpr unsigned kMappedFromShift = 20;

std::atomic<std::size_t> g_live_chunks{0};

}  // namespace

RowChunkHead* allocate_row_chunk(unsigned shift) {
  const std::size_t bytes = std::size_t{1} << shift;
  void* at = nullptr;
#if defined(__linux__)
  if (shift >= kMappedFromShift) {
    void* raw = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (begin + bytes - 1) & ~(bytes - 1);
    if (aligned > begin) munmap(raw, aligned - begin);
    const std::uintptr_t end = begin + 2 * bytes;
    if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
    at = reinterpret_cast<void*>(aligned);
    advise_huge_pages(at, bytes);
  }
#endif
  if (at == nullptr) at = ::operator new(bytes, std::align_val_t{bytes});
  auto* head = new (at) RowChunkHead{};
  head->shares.store(1, std::memory_order_relaxed);
  head->bytes = bytes;
  g_live_chunks.fetch_add(1, std::memory_order_relaxed);
  return head;
}

void free_row_chunk(RowChunkHead* head) noexcept {
  const std::size_t bytes = head->bytes;
  head->~RowChunkHead();
  g_live_chunks.fetch_sub(1, std::memory_order_relaxed);
#if defined(__linux__)
  if (bytes >= (std::size_t{1} << kMappedFromShift)) {
    munmap(static_cast<void*>(head), bytes);
    return;
  }
#endif
  ::operator delete(static_cast<void*>(head), std::align_val_t{bytes});
}

std::size_t live_row_chunks() noexcept { return g_live_chunks.load(std::memory_order_relaxed); }

}  // namespace qvx_classes::detail
