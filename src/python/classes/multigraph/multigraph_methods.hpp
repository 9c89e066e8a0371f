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

// ---- copies and pickling ----
PyObject* copy(PyObject* self, PyObject*);
PyObject* to_undirected(PyObject* self, PyObject*);
PyObject* deepcopy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* shallow_copy(PyObject* self, PyObject*);
PyObject* absorb_copy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* getstate(PyObject* self, PyObject*);
PyObject* setstate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* subgraph(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* edge_subgraph(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* to_directed(PyObject* self, PyObject*);
PyObject* native_copy(PyObject* self, PyObject*);
PyObject* native_deepcopy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_to_undirected_deepcopy(PyObject* self, PyObject*);
PyObject* native_to_directed_deepcopy(PyObject* self, PyObject*);
// (end of copies and pickling)

}  // namespace qvx::python::multigraph_methods
