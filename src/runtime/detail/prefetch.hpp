#pragma once
// A read prefetch hint for the batch loops. A read hint even for lines about to be written: the
// write hint compiles to nothing for targets without the prefetchw extension. The empty volatile
// statement keeps the hint an effect: a wrapper holding only __builtin_prefetch is judged pure by
// GCC, and calls of a pure function returning nothing are deleted.

namespace qvx::runtime::detail {

inline void prefetch_line(const void* p) noexcept {
  __builtin_prefetch(p, 0, 3);
  asm volatile("" : : "r"(p));
}

}  // namespace qvx::runtime::detail
