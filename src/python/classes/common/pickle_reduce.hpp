#pragma once
// `__reduce_ex__` of the graph classes, one for all four, around the state their pickling writes.

#include <Python.h>

#include "python/py/ref.hpp"

namespace qvx::python::pickle_frame {

// Writes the state of `self` for the pickler, entries without attributes sharing `shared_empty`.
using PicklingState = py::Ref (*)(PyObject* self, PyObject* shared_empty);

// For an instance of `cls` itself: protocol 2 and above get what object's own reduce gives,
// (copyreg.__newobj__, (cls,), state, None, None); protocols 0 and 1, which have no __newobj__,
// get (copyreg._reconstructor, (cls, cls, None), state), which makes the empty graph through
// cls.__new__ as well. The state is written by `state` with one shared empty dict, so the pickle
// holds the same entries as `__getstate__` gives and loads as it does. A subclass gets object's
// reduce for protocol 2 and above and where it defines its own __reduce__; otherwise, for protocols
// 0 and 1, the reconstructor around its own __getstate__.
PyObject* reduce_ex(PyObject* self, PyObject* protocol, PyTypeObject* cls, PicklingState state) noexcept;

}  // namespace qvx::python::pickle_frame
