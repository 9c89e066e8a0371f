/*
 * Faults in the whole pages of a large block with one madvise call on Linux; elsewhere it does
 * nothing.
 */
#include "runtime/detail/prefault.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qvx::runtime::detail {

void populate_pages(void* data, std::size_t bytes) noexcept {
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it (EINVAL)
#endif
  if (data == nullptr || bytes < kPopulateMinBytes) return;
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // madvise needs a page-aligned start; rounding inward also leaves out pages shared with
  // neighbours: 0x20000 bytes at 0x1100 give 0x2000 up to 0x21000.
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace qvx::runtime::detail
