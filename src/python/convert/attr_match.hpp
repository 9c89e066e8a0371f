#pragma once
// Whether a live attribute dict already says what its stored map says, so that a sync can leave
// the map as it is instead of converting the dict again. Only dicts whose conversion is exact are
// recognised (exact str keys; exact bool, str, 64-bit int and non-NaN float values, compared bit
// for bit); any other dict answers false and goes through the full conversion, its errors included.

#include <Python.h>

#include <cstddef>
#include <string_view>

#include "runtime/attr_map.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx::python {

// The text of an exact str, when it has one without encoding work that could fail; false (and no
// error left set) for anything else.
bool exact_text(PyObject* o, std::string_view& out) noexcept;

// True only when converting `d` would give `m`'s entries in `m`'s order. Runs no Python code and
// leaves no error set. Complexity: O(len(d)).
bool attr_dict_matches_map(PyObject* d, const qvx::runtime::AttrMap& m) noexcept;

// Hints for a long pass over dicts that lie in another order than the pass meets them (matching or
// copying them): some steps ahead, start loading the dict object, then (the object in cache by
// then) the table of its entries, then its first value. `at(i)` is the dict of step i or null.
inline void prefetch_attr_dict_table(PyObject* d) noexcept {
  const char* keys = reinterpret_cast<const char*>(reinterpret_cast<PyDictObject*>(d)->ma_keys);
  qvx::runtime::detail::prefetch_line(keys);
  qvx::runtime::detail::prefetch_line(keys + 64);
}
inline void prefetch_attr_dict_value(PyObject* d) noexcept {
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  if (PyDict_Next(d, &pos, &k, &v)) __builtin_prefetch(v);
}
template <class At>
void prefetch_dict_pass(At&& at, std::size_t i, std::size_t n) noexcept {
  constexpr std::size_t kObject = 24, kTable = 12, kValue = 4;
  if (i + kObject < n)
    if (PyObject* d = at(i + kObject)) __builtin_prefetch(d);
  if (i + kTable < n)
    if (PyObject* d = at(i + kTable)) prefetch_attr_dict_table(d);
  if (i + kValue < n)
    if (PyObject* d = at(i + kValue)) prefetch_attr_dict_value(d);
}

// The lighter hints for a pass that copies each dict: the dict object some steps ahead, then its
// entry table. The values need not be loaded ahead: a copy only adds a reference to each, and
// reading a dict ahead to find its first value stalls on the dict itself whenever its object has
// not arrived yet.
template <class At>
void prefetch_dict_copy_pass(At&& at, std::size_t i, std::size_t n) noexcept {
  constexpr std::size_t kObject = 16, kTable = 6;
  if (i + kObject < n)
    if (PyObject* d = at(i + kObject)) __builtin_prefetch(d);
  if (i + kTable < n)
    if (PyObject* d = at(i + kTable)) prefetch_attr_dict_table(d);
}

}  // namespace qvx::python
