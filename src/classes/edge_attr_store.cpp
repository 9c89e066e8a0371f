/*
 * Turns two dense node positions into the slot pair that keys their edge, and raises the error for
 * slots too large to store.
 */
#include "classes/edge_attr_store.hpp"

#include <algorithm>
#include <string>

#include "runtime/error.hpp"

namespace qvx_classes {

void EdgeAttrStore::refuse_slot() {
  qvx::throw_error(qvx::ErrorKind::Memory, "an edge store holds node slots up to " + std::to_string(kMaxStoredSlot));
}

const qvx::runtime::AttrMap* edge_attrs_at_positions(const NodeTable& nodes, const EdgeAttrStore& store,
                                                     std::uint64_t a, std::uint64_t b, bool directed) {
  if (a >= nodes.live_count() || b >= nodes.live_count()) return nullptr;
  auto sa = nodes.slot_at(a);
  auto sb = nodes.slot_at(b);
  if (!sa || !sb) return nullptr;
  // Undirected keys put the smaller slot first, so slots 7 and 3 look up (3, 7); unsorted, one
  // argument order would miss.
  SlotPair key = directed ? SlotPair{*sa, *sb} : SlotPair{std::min(*sa, *sb), std::max(*sa, *sb)};
  return store.get(key);
}

}  // namespace qvx_classes
