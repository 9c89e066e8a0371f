/*
 * Compares a live dict with a stored map entry by entry, without building a converted copy. The
 * dict's order is walked in step with the map's, so the same entries in another order do not
 * match. Keys go through the text helper and values through a comparison that first requires the
 * exact Python type and the matching stored kind. Whatever cannot be compared exactly counts as a
 * mismatch.
 */
#include "python/convert/attr_match.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/attr_value.hpp"

namespace qvx::python {

bool exact_text(PyObject* o, std::string_view& out) noexcept {
  if (!PyUnicode_CheckExact(o)) return false;
  Py_ssize_t n = 0;
  const char* u = PyUnicode_AsUTF8AndSize(o, &n);
  // A str holding a lone surrogate has no UTF-8 form and ends up here.
  if (u == nullptr) {
    PyErr_Clear();
    return false;
  }
  // The view points into the str's own cached UTF-8 buffer, so it is valid only while `o` lives.
  out = std::string_view(u, static_cast<std::size_t>(n));
  return true;
}

namespace {

using qvx::runtime::CgseKind;
using qvx::runtime::CgseValue;

bool same_value(PyObject* v, const CgseValue& stored) noexcept {
  PyTypeObject* t = Py_TYPE(v);
  if (t == &PyFloat_Type) {
    if (stored.kind() != CgseKind::Float) return false;
    const double a = PyFloat_AS_DOUBLE(v), b = stored.as_float();
    // Comparing bits keeps 0.0 and -0.0 apart, which == would treat as equal.
    return !std::isnan(a) && std::memcmp(&a, &b, sizeof a) == 0;
  }
  if (t == &PyLong_Type) {
    if (stored.kind() != CgseKind::Int) return false;
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow != 0) return false;
    if (x == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    return x == stored.as_int();
  }
  if (t == &PyBool_Type) return stored.kind() == CgseKind::Bool && stored.as_bool() == (v == Py_True);
  std::string_view text;
  if (t == &PyUnicode_Type) return stored.kind() == CgseKind::String && exact_text(v, text) && text == stored.as_string();
  return false;
}

}  // namespace

bool attr_dict_matches_map(PyObject* d, const qvx::runtime::AttrMap& m) noexcept {
  // Equal sizes are what keep `entry` from running past the map's end in the loop.
  if (!PyDict_Check(d) || PyDict_GET_SIZE(d) != static_cast<Py_ssize_t>(m.size())) return false;
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  const auto* entry = m.begin();
  while (PyDict_Next(d, &pos, &k, &v)) {
    std::string_view key;
    if (!exact_text(k, key) || key != entry->key() || !same_value(v, entry->value())) return false;
    ++entry;
  }
  return true;
}

}  // namespace qvx::python
