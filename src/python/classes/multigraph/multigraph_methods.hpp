#pragma once
// The method bodies of `MultiGraph` that are its own, put into its type's tables.

#include <Python.h>

namespace qvx::python::multigraph_methods {

// ---- queries ----
PyObject* neighbors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// (end of queries)

}  // namespace qvx::python::multigraph_methods
