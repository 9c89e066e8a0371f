#pragma once
// A hint for large blocks about to be filled: back their 2 MiB-aligned interior with huge pages,
// so that the first writes fault once per 2 MiB instead of once per 4 KiB (a fresh graph of 10^6
// edges fills ~60 MB, and the faults were a third of its build). Ignored where the system offers
// no such pages; blocks below a few MiB are left alone.

#include <cstddef>

#include "classes/detail/reserve_more.hpp"

namespace qvx_classes::detail {

void advise_huge_pages(const void* data, std::size_t bytes) noexcept;

// The same for a vector's whole capacity.
template <class Vec>
void advise_huge_pages_of(const Vec& v) noexcept {
  advise_huge_pages(v.data(), v.capacity() * sizeof(typename Vec::value_type));
}

// reserve_more, with the hint for a block it moved to (a vector that kept its block was advised
// when it got it).
template <class Vec>
void reserve_more_advised(Vec& v, std::size_t extra) {
  const std::size_t before = v.capacity();
  reserve_more(v, extra);
  if (v.capacity() != before) advise_huge_pages_of(v);
}

}  // namespace qvx_classes::detail
