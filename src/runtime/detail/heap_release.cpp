#include "runtime/detail/heap_release.hpp"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qvx::runtime::detail {

void release_free_heap_pages() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace qvx::runtime::detail
