/*
 * Turns an edge attribute into a double plus the kind of column it needs, without raising for a
 * bad value. The resolver reads a live mapping first and falls back to the stored map when there
 * is none; a key missing from either one ends in the default's rule. Live values are judged by
 * their Python type, stored ones by their tag, and both report a refusal through the same
 * default-constructed result. Only a lookup error other than a missing key leaves as an exception.
 */
#include "python/algorithms/live_weights.hpp"

#include <cmath>

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

using qvx::runtime::CgseValue;

namespace {

ResolvedWeight refused() noexcept { return {}; }

ResolvedWeight integral(double w, std::optional<std::int64_t> exact) noexcept {
  return {w, WeightKind::Integral, exact};
}

// A present live value by its type; conversion errors are cleared into a refusal.
ResolvedWeight live_value(PyObject* v) {
  if (PyBool_Check(v)) return integral(v == Py_True ? 1.0 : 0.0, v == Py_True ? 1 : 0);
  if (PyFloat_Check(v)) {
    const double w = PyFloat_AS_DOUBLE(v);
    if (!std::isfinite(w)) return refused();
    return {w, WeightKind::Real, std::nullopt};
  }
  if (PyLong_Check(v)) {
    // An int beyond the range of double raises OverflowError here and is refused. Since -1.0 is
    // also a legitimate result, only the pending exception tells the two apart.
    const double w = PyLong_AsDouble(v);
    if (w == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return refused();
    }
    int overflow = 0;
    const long long i = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (i == -1 && PyErr_Occurred()) PyErr_Clear();
    // An int too wide for int64 stays Integral but carries no exact value: 2**70 gives w of about
    // 1.18e21 and an empty exact.
    return integral(w, overflow == 0 ? std::optional<std::int64_t>(i) : std::nullopt);
  }
  const double w = PyFloat_AsDouble(v);
  if (w == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return refused();
  }
  if (!std::isfinite(w)) return refused();
  // Objects that are neither float nor int count as Integral only if they support __index__; one
  // offering just __float__ fails here and becomes Real.
  py::Ref index = py::Ref::steal(PyNumber_Index(v));
  if (!index) {
    PyErr_Clear();
    return {w, WeightKind::Real, std::nullopt};
  }
  int overflow = 0;
  const long long i = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if ((i == -1 && PyErr_Occurred()) || overflow != 0) {
    PyErr_Clear();
    return {w, WeightKind::Real, std::nullopt};
  }
  return integral(w, static_cast<double>(i) == w ? std::optional<std::int64_t>(i) : std::nullopt);
}

}  // namespace

ResolvedWeight default_weight_of(double dflt) noexcept {
  // 2.0 leaves 0 and 2.5 leaves 0.5; an infinity minus itself is NaN, which compares unequal to 0,
  // so non-finite defaults fall through to Real.
  if (dflt - std::trunc(dflt) == 0.0) {
    std::optional<std::int64_t> exact;
    // The upper bound is exclusive because 2^63 is a valid double but not an int64, and casting it
    // would be undefined behaviour.
    if (dflt >= -9223372036854775808.0 && dflt < 9223372036854775808.0) exact = static_cast<std::int64_t>(dflt);
    return integral(dflt, exact);
  }
  return {dflt, WeightKind::Real, std::nullopt};
}

ResolvedWeight stored_weight_of(const qvx::runtime::AttrMap* attrs, std::string_view name, double dflt) noexcept {
  const CgseValue* v = attrs != nullptr ? attrs->get(name) : nullptr;
  if (v == nullptr) return default_weight_of(dflt);
  if (v->is_bool()) return integral(v->as_bool() ? 1.0 : 0.0, v->as_bool() ? 1 : 0);
  if (v->is_int()) return integral(static_cast<double>(v->as_int()), v->as_int());
  if (v->is_float() && std::isfinite(v->as_float())) return {v->as_float(), WeightKind::Real, std::nullopt};
  return refused();
}

ResolvedWeight resolve_live_weight(PyObject* live, PyObject* name_obj, const qvx::runtime::AttrMap* attrs,
                                   std::string_view name, double dflt) {
  if (live == nullptr) return stored_weight_of(attrs, name, dflt);
  py::Ref value;
  if (PyDict_Check(live)) {
    // The dict's own storage: a subclass's __missing__ is not consulted.
    value = py::Ref::borrow(PyDict_GetItemWithError(live, name_obj));
    // A null result without an exception just means the key is absent; with one, hashing or
    // comparing keys failed.
    if (!value && PyErr_Occurred()) py::throw_already_set();
  } else {
    value = py::Ref::steal(PyObject_GetItem(live, name_obj));
    if (!value) {
      // For a mapping that is not a dict, KeyError is the sign of absence, so it is cleared and
      // the default applies.
      if (!PyErr_ExceptionMatches(PyExc_KeyError)) py::throw_already_set();
      PyErr_Clear();
    }
  }
  if (!value) return default_weight_of(dflt);
  return live_value(value.get());
}

}  // namespace qvx::python
