#pragma once
// Room for `extra` more elements that keeps growth geometric: a batch store call reserving exactly
// size + extra would copy the whole vector on every call, so many small batches would cost
// quadratic time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx_classes::detail {

template <class Vec>
void reserve_more(Vec& v, std::size_t extra) {
  const std::size_t need = v.size() + extra;
  if (need > v.capacity()) v.reserve(std::max(need, v.capacity() * 2));
}

// Grows every row of `rows` that a batch of `count` items adds to once, to its final length, instead
// of doubling on the way: `each(i, add)` calls add(row) for every row item i adds an entry to. A
// batch small next to the rows grows them as it goes.
template <class RowVec, class Each>
void reserve_row_growth(std::vector<RowVec>& rows, std::size_t count, Each&& each) {
  if (count < rows.size() / 4) return;
  std::vector<std::uint32_t> extra(rows.size(), 0);
  auto add = [&](std::uint64_t r) {
    if (r < extra.size() && extra[r] != UINT32_MAX) ++extra[r];  // others are validated or refused by the caller
  };
  for (std::size_t i = 0; i < count; ++i) each(i, add);
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (extra[r] > 0) reserve_more(rows[r], extra[r]);
}

}  // namespace qvx_classes::detail
