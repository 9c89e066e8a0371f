#pragma once
// The row views of the multigraph classes: G[u] of a MultiGraph (MultiAtlasView, a mapping from
// neighbour to key-dictionary view) and G[u][v] (MultiKeyDictView, a live mapping from edge key to
// the edge's live attribute dict), G.edges (MultiGraphEdgeView) and G.degree.

#include <Python.h>

#include "python/py/ref.hpp"

namespace qvx::python::views {

// G[n] of a MultiGraph: a MultiAtlasView of n's row; KeyError(n) for an absent node.
PyObject* multigraph_getitem(PyObject* graph, PyObject* n);
py::Ref make_multigraph_edge_view(PyObject* graph);
py::Ref make_multigraph_degree_view(PyObject* graph);
py::Ref make_multigraph_node_view(PyObject* graph);

// The same views of a MultiDiGraph; multidigraph_row: n's successor row, or with `pred` its
// predecessor row.
PyObject* multidigraph_getitem(PyObject* graph, PyObject* n);
PyObject* multidigraph_row(PyObject* graph, PyObject* n, bool pred);
py::Ref make_multidigraph_node_view(PyObject* graph);
py::Ref make_multidigraph_edge_view(PyObject* graph);
// kind: 0 total, 1 in, 2 out (DegreeKind).
py::Ref make_multidigraph_degree_view(PyObject* graph, int kind);

// A new, empty dict of the class the multigraph adjacency snapshots are made of: a dict whose
// lookups also find a node by any object of its key text.
py::Ref new_adjacency_snapshot_dict();

}  // namespace qvx::python::views
