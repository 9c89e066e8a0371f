/*
 * Declares the C-level entry points of MultiGraph in the two shapes CPython calls: self with one
 * ignored argument, or self with a vector of arguments, its count and the keyword names. An entry
 * in a method table must carry the flags matching its shape, METH_NOARGS for the first and
 * METH_FASTCALL with METH_KEYWORDS for the second, or the interpreter passes the wrong arguments.
 * Bodies take the state out of self under a shared borrow or hand self on to templates
 * instantiated for PyMultiGraph. A PyObject* result follows the usual rule: a new reference, or
 * null with a Python exception set.
 */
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
PyObject* to_directed(PyObject* self, PyObject*);
// Builds the new state through the helper for the source's own class, so the result stays
// undirected, unlike the two conversions beside it.
PyObject* native_to_undirected_deepcopy(PyObject* self, PyObject*);
// Keeps the source's internal keys, where to_directed counts anew from 0 for an ordered pair:
// parallel edges with keys 3 and 5 stay 3 and 5 in both directions here, but become 0 and 1 there,
// still shown as 3 and 5.
PyObject* native_to_directed_deepcopy(PyObject* self, PyObject*);
// (end of copies and pickling)

// ---- weighted reads ----
PyObject* native_weighted_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_weighted_degree_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* weighted_size_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// (end of weighted reads)

// ---- node reads and node setters ----
PyObject* native_node_keys(PyObject* self, PyObject* unused);
PyObject* nbunch_present(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// Answers from the row overrides alone; display keys of nodes or edges do not enter into it.
PyObject* native_has_adj_py_keys(PyObject* self, PyObject* unused);
PyObject* native_set_node_attribute_scalar(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames);
PyObject* native_set_node_attributes_dict(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames);
PyObject* native_set_edge_attribute_scalar_multi(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                 PyObject* kwnames);
PyObject* native_edge_view_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_mg_edges_nbunch_no_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_mg_edges_nbunch_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_mg_edges_nbunch_data_key(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames);
PyObject* native_to_dict_of_dicts_live(PyObject* self, PyObject* unused);
PyObject* native_neighbors_iter(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* native_has_edge_uncached_string_control(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                  PyObject* kwnames);
PyObject* native_selfloop_nodes(PyObject* self, PyObject* unused);
PyObject* native_generate_adjlist_lines(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// (end of node reads and node setters)

}  // namespace qvx::python::multigraph_methods
