#pragma once
// The live views of a `Graph` (G.nodes, G.edges, G.degree, G.adj, G[u]) and of a `DiGraph` (the same
// and D.in_degree, D.out_degree, D.succ, D.pred), and the guarded iterators through which the
// prebuilt item lists of the views reach Python.

#include <Python.h>

#include <cstdint>
#include <string>
#include <vector>

#include "python/py/ref.hpp"
#include "python/py/types.hpp"

namespace qvx::python {
struct PyGraph;
}
namespace qvx::py {
class BorrowFlag;
}

namespace qvx::python::views {

// Iterates `items` (a list, consumed from the front); with a graph, fails once its nodes_seq moved.
py::Ref make_node_view_iterator(PyObject* items, PyObject* graph, std::uint64_t expected_len,
                                std::uint64_t expected_nodes_seq, bool drain_on_failure);

// The same class without the drop-the-rest choice; no graph: a plain list iterator.
py::Ref make_node_iterator(PyObject* items, PyObject* graph, std::uint64_t expected_len,
                           std::uint64_t expected_nodes_seq);

// Either of those classes or DiViewIterator (`id`), over `items`; guarded when `graph` is given.
py::Ref make_guarded_iterator(py::ClassId id, PyObject* items, PyObject* graph, std::uint64_t expected_len,
                              std::uint64_t expected_nodes_seq, bool drain_on_failure);
// The same over the first `total` items of the iterator `source` (which must hold that many), taken
// one at a time, as the list would hand them out.
py::Ref make_guarded_source_iterator(py::ClassId id, PyObject* source, Py_ssize_t total, PyObject* graph,
                                     std::uint64_t expected_len, std::uint64_t expected_nodes_seq,
                                     bool drain_on_failure);
// The same, each item made as it is handed out: a tuple of `width` (2 or 3) items from `cells` in
// runs of `width`, the first two dense indices into the tuple `objs`, a third an int key; made
// untracked where its items allow when `untrack`, as the list it replaces made them.
py::Ref make_guarded_packed_iterator(py::ClassId id, PyObject* objs, std::vector<std::uint64_t> cells, int width,
                                     bool untrack, PyObject* graph, std::uint64_t expected_len,
                                     std::uint64_t expected_nodes_seq, bool drain_on_failure);
// The same, item i made as it is handed out as the tuple of row i of each list of the tuple
// `columns` (equally long lists, which nothing changes while the iterator holds them), as zip
// would make it.
py::Ref make_guarded_column_iterator(py::ClassId id, PyObject* columns, PyObject* graph, std::uint64_t expected_len,
                                     std::uint64_t expected_nodes_seq, bool drain_on_failure);
// A Graph's whole data walk over its kept snapshot `kept` (a list of the walk's tuples; with
// `columns`, a tuple of its three columns, rows still None are made from them as first handed out
// and kept). The walk fails at each step once the list's length changed (clear_edge_snapshot).
py::Ref make_edge_snapshot_iterator(PyObject* kept, PyObject* columns);
// Makes every row of `kept` still None from `columns`.
void complete_edge_snapshot(PyObject* kept, PyObject* columns);
// Empties the list `kept` (it cannot fail): the walks over it fail from their next step.
void clear_edge_snapshot(PyObject* kept) noexcept;
// Lets a guarded iterator over a list (made above) check the graph's node counter through the
// graph's own borrow flag and counter cell rather than the class registry. Both must live as long
// as the graph object the iterator holds.
void keep_counter_cells(PyObject* iterator, py::BorrowFlag* graph_borrow, const std::uint64_t* nodes_seq);

py::Ref make_atlas_view(PyObject* graph, std::string key);
py::Ref make_adjacency_view(PyObject* graph);
py::Ref make_node_view(PyObject* graph);
py::Ref make_edge_view(PyObject* graph);
py::Ref make_degree_view(PyObject* graph);

// G[n]: an AtlasView of n's row; KeyError(n) for an absent node.
PyObject* graph_getitem(PyObject* graph, PyObject* n);

// The views of a DiGraph.
enum class DegreeKind : unsigned char { Total = 0, In = 1, Out = 2 };
py::Ref make_di_node_view(PyObject* digraph);
py::Ref make_di_edge_view(PyObject* digraph);
py::Ref make_di_degree_view(PyObject* digraph, DegreeKind kind);
py::Ref make_di_adjacency_view(PyObject* digraph, bool pred);
// D[n]: a DiAtlasView of n's successor row; KeyError(n) for an absent node. digraph_row: the
// successor or predecessor row, as D.succ[n] and D.pred[n] give them.
PyObject* digraph_getitem(PyObject* digraph, PyObject* n);
PyObject* digraph_row(PyObject* digraph, PyObject* n, bool pred);
// The iterators over a DiGraph's edges that the package's Python layer asks for: items[i] while
// the counters stand still, and the store's own edge walk as (u, v) pairs.
// `id`: DiGraphGuardedEdgeListIter or MultiDiGraphGuardedEdgeListIter; the caller checks the graph.
py::Ref make_guarded_edge_list_iter(py::ClassId id, PyObject* graph, PyObject* items);
py::Ref make_digraph_edge_stream_iter(PyObject* digraph);

// The set operator slots of NodeView, DiNodeView and EdgeView (`id`); op is '-', '&', '|' or '^'.
PyObject* view_set_op(py::ClassId id, PyObject* left, PyObject* right, int op);

// The RuntimeError text of every operation on a view whose graph the collector cleared.
extern const char* const kClearedView;

// "dictionary changed size during iteration" / "dictionary keys changed during iteration"
[[noreturn]] void raise_changed(bool size_changed);

}  // namespace qvx::python::views
