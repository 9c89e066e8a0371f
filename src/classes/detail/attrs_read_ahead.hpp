#pragma once
// The attribute maps of some edges of an edge store, read in an order of store positions that is
// not the store's own (a copy's walk order).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "classes/edge_attr_store.hpp"

namespace qvx_classes::detail {

// The map of the edge at store position positions[e], for a pass that takes e = 0, 1, ... in turn:
// the entries lie anywhere in the store, so each is loaded some edges ahead and, once there, its
// map's body half as far ahead. Requires e < positions.size() and every position < store.size().
inline const qvx::runtime::AttrMap* attrs_read_ahead(const EdgeAttrStore& store,
                                                     const std::vector<std::uint32_t>& positions,
                                                     std::size_t e) noexcept {
  constexpr std::size_t kAhead = 16;
  if (e + kAhead < positions.size()) store.prefetch_position(positions[e + kAhead]);
  if (e + kAhead / 2 < positions.size()) store.at_position(positions[e + kAhead / 2]).second.prefetch_body();
  return &store.at_position(positions[e]).second;
}

}  // namespace qvx_classes::detail
