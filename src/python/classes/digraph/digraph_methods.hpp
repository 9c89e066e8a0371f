#pragma once
// The Python-visible methods, getters and slots of `DiGraph` that are its own, defined across the
// class's files and collected into its type in digraph_type.cpp; the ones every class shares are
// in classes/common/shared_methods.hpp.

#include <Python.h>

namespace qvx::python::digraph_methods {

#define QVX_DIGRAPH_FASTCALL(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
#define QVX_DIGRAPH_NOARGS(name) PyObject* name(PyObject* self, PyObject*)
#define QVX_DIGRAPH_GETTER(name) PyObject* name(PyObject* self, void*)

// collector support
int traverse(PyObject* self, visitproc visit, void* arg);

// queries
QVX_DIGRAPH_FASTCALL(successors);
QVX_DIGRAPH_FASTCALL(neighbors);
QVX_DIGRAPH_FASTCALL(predecessors);
QVX_DIGRAPH_NOARGS(adjacency);
QVX_DIGRAPH_FASTCALL(edge_subgraph);
// (end of queries)

// private protocol
QVX_DIGRAPH_FASTCALL(set_row_orders);
QVX_DIGRAPH_FASTCALL(reorder_rows_like);
QVX_DIGRAPH_NOARGS(ordered_edge_attr_dicts);
// (end of private protocol)

// batches
// (end of batches)

// removal, copies, pickling, conversions
// (end of removal, copies, pickling, conversions)

// views and iterators
QVX_DIGRAPH_GETTER(get_nodes);
QVX_DIGRAPH_GETTER(get_edges);
QVX_DIGRAPH_GETTER(get_degree);
QVX_DIGRAPH_GETTER(get_in_degree);
QVX_DIGRAPH_GETTER(get_out_degree);
QVX_DIGRAPH_GETTER(get_succ);
QVX_DIGRAPH_GETTER(get_pred);
PyObject* getitem(PyObject* self, PyObject* n);
QVX_DIGRAPH_FASTCALL(native_guarded_edge_list_iter);
QVX_DIGRAPH_NOARGS(native_guarded_edge_stream_iter);
// (end of views and iterators)

// algorithm framework
// (end of algorithm framework)

// degrees
QVX_DIGRAPH_FASTCALL(native_in_degree);
QVX_DIGRAPH_FASTCALL(native_out_degree);
QVX_DIGRAPH_NOARGS(native_in_degree_pairs);
QVX_DIGRAPH_NOARGS(native_out_degree_pairs);
QVX_DIGRAPH_NOARGS(native_in_degree_counts);
QVX_DIGRAPH_NOARGS(native_out_degree_counts);
QVX_DIGRAPH_FASTCALL(native_degree_pairs_subset);
QVX_DIGRAPH_FASTCALL(native_in_degree_pairs_subset);
QVX_DIGRAPH_FASTCALL(native_out_degree_pairs_subset);
QVX_DIGRAPH_NOARGS(native_undirected_degree_counts);
QVX_DIGRAPH_FASTCALL(native_weighted_degree);
QVX_DIGRAPH_FASTCALL(native_weighted_degree_values);
QVX_DIGRAPH_FASTCALL(native_weighted_out_degree_values);
QVX_DIGRAPH_FASTCALL(native_weighted_in_degree_values);
QVX_DIGRAPH_FASTCALL(weighted_degree_exact_values);
QVX_DIGRAPH_FASTCALL(weighted_degree_int_store_values);
QVX_DIGRAPH_FASTCALL(weighted_degree_float_store_values);
QVX_DIGRAPH_FASTCALL(weighted_degree_mixed_store_values);
QVX_DIGRAPH_FASTCALL(native_weighted_degree_subset);
QVX_DIGRAPH_FASTCALL(native_weighted_in_degree_subset);
QVX_DIGRAPH_FASTCALL(native_weighted_out_degree_subset);
// (end of degrees)

}  // namespace qvx::python::digraph_methods
