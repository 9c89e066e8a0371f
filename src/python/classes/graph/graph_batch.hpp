#pragma once
// Whole-list edge batches: read and check every item first, then commit in a few store calls, or
// decline with the graph untouched and leave the list to the per-item path.

#include <Python.h>

#include "python/classes/graph/py_graph.hpp"

namespace qvx::python {

// An error outcome is thrown (ErrorAlreadySet or qvx::Error) and leaves the graph untouched unless
// it came from inside the commit.
enum class BatchOutcome { Handled, Declined };

BatchOutcome collect_plain_edge_batch(PyGraph& s, PyObject* ebunch);
// `common`: the call's keyword attributes, or nullptr.
BatchOutcome collect_attr_edge_batch(PyGraph& s, PyObject* ebunch, PyObject* common);

void add_edges_from_impl(PyGraph& s, PyObject* ebunch, PyObject* attr);
void add_nodes_from_impl(PyGraph& s, PyObject* nodes, PyObject* attr);

}  // namespace qvx::python
