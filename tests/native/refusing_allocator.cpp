// Replacing the allocator replaces it for the whole test program: every plain form (single and
// array, throwing and nothrow) is replaced together, so that whatever a form allocates the matching
// release frees (a sanitizer's own forms left in place would see malloc's blocks freed as its own).
// The aligned forms stay the library's, paired with their own releases.

#include "refusing_allocator.hpp"

#include <cstdlib>
#include <new>

namespace qvx_test {
thread_local std::int64_t allocations_left = -1;
}  // namespace qvx_test

namespace {

// Whether the budget lets this allocation through (and spends one of it).
bool allowed() noexcept {
  std::int64_t& left = qvx_test::allocations_left;
  if (left < 0) return true;
  if (left == 0) return false;
  --left;
  return true;
}

}  // namespace

void* operator new(std::size_t n) {
  if (!allowed()) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return allowed() ? std::malloc(n == 0 ? 1 : n) : nullptr;
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
