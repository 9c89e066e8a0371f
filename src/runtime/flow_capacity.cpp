/*
 * Turns an attribute into a capacity reading: read_capacity settles the missing cases itself and
 * passes a present value to capacity_of_value.
 */
#include "runtime/flow_capacity.hpp"

#include <cmath>

#include "runtime/attr_weight.hpp"

namespace qvx::runtime {

CapacityReading capacity_of_value(const CgseValue& value) noexcept {
  const auto x = number_of_value(value);
  // -0.0 < 0.0 is false, so negative zero stays usable.
  if (!x || !std::isfinite(*x) || *x < 0.0) return {false, 0.0};
  return {true, *x};
}

CapacityReading read_capacity(const AttrMap* attrs, std::string_view name) {
  if (attrs == nullptr) return {true, 1.0};
  const CgseValue* v = attrs->get(name);
  if (v == nullptr) return {true, 1.0};
  return capacity_of_value(*v);
}

}  // namespace qvx::runtime
