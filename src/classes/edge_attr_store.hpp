#pragma once
// The edge store of the simple stores: an insertion-ordered map from a slot pair to the edge's
// attributes ((lo, hi) for the Graph store, (source, target) for the DiGraph store), and the lookup
// of an edge by the dense positions of its endpoints.

#include <cstdint>
#include <optional>
#include <utility>

#include "classes/detail/flat_ordered_map.hpp"
#include "classes/detail/ordered_map.hpp"
#include "classes/node_table.hpp"
#include "classes/store_listener.hpp"
#include "runtime/attr_map.hpp"

namespace qvx_classes {

using SlotPair = std::pair<std::uint64_t, std::uint64_t>;
using EdgeAttrStore = detail::FlatOrderedMap<SlotPair, qvx::runtime::AttrMap, detail::SlotPairHash>;

// The attributes of the edge between the nodes at dense positions a and b, or null. Undirected: the
// same map for (a, b) and (b, a); directed: a is the source. Complexity: O(1) expected without
// holes, O(log n) with (the rank tree is built on first use).
const qvx::runtime::AttrMap* edge_attrs_at_positions(const NodeTable& nodes, const EdgeAttrStore& store,
                                                     std::uint64_t a, std::uint64_t b, bool directed);

// Removes edge `key` by swap-with-last and reports it to the listener (StoreListener::edge_removed);
// the position it held, or none when the store has no such edge. Complexity: O(1) expected.
inline std::optional<std::size_t> swap_remove_edge(EdgeAttrStore& store, const SlotPair& key,
                                                   const ListenerCell& listener) {
  const std::size_t last = store.size() - 1;
  const auto pos = store.swap_erase(key);
  if (pos) listener.edge_removed(*pos, last);
  return pos;
}

}  // namespace qvx_classes
