#pragma once
// Attribute sync before a kernel reads attributes: the entry point asks the graph object to push
// the edits made through its live dicts into its native store. A graph borrowed elsewhere at that
// moment (a kernel running on another thread) cannot be flushed and is read as it is.

#include <Python.h>

#include <cstdint>

#include "python/graph_ref/graph_ref.hpp"

namespace qvx::python {

// Calls `g._qvx_sync_attrs_to_inner()` when `g` has it and it is callable. Its "Already borrowed"
// RuntimeError is swallowed; any other exception is thrown on (`ErrorAlreadySet`).
void invoke_sync_attrs_to_inner(PyObject* g);
// The same with `_qvx_sync_edge_attrs_to_inner`, falling back to the form above when `g` has no
// callable of that name.
void invoke_sync_edge_attrs_to_inner(PyObject* g);

enum class AttrSync : std::uint8_t {
  NodesAndEdges,  // entry points that read node attributes too
  Edges,
};

void invoke_attr_sync(PyObject* g, AttrSync which);

// The graph argument of an entry point that reads attributes: synced, then extracted. When `g` is a
// wrapper, the graph it stands for is synced as well before it is borrowed, so a wrapper without
// sync methods does not hide pending edits from the kernel.
GraphRef extract_synced_graph_ref(PyObject* g, AttrSync which);

}  // namespace qvx::python
