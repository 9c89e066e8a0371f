#pragma once
// Scratch arrays of the conversions that are written out of order (an item per edge, placed by its
// store position): their blocks are advised huge pages before the first write, so that the writes
// neither fault nor miss the page table once per 4 KiB.

#include <cstddef>
#include <vector>

#include "classes/detail/huge_pages.hpp"

namespace qvx::python {

// n copies of `x`.
template <class T>
std::vector<T> advised_vector(std::size_t n, const T& x = T()) {
  std::vector<T> v;
  v.reserve(n);
  qvx_classes::detail::advise_huge_pages_of(v);
  v.resize(n, x);
  return v;
}

// An empty vector with room for n, its block advised (filled by appends).
template <class T>
std::vector<T> advised_room(std::size_t n) {
  std::vector<T> v;
  v.reserve(n);
  qvx_classes::detail::advise_huge_pages_of(v);
  return v;
}

}  // namespace qvx::python
