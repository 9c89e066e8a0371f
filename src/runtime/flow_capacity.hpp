#pragma once
// The capacity rule of the flow kernels: a missing attribute (or edge map) is a unit capacity;
// Bool, Int, Float and numeric text give their value when it is finite and not negative (-0.0
// included). Anything else (a map, other text, NaN, an infinity, a negative number) is unusable,
// so that the caller refuses it instead of quietly running another network.

#include <string_view>

#include "runtime/attr_map.hpp"

namespace qvx::runtime {

struct CapacityReading {
  bool usable;
  double value;  // 1.0 for a missing attribute; meaningless when unusable
};

// Complexity: one attribute lookup, plus the text parse for String values.
CapacityReading read_capacity(const AttrMap* attrs, std::string_view name);
// The same for a value already looked up.
CapacityReading capacity_of_value(const CgseValue& value) noexcept;

}  // namespace qvx::runtime
