#pragma once
// The iterable adders of `Graph`: the shared whole-list batches (classes/common/edge_batches.hpp)
// first, then the per-item loops.

#include <Python.h>

#include "python/classes/common/edge_batches.hpp"
#include "python/classes/graph/py_graph.hpp"

namespace qvx::python {

void add_edges_from_impl(PyGraph& s, PyObject* ebunch, PyObject* attr);
void add_nodes_from_impl(PyGraph& s, PyObject* nodes, PyObject* attr);

}  // namespace qvx::python
