#pragma once
// The method bodies of `MultiGraph` that are its own, put into its type's tables.

#include <Python.h>

namespace qvx::python::multigraph_methods {

// ---- batches ----
PyObject* fast_add_explicit_int_edge(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* fast_add_explicit_str_edge(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* fast_add_explicit_fresh_int_endpoint_edge(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                    PyObject* kwnames);
// (end of batches)

// ---- queries ----
PyObject* neighbors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// (end of queries)

}  // namespace qvx::python::multigraph_methods
