#pragma once
// The weight rule of the searches that take negative weights (Bellman-Ford, Johnson,
// Floyd-Warshall): the rule of the Dijkstra searches (`dijkstra_edge_weight`), with finite
// negative numbers used as they are. +inf stays an edge that cannot be taken; -inf, NaN, a text
// that is no number and a nested map stay unusable. -inf is refused rather than used: no
// tolerance test can carry it (-inf + 1e-12 is -inf), and a potential of -inf turns every
// reweighted edge it touches into NaN.

#include <string_view>

#include "runtime/attr_map.hpp"
#include "runtime/dijkstra_weight.hpp"

namespace qvx::runtime {

struct SignedWeight {
  double value = 1.0;  // meaningful when usable
  WeightUse use = WeightUse::Usable;
  bool integral = true;  // missing, a truth value or an int

  bool usable() const noexcept { return use == WeightUse::Usable; }
};

SignedWeight signed_value_weight(const CgseValue& value) noexcept;
// A null map or a missing key reads as 1. Complexity: one attribute lookup, plus a text parse.
SignedWeight signed_edge_weight(const AttrMap* attrs, std::string_view key) noexcept;

// The rank of a parallel edge in the minimum-weight projections, one order for both rules: an
// unusable edge first (whichever rule reads the projection must meet and refuse it), then finite
// weights by value, negatives included (so an edge the Dijkstra rule refuses for its sign also
// beats every weight it would take), +inf last. Only a strictly smaller rank replaces the edge kept.
double signed_weight_rank(const SignedWeight& w) noexcept;

}  // namespace qvx::runtime
