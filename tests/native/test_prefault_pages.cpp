// Faulting a fresh block in at once: the writes after it take no page faults, what the block holds
// is untouched, and the ranges it must leave alone (no block, a small one, a block not starting
// on a page) are left alone or served within the block's own pages.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/detail/prefault.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#endif

namespace {

#if defined(__linux__)
long minor_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// A fresh private mapping of `bytes`, none of its pages faulted in yet.
char* fresh_block(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

// Whether this kernel populates ranges at all (older ones refuse the advice).
bool kernel_populates() {
  char* p = fresh_block(4096);
  if (p == nullptr) return false;
  const bool ok = madvise(p, 4096, 23 /* MADV_POPULATE_WRITE */) == 0;
  munmap(p, 4096);
  return ok;
}
#endif

TEST(PrefaultPages, WritesAfterAPopulatedBlockTakeNoFaults) {
#if defined(__linux__)
  if (!kernel_populates()) GTEST_SKIP() << "the kernel populates no ranges";
  constexpr std::size_t kBytes = std::size_t{1} << 20;
  for (const bool populate : {false, true}) {
    char* p = fresh_block(kBytes);
    ASSERT_NE(p, nullptr);
    if (populate) qvx::runtime::detail::populate_pages(p, kBytes);
    const long before = minor_faults();
    std::memset(p, 7, kBytes);
    const long faults = minor_faults() - before;
    // Unpopulated, every one of the 256 pages faults on its first write (a few may come as a
    // larger folio); populated, none does.
    if (populate)
      EXPECT_LE(faults, 2);
    else
      EXPECT_GE(faults, 16);
    munmap(p, kBytes);
  }
#else
  GTEST_SKIP() << "Linux only";
#endif
}

TEST(PrefaultPages, ContentsStayAndOddRangesAreServedWithinTheirPages) {
  // A vector's block holds what it held: population writes nothing.
  std::vector<std::uint32_t> v(100000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint32_t>(i * 2654435761u);
  const std::vector<std::uint32_t> copy = v;
  qvx::runtime::detail::populate_pages_of(v, v.size());
  qvx::runtime::detail::populate_pages_of(v, v.size() * 4);  // past the capacity: clipped to it
  EXPECT_EQ(v, copy);
  // No block, a small block, and a range starting inside a page and ending inside another.
  qvx::runtime::detail::populate_pages(nullptr, std::size_t{1} << 20);
  char small[64] = {1};
  qvx::runtime::detail::populate_pages(small, sizeof small);
  EXPECT_EQ(small[0], 1);
  std::vector<char> odd(std::size_t{300} << 10, 'x');
  qvx::runtime::detail::populate_pages(odd.data() + 5, odd.size() - 9);
  EXPECT_EQ(std::count(odd.begin(), odd.end(), 'x'), static_cast<std::ptrdiff_t>(odd.size()));
}

}  // namespace
