#pragma once
// Pieces shared by the copies, the subgraphs and pickling of Graph.

#include <Python.h>

#include <memory>
#include <utility>
#include <vector>

#include "python/classes/graph/py_graph.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// A new plain dict with the items of `d` (one level deep).
py::Ref plain_dict_copy(PyObject* d);
// The overrides among `overrides` whose cell is an adjacency cell of `target`, owner by owner in
// target's node order and members in row order. Complexity: O(V + rows of the owners).
std::vector<std::pair<KeyPair, py::Ref>> adj_cells_in_row_order(const PairRefMap& overrides,
                                                                const qvx_classes::Graph& target);
// The source's row-display overrides whose cell is an adjacency cell of `target`.
PairRefMap collect_adj_py_keys(const PyGraph& src, const qvx_classes::Graph& target);
// Pushes pending edge-dict edits into the source store when the graph is free to take them.
void sync_before_copy(PyObject* self);
std::unique_ptr<PyGraph> copy_state(PyGraph& s);
std::unique_ptr<PyGraph> clone_state_verbatim(PyGraph& s);

}  // namespace qvx::python
