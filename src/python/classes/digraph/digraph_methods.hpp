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
QVX_DIGRAPH_NOARGS(copy);
QVX_DIGRAPH_NOARGS(shallow_copy);
QVX_DIGRAPH_FASTCALL(deepcopy);
QVX_DIGRAPH_FASTCALL(reverse);
QVX_DIGRAPH_FASTCALL(subgraph);
QVX_DIGRAPH_NOARGS(getstate);
QVX_DIGRAPH_FASTCALL(setstate);
QVX_DIGRAPH_NOARGS(to_undirected);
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

}  // namespace qvx::python::digraph_methods
