#pragma once
// Row orders given by slot, applied to the rows of the keyed stores (a neighbour slot -> key set map
// per slot), written once for MultiGraph's adjacency and both MultiDiGraph sides.

#include <cstdint>
#include <vector>

#include "classes/detail/compact_ordered_map.hpp"
#include "classes/multigraph_keys.hpp"

namespace qvx_classes {
struct SlotRowOrders;
}  // namespace qvx_classes

namespace qvx_classes::detail {

using KeyedRowMap = CompactOrderedMap<std::uint64_t, KeySet>;

// Each listed owner's row (in the order given; kNoSlot owners are passed over) rebuilt as its listed
// members that it holds, each once and in the listed order, then its other members in their order;
// key sets move with their entries. What a name-by-name reordering gives, by slot: a row whose order
// stays is not rewritten. Returns whether any row moved. Complexity: O(slots + listed + rows listed).
bool apply_slot_orders_to_keyed_rows(std::vector<KeyedRowMap>& rows, const SlotRowOrders& orders);

}  // namespace qvx_classes::detail
