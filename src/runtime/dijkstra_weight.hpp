#pragma once
// The weight rule of the weighted searches (Dijkstra and the searches built on its kernels), and
// of the minimum-weight projections that choose the parallel edge those searches will read.
//
// A value is read as a number when it means one: a missing attribute 1, a truth value 1 or 0, a
// non-negative int, a finite non-negative float, a text that parses as such a number. A weight of
// +inf (float or text) is an edge that cannot be taken: the searches skip it. Everything else (a
// negative number, -inf, NaN, an unparsable text, a nested map) is unusable: the search that reads
// it refuses to answer rather than substitute a stand-in weight and report a wrong length.

#include <cstdint>
#include <string_view>

#include "runtime/attr_map.hpp"

namespace qvx::runtime {

enum class WeightUse : std::uint8_t {
  Usable,
  Blocked,   // +inf: the edge is not there for the search
  Unusable,  // the search must refuse the edge
};

// A weight as a search reads it; `Exact` holds the integer an integral weight is.
template <class Exact>
struct SearchWeight {
  double value = 1.0;  // the weight; meaningful when usable
  WeightUse use = WeightUse::Usable;
  bool integral = true;  // missing, a truth value or an int: the length stays an int
  Exact exact = 1;       // the integer the weight is, when integral

  bool usable() const noexcept { return use == WeightUse::Usable; }
};

using DijkstraWeight = SearchWeight<std::uint64_t>;

// The rule for one stored value.
DijkstraWeight dijkstra_value_weight(const CgseValue& value) noexcept;
// The rule for the attribute `key` of an edge; a null map or a missing key reads as 1.
// Complexity: one attribute lookup, plus the text parse for texts.
DijkstraWeight dijkstra_edge_weight(const AttrMap* attrs, std::string_view key) noexcept;
// Whether the edge's weight keeps a path length an integer.
inline bool edge_weight_integral(const AttrMap* attrs, std::string_view key) noexcept {
  return dijkstra_edge_weight(attrs, key).integral;
}

// The order in which parallel edges compete for the one edge a minimum-weight projection keeps:
// an unusable edge ranks first (it must reach the search, which refuses it), then usable weights
// by value, and +inf last. Only a strictly smaller rank replaces the edge kept so far.
double min_weight_rank(const DijkstraWeight& w) noexcept;

}  // namespace qvx::runtime
