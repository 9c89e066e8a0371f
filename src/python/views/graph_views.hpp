#pragma once
// The live views of a `Graph` (G.nodes, G.edges, G.degree, G.adj, G[u]) and the guarded iterator
// through which the prebuilt item lists of the views reach Python.

#include <Python.h>

#include <cstdint>
#include <string>

#include "python/py/ref.hpp"
#include "python/py/types.hpp"

namespace qvx::python {
struct PyGraph;
}

namespace qvx::python::views {

// Iterates `items` (a list, consumed from the front); with a graph, fails once its nodes_seq moved.
py::Ref make_node_view_iterator(PyObject* items, PyObject* graph, std::uint64_t expected_len,
                                std::uint64_t expected_nodes_seq, bool drain_on_failure);

// The same class without the drop-the-rest choice; no graph: a plain list iterator.
py::Ref make_node_iterator(PyObject* items, PyObject* graph, std::uint64_t expected_len,
                           std::uint64_t expected_nodes_seq);

py::Ref make_atlas_view(PyObject* graph, std::string key);
py::Ref make_adjacency_view(PyObject* graph);
py::Ref make_node_view(PyObject* graph);
py::Ref make_edge_view(PyObject* graph);
py::Ref make_degree_view(PyObject* graph);

// G[n]: an AtlasView of n's row; KeyError(n) for an absent node.
PyObject* graph_getitem(PyObject* graph, PyObject* n);

// The set operator slots of NodeView and EdgeView (`id`); op is '-', '&', '|' or '^'.
PyObject* view_set_op(py::ClassId id, PyObject* left, PyObject* right, int op);

// "dictionary changed size during iteration" / "dictionary keys changed during iteration"
[[noreturn]] void raise_changed(bool size_changed);

}  // namespace qvx::python::views
