/*
 * Turns a stored attribute value into a signed edge weight: the Dijkstra rule answers first, and a
 * value it finds unusable gets a second look as a negative number.
 */
#include "runtime/bellman_ford_weight.hpp"

#include <cmath>

#include "runtime/attr_weight.hpp"

namespace qvx::runtime {

BellmanFordWeight bellman_ford_value_weight(const CgseValue& value) noexcept {
  const DijkstraWeight d = dijkstra_value_weight(value);
  if (d.use != WeightUse::Unusable)
    return signed_weight(d);
  // What the weighted searches refuse for being below zero is a number this rule takes.
  if (value.kind() == CgseKind::Int) {
    const std::int64_t i = value.as_int();
    // A large integer can round when cast to double, so the exact value travels beside it.
    return BellmanFordWeight{static_cast<double>(i), WeightUse::Usable, true, i};
  }
  // NaN compares false here and ends as unusable.
  if (const auto x = weight_of_value(value); x && *x < 0.0)
    return BellmanFordWeight{*x, WeightUse::Usable, false, 0};
  return BellmanFordWeight{1.0, WeightUse::Unusable, false, 0};
}

BellmanFordWeight bellman_ford_edge_weight(const AttrMap* attrs, std::string_view key) noexcept {
  if (attrs == nullptr) return BellmanFordWeight{};
  const CgseValue* v = attrs->get(key);
  return v == nullptr ? BellmanFordWeight{} : bellman_ford_value_weight(*v);
}

}  // namespace qvx::runtime
