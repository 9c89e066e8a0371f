#pragma once
// Room for `extra` more elements that keeps growth geometric: a batch store call reserving exactly
// size + extra would copy the whole vector on every call, so many small batches would cost
// quadratic time.

#include <algorithm>
#include <cstddef>

namespace qvx_classes::detail {

template <class Vec>
void reserve_more(Vec& v, std::size_t extra) {
  const std::size_t need = v.size() + extra;
  if (need > v.capacity()) v.reserve(std::max(need, v.capacity() * 2));
}

}  // namespace qvx_classes::detail
