#pragma once
// `__reduce_ex__` of the graph classes whose state is written by pickle_frame.hpp.

#include <Python.h>

#include "python/py/ref.hpp"

namespace qvx::python::pickle_frame {

// Writes the state of `self` for the pickler, entries without attributes sharing `shared_empty`.
using PicklingState = py::Ref (*)(PyObject* self, PyObject* shared_empty);

// For protocol 2 and above on an instance of `cls` itself: what object's own reduce gives,
// (copyreg.__newobj__, (cls,), state, None, None), the state written by `state` with one shared
// empty dict, so the pickle holds the same entries as `__getstate__` gives and loads as it does.
// Subclasses (which may define their own state or reduce) and older protocols get object's reduce.
PyObject* reduce_ex(PyObject* self, PyObject* protocol, PyTypeObject* cls, PicklingState state) noexcept;

}  // namespace qvx::python::pickle_frame
