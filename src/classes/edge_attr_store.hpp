#pragma once
// The edge store of the simple stores: an insertion-ordered map from a slot pair to the edge's
// attributes ((lo, hi) for the Graph store, (source, target) for the DiGraph store), and the lookup
// of an edge by the dense positions of its endpoints.

#include <cstdint>
#include <utility>

#include "classes/detail/flat_ordered_map.hpp"
#include "classes/detail/ordered_map.hpp"
#include "classes/node_table.hpp"
#include "runtime/attr_map.hpp"

namespace qvx_classes {

using SlotPair = std::pair<std::uint64_t, std::uint64_t>;
using EdgeAttrStore = detail::FlatOrderedMap<SlotPair, qvx::runtime::AttrMap, detail::SlotPairHash>;

// The attributes of the edge between the nodes at dense positions a and b, or null. Undirected: the
// same map for (a, b) and (b, a); directed: a is the source. Complexity: O(1) expected without
// holes, O(log n) with (the rank tree is built on first use).
const qvx::runtime::AttrMap* edge_attrs_at_positions(const NodeTable& nodes, const EdgeAttrStore& store,
                                                     std::uint64_t a, std::uint64_t b, bool directed);

}  // namespace qvx_classes
