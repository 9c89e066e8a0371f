#pragma once
// Pieces shared by the copies, the subgraphs and pickling of Graph.

#include <Python.h>

#include <memory>
#include <utility>
#include <vector>

#include "python/classes/common/binding_copies.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/py/boundary.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// The overrides among `overrides` whose cell is an adjacency cell of `target`, owner by owner in
// target's node order and members in row order. Complexity: O(V + rows of the owners).
std::vector<std::pair<KeyPair, py::Ref>> adj_cells_in_row_order(const PairRefMap& overrides,
                                                                const qvx_classes::Graph& target);
// The source's row-display overrides whose cell is an adjacency cell of `target`.
PairRefMap collect_adj_py_keys(const PyGraph& src, const qvx_classes::Graph& target);
// A copy of the Graph `self` as a new object of `cls`: the source synced where it can be, then
// `build` (PyGraph& -> the new object's state) run under a shared borrow of it.
template <class Build>
py::Ref synced_copy(PyObject* self, PyTypeObject* cls, Build&& build) {
  return copies::synced_copy<PyGraph>(self, cls, std::forward<Build>(build));
}
// The body of a copy method that takes no arguments: synced_copy behind the call boundary.
template <class Build>
PyObject* copy_method(PyObject* self, PyTypeObject* cls, Build&& build) {
  return py::guarded_object([&] { return synced_copy(self, cls, std::forward<Build>(build)).release(); });
}
std::unique_ptr<PyGraph> copy_state(PyGraph& s);
std::unique_ptr<PyGraph> clone_state_verbatim(PyGraph& s);
// The verbatim copy's store, display objects, row-display overrides and lazy integer range, with
// the source's own graph attribute dict; no node or edge mirror.
std::unique_ptr<PyGraph> clone_structure_verbatim(const PyGraph& s);
// Empties `s` for contents built apart (then taken with PyGraph::adopt_contents): a new store with
// `policy`, every cache over the old contents dropped, the write log emptied and both counters one
// step further, so that whatever was stamped before counts as stale.
void reset_for_state(PyGraph& s, qvx::runtime::RuntimePolicy policy);

}  // namespace qvx::python
