#pragma once
// The Python-visible methods, getters and slots of `DiGraph` that are its own, defined across the
// class's files and collected into its type in digraph_type.cpp; the ones every class shares are
// in classes/common/shared_methods.hpp.

#include <Python.h>

namespace qvx::python::digraph_methods {

#define QVX_DIGRAPH_FASTCALL(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
#define QVX_DIGRAPH_NOARGS(name) PyObject* name(PyObject* self, PyObject*)
#define QVX_DIGRAPH_GETTER(name) PyObject* name(PyObject* self, void*)

// queries
QVX_DIGRAPH_FASTCALL(successors);
QVX_DIGRAPH_FASTCALL(neighbors);
QVX_DIGRAPH_FASTCALL(predecessors);
QVX_DIGRAPH_NOARGS(adjacency);
QVX_DIGRAPH_FASTCALL(edge_subgraph);
// (end of queries)

// private protocol
QVX_DIGRAPH_FASTCALL(set_row_orders);
QVX_DIGRAPH_FASTCALL(reorder_rows_like);
QVX_DIGRAPH_NOARGS(ordered_edge_attr_dicts);
// (end of private protocol)

// batches
// (end of batches)

// removal, copies, pickling, conversions
QVX_DIGRAPH_NOARGS(copy);
QVX_DIGRAPH_NOARGS(shallow_copy);
QVX_DIGRAPH_FASTCALL(deepcopy);
QVX_DIGRAPH_FASTCALL(reverse);
QVX_DIGRAPH_FASTCALL(subgraph);
QVX_DIGRAPH_NOARGS(getstate);
QVX_DIGRAPH_FASTCALL(setstate);
// ---- pickling reduce ----
PyObject* reduce_ex(PyObject* self, PyObject* protocol);
// (end of pickling reduce)
QVX_DIGRAPH_NOARGS(to_undirected);
// (end of removal, copies, pickling, conversions)

// views and iterators
QVX_DIGRAPH_GETTER(get_nodes);
QVX_DIGRAPH_GETTER(get_edges);
QVX_DIGRAPH_GETTER(get_degree);
QVX_DIGRAPH_GETTER(get_in_degree);
QVX_DIGRAPH_GETTER(get_out_degree);
QVX_DIGRAPH_GETTER(get_succ);
QVX_DIGRAPH_GETTER(get_pred);
PyObject* getitem(PyObject* self, PyObject* n);
QVX_DIGRAPH_NOARGS(native_guarded_edge_stream_iter);
// (end of views and iterators)

// algorithm framework
// (end of algorithm framework)

// emitters
QVX_DIGRAPH_NOARGS(native_edges_no_data);
QVX_DIGRAPH_NOARGS(native_in_edges_no_data);
QVX_DIGRAPH_NOARGS(native_reverse_edges_no_data);
QVX_DIGRAPH_NOARGS(native_edges_with_data);
QVX_DIGRAPH_NOARGS(native_in_edges_with_data);
QVX_DIGRAPH_FASTCALL(native_edges_data_key);
QVX_DIGRAPH_FASTCALL(native_in_edges_data_key);
QVX_DIGRAPH_FASTCALL(native_out_edges_nbunch_no_data);
QVX_DIGRAPH_FASTCALL(native_in_edges_nbunch_no_data);
QVX_DIGRAPH_FASTCALL(native_out_edges_nbunch_data);
QVX_DIGRAPH_FASTCALL(native_in_edges_nbunch_data);
QVX_DIGRAPH_FASTCALL(native_out_edges_nbunch_data_key);
QVX_DIGRAPH_FASTCALL(native_in_edges_nbunch_data_key);
QVX_DIGRAPH_FASTCALL(native_dag_topo_pred_data_key);
QVX_DIGRAPH_FASTCALL(native_adjacency_row_dict);
QVX_DIGRAPH_FASTCALL(native_successor_row_dict);
QVX_DIGRAPH_FASTCALL(native_predecessor_row_dict);
QVX_DIGRAPH_FASTCALL(native_predecessors_iter);
QVX_DIGRAPH_NOARGS(native_predecessor_keys_bulk);
QVX_DIGRAPH_NOARGS(native_has_succ_py_keys);
QVX_DIGRAPH_NOARGS(native_has_pred_py_keys);
QVX_DIGRAPH_NOARGS(debug_index_rows_consistent);
// (end of emitters)
// degrees
QVX_DIGRAPH_FASTCALL(native_in_degree);
QVX_DIGRAPH_FASTCALL(native_out_degree);
QVX_DIGRAPH_NOARGS(native_in_degree_pairs);
QVX_DIGRAPH_NOARGS(native_out_degree_pairs);
QVX_DIGRAPH_NOARGS(native_in_degree_counts);
QVX_DIGRAPH_NOARGS(native_out_degree_counts);
QVX_DIGRAPH_FASTCALL(native_degree_pairs_subset);
QVX_DIGRAPH_FASTCALL(native_in_degree_pairs_subset);
QVX_DIGRAPH_FASTCALL(native_out_degree_pairs_subset);
QVX_DIGRAPH_NOARGS(native_undirected_degree_counts);
QVX_DIGRAPH_FASTCALL(native_weighted_degree);
QVX_DIGRAPH_FASTCALL(native_weighted_degree_values);
QVX_DIGRAPH_FASTCALL(native_weighted_out_degree_values);
QVX_DIGRAPH_FASTCALL(native_weighted_in_degree_values);
QVX_DIGRAPH_FASTCALL(weighted_degree_exact_values);
QVX_DIGRAPH_FASTCALL(weighted_degree_int_store_values);
QVX_DIGRAPH_FASTCALL(weighted_degree_float_store_values);
QVX_DIGRAPH_FASTCALL(weighted_degree_mixed_store_values);
QVX_DIGRAPH_FASTCALL(native_weighted_degree_subset);
QVX_DIGRAPH_FASTCALL(native_weighted_in_degree_subset);
QVX_DIGRAPH_FASTCALL(native_weighted_out_degree_subset);
// (end of degrees)
// ---- new graphs ----
QVX_DIGRAPH_FASTCALL(absorb_copy);
QVX_DIGRAPH_FASTCALL(native_deepcopy);
QVX_DIGRAPH_FASTCALL(native_induced_subgraph_copy);
QVX_DIGRAPH_FASTCALL(native_to_undirected_deepcopy);
QVX_DIGRAPH_FASTCALL(native_relabel_copy);
QVX_DIGRAPH_FASTCALL(native_compose);
QVX_DIGRAPH_FASTCALL(native_disjoint_union);
QVX_DIGRAPH_FASTCALL(native_difference);
QVX_DIGRAPH_FASTCALL(native_symmetric_difference);
// (end of new graphs)

}  // namespace qvx::python::digraph_methods
