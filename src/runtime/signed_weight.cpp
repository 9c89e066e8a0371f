/*
 * Turns an attribute value into a signed weight by asking the Dijkstra rule first and
 * reconsidering only what that rule refuses. A separate ranking maps each weight to one double, so
 * parallel edges can be compared with a plain less-than.
 */
#include "runtime/signed_weight.hpp"

#include <cmath>
#include <limits>

#include "runtime/attr_weight.hpp"

namespace qvx::runtime {

SignedWeight signed_value_weight(const CgseValue& value) noexcept {
  const DijkstraWeight d = dijkstra_value_weight(value);
  if (d.use != WeightUse::Unusable) return SignedWeight{d.value, d.use, d.integral};
  // What the Dijkstra rule refuses for its sign alone is a weight here.
  const std::optional<double> w = weight_of_value(value);
  // A NaN fails this comparison and falls through to unusable. Only the Int kind keeps integral
  // set for a negative weight.
  if (w && *w < 0.0) return SignedWeight{*w, WeightUse::Usable, value.kind() == CgseKind::Int};
  return SignedWeight{1.0, WeightUse::Unusable, false};
}

SignedWeight signed_edge_weight(const AttrMap* attrs, std::string_view key) noexcept {
  if (attrs == nullptr) return SignedWeight{};
  const CgseValue* v = attrs->get(key);
  return v == nullptr ? SignedWeight{} : signed_value_weight(*v);
}

double signed_weight_rank(const SignedWeight& w) noexcept {
  switch (w.use) {
    case WeightUse::Unusable:
      return -std::numeric_limits<double>::infinity();
    case WeightUse::Blocked:
      return std::numeric_limits<double>::infinity();
    case WeightUse::Usable:
      break;
  }
  // Only usable weights get here; for the other two uses the stored value is ignored.
  return w.value;
}

}  // namespace qvx::runtime
