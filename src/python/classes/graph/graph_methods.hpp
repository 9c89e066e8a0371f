#pragma once
// The Python-visible methods, getters and slots of `Graph`, defined across the class's files and
// collected into its type in graph_type.cpp.

#include <Python.h>

namespace qvx::python::graph_methods {

#define QVX_GRAPH_FASTCALL(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
#define QVX_GRAPH_NOARGS(name) PyObject* name(PyObject* self, PyObject*)
#define QVX_GRAPH_GETTER(name) PyObject* name(PyObject* self, void*)

// accessors
QVX_GRAPH_FASTCALL(size);
QVX_GRAPH_NOARGS(adjacency);
QVX_GRAPH_FASTCALL(neighbors);

// insertion

// removal, counting, clearing
QVX_GRAPH_FASTCALL(remove_node);
QVX_GRAPH_FASTCALL(remove_edge);
QVX_GRAPH_FASTCALL(remove_nodes_from);
QVX_GRAPH_FASTCALL(remove_edges_from);
QVX_GRAPH_NOARGS(clear);
QVX_GRAPH_NOARGS(clear_edges);

// copies, subgraphs and pickling
QVX_GRAPH_NOARGS(copy);
QVX_GRAPH_FASTCALL(deepcopy);
QVX_GRAPH_NOARGS(shallow_copy);
QVX_GRAPH_NOARGS(to_directed);
QVX_GRAPH_FASTCALL(subgraph);
QVX_GRAPH_FASTCALL(edge_subgraph);
QVX_GRAPH_NOARGS(getstate);
QVX_GRAPH_FASTCALL(setstate);
// ---- pickling reduce ----
PyObject* reduce_ex(PyObject* self, PyObject* protocol);
// (end of pickling reduce)

// set operations with another graph (graph_set_ops.cpp)
QVX_GRAPH_FASTCALL(native_compose);
QVX_GRAPH_FASTCALL(native_disjoint_union);
QVX_GRAPH_FASTCALL(native_difference);
QVX_GRAPH_FASTCALL(native_symmetric_difference);
QVX_GRAPH_FASTCALL(native_nodes_disjoint);

// copies by name of the package layer (graph_native_copies.cpp, graph_subgraph.cpp, graph_relabel.cpp)
QVX_GRAPH_FASTCALL(absorb_copy);
QVX_GRAPH_FASTCALL(native_deepcopy);
QVX_GRAPH_NOARGS(native_to_undirected_deepcopy);
// directed copies (graph_to_directed.cpp; to_directed is declared with the copies above)
QVX_GRAPH_NOARGS(native_to_directed_deepcopy);
QVX_GRAPH_FASTCALL(native_induced_subgraph_copy);
QVX_GRAPH_FASTCALL(native_relabel_copy);

// private protocol
QVX_GRAPH_FASTCALL(set_row_orders);
QVX_GRAPH_FASTCALL(reorder_rows_like);

// rows and adjacency in one call
QVX_GRAPH_FASTCALL(native_neighbors_iter);
QVX_GRAPH_FASTCALL(native_adjacency_row_dict);

// structure certificates and common neighbours (graph_structure.cpp)
QVX_GRAPH_NOARGS(native_bipartite_color);
QVX_GRAPH_FASTCALL(native_common_neighbors);
QVX_GRAPH_FASTCALL(native_is_complete_unweighted_graph);
QVX_GRAPH_FASTCALL(native_complete_bipartite_unweighted_parts);
QVX_GRAPH_FASTCALL(native_complete_bipartite_certificate_parts);

// subset, self-loop and adjacency-list emitters (graph_emitters.cpp)
QVX_GRAPH_FASTCALL(native_selfloop_edges);
QVX_GRAPH_FASTCALL(native_degree_pairs_subset);
QVX_GRAPH_NOARGS(native_has_adj_py_keys);

// batch and integer-node fast paths
QVX_GRAPH_FASTCALL(fast_add_int_nodes_range_stop);

// attribute broadcasts and setters: common/attr_setters.hpp
// weighted sums (graph_weighted_sums.cpp)
QVX_GRAPH_FASTCALL(weighted_size_fast);
QVX_GRAPH_FASTCALL(weighted_size_fast_float);
QVX_GRAPH_FASTCALL(probe_size_no_lookup);
QVX_GRAPH_FASTCALL(probe_size_no_compensation);
QVX_GRAPH_FASTCALL(native_weighted_degree);
QVX_GRAPH_FASTCALL(native_weighted_degree_subset);
QVX_GRAPH_FASTCALL(native_weighted_degree_int_values);
QVX_GRAPH_FASTCALL(native_weighted_degree_float_values);
QVX_GRAPH_FASTCALL(native_weighted_degree_mixed_values);

// collector support and overrides
int traverse(PyObject* self, visitproc visit, void* arg);

// slots
PyObject* richcompare(PyObject* self, PyObject* other, int op);

}  // namespace qvx::python::graph_methods
