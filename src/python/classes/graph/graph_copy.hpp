#pragma once
// Pieces shared by the copies, the subgraphs and pickling of Graph.

#include <Python.h>

#include <memory>

#include "python/classes/graph/py_graph.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// A new plain dict with the items of `d` (one level deep).
py::Ref plain_dict_copy(PyObject* d);
// The source's row-display overrides whose cell is an adjacency cell of `target`.
PairRefMap collect_adj_py_keys(const PyGraph& src, const qvx_classes::Graph& target);
// Pushes pending edge-dict edits into the source store when the graph is free to take them.
void sync_before_copy(PyObject* self);
std::unique_ptr<PyGraph> copy_state(PyGraph& s);
std::unique_ptr<PyGraph> clone_state_verbatim(PyGraph& s);

}  // namespace qvx::python
