#pragma once
// Edge attribute maps holding one weight under the key "w", for the weighted kernel tests.

#include <cstdint>
#include <limits>
#include <utility>

#include "runtime/attr_map.hpp"

namespace weight_attrs_test {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline qvx::runtime::AttrMap w(qvx::runtime::CgseValue v) {
  qvx::runtime::AttrMap m;
  m.insert("w", std::move(v));
  return m;
}
inline qvx::runtime::AttrMap wi(std::int64_t x) { return w(qvx::runtime::CgseValue::from_int(x)); }
inline qvx::runtime::AttrMap wf(double x) { return w(qvx::runtime::CgseValue::from_float(x)); }

}  // namespace weight_attrs_test
