#pragma once
// The method bodies of `MultiDiGraph` that are its own, put into its type's tables.

#include <Python.h>

namespace qvx::python::multidigraph_methods {

// ---- queries ----
PyObject* successors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* neighbors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* predecessors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// (end of queries)

// ---- edge data ----
PyObject* get_edge_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// (end of edge data)

}  // namespace qvx::python::multidigraph_methods
