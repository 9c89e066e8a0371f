#pragma once
// The edge weight rule shared by the stores: a missing name, map or attribute reads as the default
// 1.0; Bool, Int, Float and numeric text give their finite value. Values that cannot serve as a
// weight (a map, text that is not a number, NaN or an infinity) are reported as unusable, so that
// callers can refuse them rather than quietly read 1.0.

#include <optional>
#include <string_view>

#include "runtime/attr_map.hpp"

namespace qvx::runtime {

enum class WeightStatus { Default, Value, Unusable };

struct WeightReading {
  WeightStatus status;
  double value;  // 1.0 unless status is Value
};

// Complexity: one attribute lookup, plus the text parse for String values.
WeightReading read_weight(const AttrMap* attrs, std::optional<std::string_view> name);

// The finite number a value stands for, or none.
std::optional<double> weight_of_value(const CgseValue& value) noexcept;
// The number a value stands for as it is: a boolean 1.0 or 0.0, an integer or a float as itself
// (negatives, infinities and NaN kept), a text by the float text parse; none for a text that does
// not parse and for a nested map.
std::optional<double> number_of_value(const CgseValue& value) noexcept;

}  // namespace qvx::runtime
