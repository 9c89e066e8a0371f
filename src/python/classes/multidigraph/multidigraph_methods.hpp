/*
 * Declares functions with CPython's calling conventions, which the type's method table points at
 * and separate source files define. Two shapes occur: (self, args, nargs, kwnames) for methods
 * registered with METH_FASTCALL | METH_KEYWORDS, and (self, unused) for METH_NOARGS. A declaration
 * and its table entry must agree on the shape, because the table casts the pointer and the
 * compiler cannot notice a mismatch. Results are new references, or null with a Python error set.
 */
#pragma once
// The method bodies of `MultiDiGraph` that are its own, put into its type's tables.

#include <Python.h>

namespace qvx::python::multidigraph_methods {

// ---- queries ----
PyObject* successors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// Gives the same list as successors, through the same helper; only the method name held by its
// signature differs.
PyObject* neighbors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// Reads the incoming side, and shows each member as n's predecessor row holds it, which may be
// another object than the one a successor row shows.
PyObject* predecessors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// (end of queries)

// ---- edge data ----
PyObject* get_edge_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// (end of edge data)

// ---- degrees and weighted degrees ----
PyObject* native_in_degree_pairs(PyObject* self, PyObject* unused);
PyObject* native_out_degree_pairs(PyObject* self, PyObject* unused);
PyObject* native_in_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_out_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_degree_pairs_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_in_degree_pairs_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_out_degree_pairs_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_weighted_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_weighted_in_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_weighted_out_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_weighted_directional_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames);
PyObject* native_weighted_degree_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_weighted_in_degree_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames);
PyObject* native_weighted_out_degree_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames);
PyObject* weighted_size_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// (end of degrees and weighted degrees)
// ---- copies, pickling and derived graphs ----
PyObject* reverse(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// Takes no arguments, so the second parameter carries nothing and stays unnamed.
PyObject* to_undirected(PyObject* self, PyObject*);
PyObject* native_to_directed_deepcopy(PyObject* self, PyObject*);
// Unlike its directed counterpart this one takes arguments, so its table entry needs the fastcall
// flags.
PyObject* native_to_undirected_deepcopy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* absorb_digraph_keyed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* absorb_graph_bidirected(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// (end of copies, pickling and derived graphs)

}  // namespace qvx::python::multidigraph_methods
