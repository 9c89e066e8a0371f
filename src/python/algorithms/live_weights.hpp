#pragma once
// A multigraph export's weight of one edge without a sync: from the edge's live dict when the caller
// found one, from its stored map otherwise, with the kind of column the value needs. Values that are
// not finite numbers are refused (the export then answers None); only the dict's own lookup error
// propagates.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/attr_map.hpp"

namespace qvx::python {

enum class WeightKind : std::uint8_t { Integral, Real, Refused };

struct ResolvedWeight {
  double w = 0.0;
  WeightKind kind = WeightKind::Refused;
  std::optional<std::int64_t> exact;  // the integer itself, for an Integral value that fits int64
};

// An absent attribute: the default, Integral when it has no fractional part (NaN and infinities Real).
ResolvedWeight default_weight_of(double dflt) noexcept;
inline bool resolved_needs_float(const ResolvedWeight& r) noexcept { return r.kind != WeightKind::Integral; }
// The stored rule: Bool and Int Integral, a finite Float Real, anything else refused.
ResolvedWeight stored_weight_of(const qvx::runtime::AttrMap* attrs, std::string_view name, double dflt) noexcept;
// `live` is the edge's live dict or null (then the stored rule); `name_obj` is `name` as a str.
ResolvedWeight resolve_live_weight(PyObject* live, PyObject* name_obj, const qvx::runtime::AttrMap* attrs,
                                   std::string_view name, double dflt);

}  // namespace qvx::python
