// The flag rule of multigraph display keys.

#include "python/classes/common/multi_keys.hpp"

namespace qvx::python {

// Reduces a display key to a signed 64-bit integer and compares it with the internal key; on
// false, note_edge_key_display sets has_remapped_int_key.
bool display_key_agrees(PyObject* x, std::uint64_t k) noexcept {
  py::Ref i = py::Ref::steal(PyNumber_Index(x));
  if (!i) {
    PyErr_Clear();
    return false;
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(i.get(), &overflow);
  if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return false;
  }
  // The sign test is needed because -1 cast to unsigned would equal key 2^64-1.
  return v >= 0 && static_cast<std::uint64_t>(v) == k;
}

}  // namespace qvx::python
