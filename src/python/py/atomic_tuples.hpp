#pragma once
// Tuples made in bulk (edges, degree pairs, attribute values) whose items cannot take part in a
// reference cycle are left untracked by the cyclic collector from the start, by the interpreter's
// own rule for tuples (it drops such a tuple from tracking the first time a collection meets it).
// A result of 10^6 such tuples then costs no collector walks at all.

#include <Python.h>

namespace qvx::py {

// Whether `o` can never hold a reference back: not a collector type, or a tuple that is not tracked.
inline bool atomic_item(PyObject* o) noexcept {
  return !PyObject_IS_GC(o) || (PyTuple_CheckExact(o) && !PyObject_GC_IsTracked(o));
}

// `t`: a new tuple with all its items set.
inline void untrack_if_atomic(PyObject* t) noexcept {
  const Py_ssize_t n = PyTuple_GET_SIZE(t);
  for (Py_ssize_t i = 0; i < n; ++i)
    if (!atomic_item(PyTuple_GET_ITEM(t, i))) return;
  if (PyObject_GC_IsTracked(t)) PyObject_GC_UnTrack(t);
}

}  // namespace qvx::py
