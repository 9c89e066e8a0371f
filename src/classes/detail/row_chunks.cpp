#include "classes/detail/row_chunks.hpp"

#include <mutex>
#include <new>
#include <vector>
#include <bit>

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

// Chunks whose rows are all gone, kept for the next copy up to a bound: a fresh chunk costs a page
// fault per page and misses on every first write, a kept one was written a moment ago (the blocks
// of rows copied one by one come back from the allocator's lists the same way).
constexpr std::size_t kKeptBytes = std::size_t{32} << 20;

struct KeptChunks {
  std::mutex lock;
  std::vector<void*> by_shift[kRowChunkMaxShift + 1];
  std::size_t bytes = 0;
};

KeptChunks& kept_chunks() {
  static KeptChunks* kept = new KeptChunks();  // never destroyed: rows may go after static destructors run
  return *kept;
}

void* take_kept(unsigned shift) {
  KeptChunks& k = kept_chunks();
  std::lock_guard<std::mutex> hold(k.lock);
  auto& list = k.by_shift[shift];
  if (list.empty()) return nullptr;
  void* at = list.back();
  list.pop_back();
  k.bytes -= std::size_t{1} << shift;
  return at;
}

bool keep(void* at, unsigned shift) noexcept {
  KeptChunks& k = kept_chunks();
  std::lock_guard<std::mutex> hold(k.lock);
  const std::size_t bytes = std::size_t{1} << shift;
  if (k.bytes + bytes > kKeptBytes) return false;
  auto& list = k.by_shift[shift];
  try {
    list.push_back(at);
  } catch (...) {
    return false;
  }
  k.bytes += bytes;
  return true;
}

void release_memory(void* at, std::size_t bytes) noexcept {
#if defined(__linux__)
  if (bytes >= (std::size_t{1} << kMappedFromShift)) {
    munmap(at, bytes);
    return;
  }
#endif
  ::operator delete(at, std::align_val_t{bytes});
}

}  // namespace

RowChunkHead* allocate_row_chunk(unsigned shift) {
  const std::size_t bytes = std::size_t{1} << shift;
  void* at = take_kept(shift);
#if defined(__linux__)
  if (at == nullptr && shift >= kMappedFromShift) {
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
  void* at = static_cast<void*>(head);
  if (!keep(at, static_cast<unsigned>(std::countr_zero(bytes)))) release_memory(at, bytes);
}

std::size_t live_row_chunks() noexcept { return g_live_chunks.load(std::memory_order_relaxed); }

}  // namespace qvx_classes::detail
