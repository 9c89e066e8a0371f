#pragma once
// Whole-list adders of every graph class: edge and node batches that read and check every item
// first, then commit in a few store calls with one summary record per kind, or decline with the
// graph untouched and leave the list to the per-item path (which owns every error and every
// partly-applied outcome). Defined in edge_batches_impl.hpp, instantiated once per class.
//
// `live`: the graph is one Python already holds (add_edges_from and the private batch entry), so
// the call takes the one extra `edges_seq` step of the per-item path; false while a constructor
// fills its new graph.

#include <Python.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "python/classes/common/batch_stage.hpp"

namespace qvx::python {

template <class S>
BatchOutcome plain_edge_batch(S& s, PyObject* ebunch, bool live);
// `common`: the call's keyword attributes, or nullptr.
template <class S>
BatchOutcome attr_edge_batch(S& s, PyObject* ebunch, PyObject* common, bool live);
// The plain batch, then the attributed one.
template <class S>
BatchOutcome edge_batches(S& s, PyObject* ebunch, bool live);
// add_weighted_edges_from's triples (u, v, w) as edges holding {name: w}, with the per-item path's
// edges, data, records, revision, counters and mirrors; Declined with nothing changed where the
// call is not of the shapes it takes (the per-item path then runs). The call's own final counter
// step is the caller's.
template <class S>
BatchOutcome weighted_edge_batch(S& s, PyObject* ebunch, std::string_view name);
// The multigraph classes' form of weighted_edge_batch (multi_weighted_batch.hpp, instantiated in
// each class's batch file).
template <class S>
BatchOutcome multi_weighted_triples_batch(S& s, PyObject* ebunch, std::string_view name);
// New nodes and (node, attribute dict) pairs.
template <class S>
BatchOutcome node_batch(S& s, PyObject* nodes);
// Exact ints only, read whole before the first change.
template <class S>
void add_exact_int_nodes(S& s, PyObject* nodes);
// A fresh graph: nodes 0 ... node_count-1 and the coordinate triples as edges holding
// {edge_attr: value}; false with nothing changed when the graph or the values do not fit.
template <class S>
bool fill_weighted_int_edges(S& s, std::uint64_t node_count, PyObject* rows, PyObject* cols, PyObject* values,
                             std::string_view edge_attr);
// add_edges_from: the batches (when they apply to the call), then the per-item loop.
template <class S>
void add_edges_from_batched(S& s, PyObject* ebunch, PyObject* attr);

// No node, edge, display entry, row display override or live dict.
template <class S>
bool graph_is_fresh(const S& s);
// Whether a fresh graph may take index-staged edges (with self-loops when the batch holds one).
template <class S>
bool fresh_int_stage_fits(S& s, bool self_loops);
// Commits a fresh graph's nodes and edges staged by index: `objects` are the first int objects of
// the nodes (in first-appearance order), which become their display entries. `items` is the number
// of edge items read, `new_items` those that created a node. False, with nothing changed, when the
// graph is not fresh or the store would refuse such edges.
template <class S>
bool commit_fresh_int_stage(S& s, const std::vector<PyObject*>& objects, std::vector<IndexEdge>&& edges,
                            std::uint64_t new_items, std::uint64_t items, bool self_loops, bool live);

// The Python methods of the batches.
namespace batch_methods {
template <class S>
PyObject* try_add_edges_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
template <class S>
PyObject* try_add_nodes_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
template <class S>
PyObject* fast_add_int_nodes(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
template <class S>
PyObject* native_fill_weighted_int_edges(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
}  // namespace batch_methods

}  // namespace qvx::python
