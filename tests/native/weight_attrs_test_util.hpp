#pragma once
// Attribute maps holding one weight under "w", for the weighted search tests.

#include <cstdint>
#include <utility>

#include "runtime/attr_map.hpp"

namespace weight_attrs_test {

inline qvx::runtime::AttrMap w(qvx::runtime::CgseValue v) {
  qvx::runtime::AttrMap m;
  m.insert("w", std::move(v));
  return m;
}
inline qvx::runtime::AttrMap wi(std::int64_t x) { return w(qvx::runtime::CgseValue::from_int(x)); }
inline qvx::runtime::AttrMap wf(double x) { return w(qvx::runtime::CgseValue::from_float(x)); }

}  // namespace weight_attrs_test
