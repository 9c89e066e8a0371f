#pragma once
// The weight rule of the negative-weight searches (Bellman-Ford and the searches built on its
// queue): the weighted searches' rule (`dijkstra_edge_weight`) with finite negative numbers taken
// as they are. +inf still means the edge cannot be taken; -inf, NaN, an unparsable text and a
// nested map stay unusable (a -inf edge would make every later comparison of the search useless).

#include <cstdint>
#include <string_view>

#include "runtime/attr_map.hpp"
#include "runtime/dijkstra_weight.hpp"

namespace qvx::runtime {

// Negative integers included.
using BellmanFordWeight = SearchWeight<std::int64_t>;

// A weight of the weighted searches' rule, as this rule reads it.
inline BellmanFordWeight signed_weight(const DijkstraWeight& w) noexcept {
  return {w.value, w.use, w.integral, static_cast<std::int64_t>(w.exact)};
}

// The rule for one stored value.
BellmanFordWeight bellman_ford_value_weight(const CgseValue& value) noexcept;
// The rule for the attribute `key` of an edge; a null map or a missing key reads as 1.
// Complexity: one attribute lookup, plus the text parse for texts.
BellmanFordWeight bellman_ford_edge_weight(const AttrMap* attrs, std::string_view key) noexcept;

}  // namespace qvx::runtime
