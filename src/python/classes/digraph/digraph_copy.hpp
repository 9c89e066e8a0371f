#pragma once
// The state builders of `DiGraph`'s copies, shared by the methods that return copies.

#include <memory>

#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python {

// What `copy()` returns: the store with predecessor rows in canonical order, the source's pending
// edge edits pushed into it, new live dicts, the successor row display overrides.
std::unique_ptr<PyDiGraph> digraph_copy_state(PyDiGraph& s);
// What `copy.copy` returns: store, rows and overrides as they are, the source's graph dict itself.
std::unique_ptr<PyDiGraph> digraph_clone_state_verbatim(PyDiGraph& s);
// The verbatim copy's store, display objects, both sides' row display overrides and lazy integer
// range, with the source's own graph attribute dict; no node or edge mirror.
std::unique_ptr<PyDiGraph> digraph_clone_structure_verbatim(const PyDiGraph& s);
// The successor row display overrides of `s` whose arc `out` holds, carried into `out`.
void keep_succ_overrides(const PyDiGraph& s, PyDiGraph& out);
// Empties `s` for contents built apart (then taken with PyDiGraph::adopt_contents): a new store with
// `policy`, every cache over the old contents dropped, the write log emptied and both counters one
// step further, so that whatever was stamped before counts as stale.
void reset_for_state(PyDiGraph& s, qvx::runtime::RuntimePolicy policy);
// The undirected deep copy (`copy.deepcopy` given): a fresh policy and ledger, nodes and then the
// arcs of the source-major walk as one unrecorded batch each, opposite arcs merged (the later one
// winning per key); with `reciprocal` only arcs whose reverse exists. Dicts exist in the copy only
// for nodes and arcs with a live dict in `s` (deep copies) and for arcs with stored attributes whose
// reverse exists (the pair's dict merges both); the store holds every map, so the copy starts in step.
std::unique_ptr<PyGraph> undirected_deepcopy_state(PyDiGraph& s, PyObject* deepcopy, bool reciprocal);
// What `to_undirected` returns: the undirected Graph of the arcs, opposite arcs merged into one edge
// (the later arc's attributes winning); node dicts, edge dicts and the graph dict are new dicts with
// the source's items; the ledger is the source's, then the records of adding each node and then each
// arc in turn. The per-item form adds them one by one (the batch one builds the same graph whole).
std::unique_ptr<PyGraph> digraph_undirected_state(PyDiGraph& s);
std::unique_ptr<PyGraph> digraph_undirected_state_per_item(PyDiGraph& s);

}  // namespace qvx::python
