#pragma once
// Attribute sync before a kernel reads attributes: the entry point asks the graph object to push
// the edits made through its live dicts into its native store. A graph borrowed elsewhere at that
// moment (a kernel running on another thread, an enclosing call on this one) cannot be flushed: the
// call goes on only when the store already holds what the live dicts hold, and raises the borrow
// conflict otherwise, so that no answer is read from weights the caller has changed.

#include <Python.h>

#include <cstdint>

#include "python/graph_ref/graph_ref.hpp"

namespace qvx::python {

enum class SyncOutcome : std::uint8_t {
  Done,  // called (or nothing to call)
  Busy,  // the sync method met the borrow conflict ("Already borrowed") and pushed nothing
};

// Calls `g._qvx_sync_attrs_to_inner()` when `g` has it and it is callable. Its "Already borrowed"
// RuntimeError is cleared and reported as Busy; any other exception is thrown on (`ErrorAlreadySet`).
SyncOutcome invoke_sync_attrs_to_inner(PyObject* g);
// The same with `_qvx_sync_edge_attrs_to_inner`, falling back to the form above when `g` has no
// callable of that name.
SyncOutcome invoke_sync_edge_attrs_to_inner(PyObject* g);

enum class AttrSync : std::uint8_t {
  NodesAndEdges,  // entry points that read node attributes too
  Edges,
};

SyncOutcome invoke_attr_sync(PyObject* g, AttrSync which);

// Whether the store of `g` already holds what the live dicts that a sync of `which` would push say
// (a sync would change nothing). Reads the graph under the reference's shared borrow; a dict that
// fails to convert answers false. Complexity: O(live dicts + their entries).
bool store_holds_live_attrs(const GraphRef& g, AttrSync which);

// The graph argument of an entry point that reads attributes: synced, then extracted. When `g` is a
// wrapper, the graph it stands for is synced as well before it is borrowed, so a wrapper without
// sync methods does not hide pending edits from the kernel. A sync that met the borrow conflict
// raises RuntimeError "Already borrowed" unless the graph's store holds its live dicts already (a
// wrapper's own sync, whose pending data cannot be seen, always raises then).
GraphRef extract_synced_graph_ref(PyObject* g, AttrSync which);

}  // namespace qvx::python
