#pragma once
// The bound the fresh batch fills check before they carve rows for a batch of distinct pairs.

#include <cstddef>

namespace qvx_classes::detail {

// Whether a fresh batch of `count` pairs between `slots` nodes may be free of repeats: more pairs
// than there are (ordered, for a directed store) pairs of nodes must repeat one.
inline bool fresh_pairs_may_be_distinct(std::size_t slots, std::size_t count, bool directed) noexcept {
  const double room = directed ? double(slots) * double(slots) : double(slots) * (double(slots) + 1) / 2;
  return double(count) <= room;
}

}  // namespace qvx_classes::detail
