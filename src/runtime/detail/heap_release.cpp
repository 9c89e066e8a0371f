/*
 * Trims the C heap under glibc and counts the calls, also where there is nothing to trim.
 */
#include "runtime/detail/heap_release.hpp"

#include <atomic>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qvx::runtime::detail {

namespace {
std::atomic<std::uint64_t> g_releases{0};
}  // namespace

void release_free_heap_pages() noexcept {
  // Relaxed order suffices: the count publishes no other memory.
  g_releases.fetch_add(1, std::memory_order_relaxed);
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

std::uint64_t free_heap_release_count() noexcept { return g_releases.load(std::memory_order_relaxed); }

}  // namespace qvx::runtime::detail
