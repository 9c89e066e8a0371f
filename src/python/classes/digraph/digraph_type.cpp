// The `DiGraph` type: construction, the protocol slots, the method table and the type's registration.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "python/classes/common/attr_setters.hpp"
#include "python/classes/common/binding_compare.hpp"
#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/binding_type.hpp"
#include "python/classes/common/edge_batches.hpp"
#include "python/classes/common/edge_queries.hpp"
#include "python/classes/common/private_protocol.hpp"
#include "python/classes/common/shared_methods.hpp"
#include "python/classes/digraph/digraph_emit_rules.hpp"
#include "python/classes/common/weighted_reads.hpp"
#include "python/classes/digraph/digraph_methods.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/digraph_removal.hpp"
#include "python/classes/common/edge_list_iters.hpp"
#include "python/convert/graph_classes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/types.hpp"
#include "runtime/compat_mode.hpp"

namespace qvx::python {

namespace dm = digraph_methods;
namespace sm = shared_methods;

namespace {

using S = PyDiGraph;
using sm::noargs;

// Python picks the calling convention from each row's flags alone, and the casts hide the real
// signature from the compiler, so flags and function must be changed together. METH_NOARGS rows go
// through noargs, METH_FASTCALL | METH_KEYWORDS rows through as_cfunction, and __reduce_ex__ is
// METH_O, taking self and one argument. Some functions serve several names: dm::copy answers copy,
// to_directed and _native_copy, so a change to it reaches all three. Python splits a docstring of
// the form "name($self, ...)\n--\n\n" into __text_signature__ and __doc__. The table must outlive
// the type, whose method descriptors point into it, and the null row ends it.
PyMethodDef g_methods[] = {
    {"add_node", py::as_cfunction(&sm::add_node<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add a single node with optional attributes."},
    {"add_edge", py::as_cfunction(&sm::add_edge<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add the edge from u to v with optional attributes."},
    {"add_nodes_from", py::as_cfunction(&sm::add_nodes_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add multiple nodes, each optionally an (node, attr_dict) pair."},
    {"add_edges_from", py::as_cfunction(&sm::add_edges_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add all the edges in ebunch_to_add."},
    {"update", py::as_cfunction(&sm::update<S>), METH_FASTCALL | METH_KEYWORDS, "Update the graph using nodes/edges."},
    {"has_node", py::as_cfunction(&sm::has_node<S>), METH_FASTCALL | METH_KEYWORDS,
     "has_node($self, n)\n--\n\nReturn True if graph has node n."},
    {"number_of_nodes", noargs(&sm::number_of_nodes<S>), METH_NOARGS, "Number of nodes in the graph."},
    {"order", noargs(&sm::number_of_nodes<S>), METH_NOARGS, "Alias of number_of_nodes."},
    {"number_of_edges", noargs(&sm::number_of_edges<S>), METH_NOARGS, "Number of edges in the graph."},
    {"decision_records", noargs(&sm::decision_records<S>), METH_NOARGS,
     "The decision records of the graph's evidence ledger, oldest first."},
    {"drain_decision_records", noargs(&sm::drain_decision_records<S>), METH_NOARGS,
     "Take the decision records out of the graph's evidence ledger, oldest first."},
    {"_qvx_node_key_dict", noargs(&sm::node_key_dict<S>), METH_NOARGS, nullptr},
    {"_qvx_record_recovery", py::as_cfunction(&sm::record_recovery<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_sync_attrs_to_inner", noargs(&sm::sync_attrs_to_inner<S>), METH_NOARGS, nullptr},
    {"_qvx_sync_edge_attrs_to_inner", noargs(&sm::sync_edge_attrs_to_inner<S>), METH_NOARGS, nullptr},
    {"_qvx_edge_dirty_state", noargs(&sm::edge_dirty_state<S>), METH_NOARGS, nullptr},
    {"_qvx_register_gc_dict", py::as_cfunction(&sm::register_gc_dict<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_set_private_node_override", noargs(&sm::set_private_override<S, &GraphHead::node_override_set>),
     METH_NOARGS, nullptr},
    {"_qvx_set_private_adj_override", noargs(&sm::set_private_override<S, &GraphHead::adj_override_set>),
     METH_NOARGS, nullptr},
    // ---- queries ----
    {"has_edge", py::as_cfunction(&sm::has_edge<S>), METH_FASTCALL | METH_KEYWORDS,
     "has_edge($self, u, v)\n--\n\nReturn True if the graph has the edge from u to v."},
    {"successors", py::as_cfunction(&dm::successors), METH_FASTCALL | METH_KEYWORDS,
     "successors($self, n)\n--\n\nReturn an iterator over the successors of node n."},
    {"neighbors", py::as_cfunction(&dm::neighbors), METH_FASTCALL | METH_KEYWORDS,
     "neighbors($self, n)\n--\n\nReturn an iterator over the successors of node n."},
    {"predecessors", py::as_cfunction(&dm::predecessors), METH_FASTCALL | METH_KEYWORDS,
     "predecessors($self, n)\n--\n\nReturn a list of the predecessors of node n."},
    {"adjacency", noargs(&dm::adjacency), METH_NOARGS,
     "Return the adjacency list as a list of (node, [successors]) pairs."},
    {"get_edge_data", py::as_cfunction(&sm::get_edge_data<S>), METH_FASTCALL | METH_KEYWORDS,
     "get_edge_data($self, u, v, default=None)\n--\n\nReturn the attribute dict of the edge from u to v."},
    {"number_of_edges_between", py::as_cfunction(&sm::number_of_edges_between<S>), METH_FASTCALL | METH_KEYWORDS,
     "Return the number of edges from u to v, or the number of all edges."},
    {"is_directed", noargs(&sm::constant_answer<S, true>), METH_NOARGS, "Return True: a DiGraph is directed."},
    {"is_multigraph", noargs(&sm::constant_answer<S, false>), METH_NOARGS,
     "Return False: a DiGraph is never a multigraph."},
    {"edge_subgraph", py::as_cfunction(&dm::edge_subgraph), METH_FASTCALL | METH_KEYWORDS,
     "Return a new graph of the given edges and their endpoints."},
    // (end of queries)
    // ---- private protocol ----
    {"ordered_edge_attr_dicts", noargs(&dm::ordered_edge_attr_dicts), METH_NOARGS,
     "The attribute dict of every edge, in edge order."},
    {"_qvx_revision", noargs(&sm::revision<S>), METH_NOARGS, nullptr},
    {"_qvx_set_row_orders", py::as_cfunction(&dm::set_row_orders), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_reorder_rows_like", py::as_cfunction(&dm::reorder_rows_like), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_native_node_iter", noargs(&sm::native_node_iter<S>), METH_NOARGS, nullptr},
    {"_qvx_set_private_dir_override", noargs(&sm::set_private_override<S, &GraphHead::dir_override_set>),
     METH_NOARGS, nullptr},
    // (end of private protocol)
    // ---- batches ----
    {"add_weighted_edges_from", py::as_cfunction(&sm::add_weighted_edges_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add weighted edges from (u, v, w) triples."},
    {"_try_add_edges_from_batch", py::as_cfunction(&batch_methods::try_add_edges_from_batch<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_try_add_nodes_from_batch", py::as_cfunction(&batch_methods::try_add_nodes_from_batch<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_fast_add_int_nodes", py::as_cfunction(&batch_methods::fast_add_int_nodes<S>), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_native_fill_weighted_int_edges", py::as_cfunction(&batch_methods::native_fill_weighted_int_edges<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    // (end of batches)
    // ---- removal, copies, pickling, conversions ----
    {"remove_node", py::as_cfunction(&removal::remove_node<S>), METH_FASTCALL | METH_KEYWORDS,
     "Remove node n and every edge into or out of it."},
    {"remove_edge", py::as_cfunction(&removal::remove_edge<S>), METH_FASTCALL | METH_KEYWORDS, "Remove the edge from u to v."},
    {"remove_nodes_from", py::as_cfunction(&removal::remove_nodes_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "Remove every node named in nodes; absent ones are skipped."},
    {"remove_edges_from", py::as_cfunction(&removal::remove_edges_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "Remove every (u, v) edge of ebunch; absent ones are skipped."},
    {"clear", noargs(&removal::clear<S>), METH_NOARGS, "Remove all nodes and edges."},
    {"clear_edges", noargs(&removal::clear_edges<S>), METH_NOARGS, "Remove all edges but keep nodes and their attributes."},
    {"copy", noargs(&dm::copy), METH_NOARGS, "Return an independent copy of the graph."},
    {"__copy__", noargs(&dm::shallow_copy), METH_NOARGS, "Copy keeping row orders; the graph dict is shared."},
    {"__deepcopy__", py::as_cfunction(&dm::deepcopy), METH_FASTCALL | METH_KEYWORDS,
     "copy() keeping the predecessor rows' display objects too."},
    {"reverse", py::as_cfunction(&dm::reverse), METH_FASTCALL | METH_KEYWORDS,
     "Return a new graph with every edge turned around."},
    {"subgraph", py::as_cfunction(&dm::subgraph), METH_FASTCALL | METH_KEYWORDS,
     "Return a new graph induced on the given nodes."},
    {"size", py::as_cfunction(&compare::size<S>), METH_FASTCALL | METH_KEYWORDS,
     "Number of edges, or the sum of the weight attribute (1.0 where missing)."},
    {"__getstate__", noargs(&dm::getstate), METH_NOARGS, nullptr},
    {"__setstate__", py::as_cfunction(&dm::setstate), METH_FASTCALL | METH_KEYWORDS, nullptr},
    // ---- pickling reduce ----
    {"__reduce_ex__", reinterpret_cast<PyCFunction>(&dm::reduce_ex), METH_O, nullptr},
    // (end of pickling reduce)
    {"to_undirected", noargs(&dm::to_undirected), METH_NOARGS,
     "Return an undirected Graph; opposite arcs become one edge with both arcs' attributes."},
    // (end of removal, copies, pickling, conversions)
    // ---- views and iterators ----
    {"_native_guarded_edge_list_iter",
     py::as_cfunction(
         &edge_list_iters::native_guarded_edge_list_iter<PyDiGraph, py::ClassId::DiGraphGuardedEdgeListIter>),
     METH_FASTCALL | METH_KEYWORDS, "An iterator over items[0], items[1], ... that fails once the graph changes."},
    {"_native_guarded_edge_stream_iter", noargs(&dm::native_guarded_edge_stream_iter), METH_NOARGS,
     "An iterator over the (u, v) edges in edge order that fails once the graph changes; None while rows "
     "show their own neighbour objects."},
    // (end of views and iterators)
    // ---- algorithm framework ----
    // (end of algorithm framework)
    // ---- emitters ----
    {"_native_edges_no_data", noargs(&dm::native_edges_no_data), METH_NOARGS, nullptr},
    {"_native_in_edges_no_data", noargs(&dm::native_in_edges_no_data), METH_NOARGS, nullptr},
    {"_native_reverse_edges_no_data", noargs(&dm::native_reverse_edges_no_data), METH_NOARGS, nullptr},
    {"_native_edges_with_data", noargs(&dm::native_edges_with_data), METH_NOARGS, nullptr},
    {"_native_in_edges_with_data", noargs(&dm::native_in_edges_with_data), METH_NOARGS, nullptr},
    {"_native_edges_data_key", py::as_cfunction(&dm::native_edges_data_key), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_in_edges_data_key", py::as_cfunction(&dm::native_in_edges_data_key), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_out_edges_nbunch_no_data", py::as_cfunction(&dm::native_out_edges_nbunch_no_data), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_in_edges_nbunch_no_data", py::as_cfunction(&dm::native_in_edges_nbunch_no_data), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_out_edges_nbunch_data", py::as_cfunction(&dm::native_out_edges_nbunch_data), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_in_edges_nbunch_data", py::as_cfunction(&dm::native_in_edges_nbunch_data), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_out_edges_nbunch_data_key", py::as_cfunction(&dm::native_out_edges_nbunch_data_key), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_in_edges_nbunch_data_key", py::as_cfunction(&dm::native_in_edges_nbunch_data_key), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_dag_topo_pred_data_key", py::as_cfunction(&dm::native_dag_topo_pred_data_key), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_node_keys", noargs(&row_emitters::node_keys<S>), METH_NOARGS, nullptr},
    {"_nbunch_present", py::as_cfunction(&row_emitters::nbunch_present<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_adjacency_keys", noargs(&dm::adjacency), METH_NOARGS, nullptr},
    {"_native_predecessor_keys_bulk", noargs(&dm::native_predecessor_keys_bulk), METH_NOARGS, nullptr},
    {"_native_adjacency_dict", noargs(&row_emitters::adjacency_dict<S>), METH_NOARGS, nullptr},
    {"_native_adjacency_row_dict", py::as_cfunction(&dm::native_adjacency_row_dict), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_successor_row_dict", py::as_cfunction(&dm::native_successor_row_dict), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_predecessor_row_dict", py::as_cfunction(&dm::native_predecessor_row_dict), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_predecessors_iter", py::as_cfunction(&dm::native_predecessors_iter), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_edge_attr_dict_fast", py::as_cfunction(&row_emitters::edge_attr_dict_fast<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_generate_adjlist_lines", py::as_cfunction(&row_emitters::generate_adjlist_lines<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_adjlist_canonical_body_safe", noargs(&row_emitters::adjlist_canonical_body_safe<S>), METH_NOARGS, nullptr},
    {"_native_has_succ_py_keys", noargs(&dm::native_has_succ_py_keys), METH_NOARGS, nullptr},
    {"_native_has_pred_py_keys", noargs(&dm::native_has_pred_py_keys), METH_NOARGS, nullptr},
    {"_debug_index_rows_consistent", noargs(&dm::debug_index_rows_consistent), METH_NOARGS, nullptr},
    // (end of emitters)
    // ---- degrees ----
    {"_native_in_degree", py::as_cfunction(&dm::native_in_degree), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_out_degree", py::as_cfunction(&dm::native_out_degree), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_in_degree_pairs", noargs(&dm::native_in_degree_pairs), METH_NOARGS, nullptr},
    {"_native_out_degree_pairs", noargs(&dm::native_out_degree_pairs), METH_NOARGS, nullptr},
    {"_native_in_degree_counts", noargs(&dm::native_in_degree_counts), METH_NOARGS, nullptr},
    {"_native_out_degree_counts", noargs(&dm::native_out_degree_counts), METH_NOARGS, nullptr},
    {"_native_degree_pairs_subset", py::as_cfunction(&dm::native_degree_pairs_subset), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_native_in_degree_pairs_subset", py::as_cfunction(&dm::native_in_degree_pairs_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_out_degree_pairs_subset", py::as_cfunction(&dm::native_out_degree_pairs_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_undirected_degree_counts", noargs(&dm::native_undirected_degree_counts), METH_NOARGS, nullptr},
    {"_native_weighted_degree", py::as_cfunction(&dm::native_weighted_degree), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_degree_values", py::as_cfunction(&dm::native_weighted_degree_values),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_out_degree_values", py::as_cfunction(&dm::native_weighted_out_degree_values),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_in_degree_values", py::as_cfunction(&dm::native_weighted_in_degree_values),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"weighted_degree_exact_values", py::as_cfunction(&dm::weighted_degree_exact_values), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"weighted_degree_int_store_values", py::as_cfunction(&dm::weighted_degree_int_store_values),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"weighted_degree_float_store_values", py::as_cfunction(&dm::weighted_degree_float_store_values),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"weighted_degree_mixed_store_values", py::as_cfunction(&dm::weighted_degree_mixed_store_values),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_weighted_size_fast", py::as_cfunction(&weighted_reads::weighted_size_method<S, false>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_weighted_size_fast_float", py::as_cfunction(&weighted_reads::weighted_size_method<S, true>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_degree_subset", py::as_cfunction(&dm::native_weighted_degree_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_in_degree_subset", py::as_cfunction(&dm::native_weighted_in_degree_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_out_degree_subset", py::as_cfunction(&dm::native_weighted_out_degree_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    // (end of degrees)
    // ---- new graphs ----
    {"to_directed", noargs(&dm::copy), METH_NOARGS, "Return an independent copy of the graph (the same as copy())."},
    {"_native_copy", noargs(&dm::copy), METH_NOARGS, nullptr},
    {"_qvx_absorb_copy", py::as_cfunction(&dm::absorb_copy), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_deepcopy", py::as_cfunction(&dm::native_deepcopy), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_induced_subgraph_copy", py::as_cfunction(&dm::native_induced_subgraph_copy),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_to_undirected_deepcopy", py::as_cfunction(&dm::native_to_undirected_deepcopy),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_broadcast_node_attribute", py::as_cfunction(&attr_setters::native_broadcast_node_attribute<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_broadcast_edge_attribute", py::as_cfunction(&attr_setters::native_broadcast_edge_attribute<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_node_attribute_scalar", py::as_cfunction(&attr_setters::native_set_node_attribute_scalar<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_edge_attribute_scalar", py::as_cfunction(&attr_setters::native_set_edge_attribute_scalar<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_node_attributes_dict", py::as_cfunction(&attr_setters::native_set_node_attributes_dict<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_edge_attributes_dict", py::as_cfunction(&attr_setters::native_set_edge_attributes_dict<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_relabel_copy", py::as_cfunction(&dm::native_relabel_copy), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_compose", py::as_cfunction(&dm::native_compose), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_disjoint_union", py::as_cfunction(&dm::native_disjoint_union), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_difference", py::as_cfunction(&dm::native_difference), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_symmetric_difference", py::as_cfunction(&dm::native_symmetric_difference),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    // (end of new graphs)
    {nullptr, nullptr, 0, nullptr},
};

// A null setter makes an attribute read-only: assigning to D.graph raises AttributeError, though
// the dictionary it returns can still be edited. Every closure is null, so variants are told apart
// by function: in_degree, out_degree and degree have separate getters that pass DegreeKind::In,
// Out or Total. adj and succ share get_succ, which asks for the adjacency view with false where
// get_pred passes true. These entries are data descriptors, so under normal attribute lookup they
// win over a key of the same name in the instance's __dict__. The generic __dict__ accessors need
// instances that have room for a dictionary. The null row ends the table.
PyGetSetDef g_getset[] = {
    {"graph", &sm::get_graph<S>, nullptr, "Graph-level attribute dictionary.", nullptr},
    {"name", &sm::get_name<S>, &sm::set_name<S>,
     "The graph name, stored under the key \"name\" of the graph dictionary.", nullptr},
    {"mode", &sm::get_mode<S>, nullptr, nullptr, nullptr},
    {"compatibility_mode", &sm::get_mode<S>, nullptr, nullptr, nullptr},
    {"nodes_seq", &sm::get_nodes_seq<S>, nullptr, "Monotonic node-mutation counter.", nullptr},
    {"edges_seq", &sm::get_edges_seq<S>, nullptr, "Monotonic edge-mutation counter.", nullptr},
    // ---- view getters ----
    {"nodes", &dm::get_nodes, nullptr, "A DiNodeView of the graph's nodes.", nullptr},
    {"edges", &dm::get_edges, nullptr, "A DiEdgeView of the graph's edges.", nullptr},
    {"degree", &dm::get_degree, nullptr, "A DiDegreeView of in-degree plus out-degree.", nullptr},
    {"in_degree", &dm::get_in_degree, nullptr, "A DiDegreeView of in-degrees.", nullptr},
    {"out_degree", &dm::get_out_degree, nullptr, "A DiDegreeView of out-degrees.", nullptr},
    {"adj", &dm::get_succ, nullptr, "A DiAdjacencyView of the successor rows.", nullptr},
    {"succ", &dm::get_succ, nullptr, "A DiAdjacencyView of the successor rows.", nullptr},
    {"pred", &dm::get_pred, nullptr, "A DiAdjacencyView of the predecessor rows.", nullptr},
    // (end of view getters)
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Slot values are plain void pointers, so nothing checks at compile time that a function fits its
// slot: richcompare must take two objects and an int, and the subscript function the graph and the
// key. D[n] arrives at dm::getitem, which first checks self through as_digraph and turns a null
// result into the pending Python error. Setting Py_tp_richcompare stops the type from inheriting
// object's hash, so graphs are hashable only if Py_tp_hash is set as well. The method and getset
// tables are non-const because they must convert to void*, and they have to be defined above this
// one. The zero slot ends the list.
PyType_Slot g_slots[] = {
    QVX_BINDING_PROTOCOL_SLOTS(S),
    {Py_tp_methods, g_methods},
    {Py_tp_getset, g_getset},
    {Py_tp_richcompare, reinterpret_cast<void*>(&compare::richcompare<S>)},
    {Py_mp_subscript, reinterpret_cast<void*>(&dm::getitem)},
    {0, nullptr},
};

// Ties the slot table to the C++ type S. It has to stay below g_slots and above g_registered:
// objects of one source file that need run-time initialisation are set up in the order they are
// defined, so registration finds this description already built. It lives at namespace scope, not
// inside a function, because its address is handed to the registry and must stay valid after the
// call returns.
const py::ClassImpl g_impl = binding_class_impl<S>(g_slots);
// Registration happens as a side effect of initialising this constant while the library loads; the
// bool exists to give the call a place to run. The tables above sit in an unnamed namespace, so
// this call is what makes them reachable from other files, and without it the DiGraph type
// described here would not be registered. The order of such initialisers across source files is
// not fixed by the language, so nothing may rely on DiGraph being registered before or after
// another class. If this code is linked from a static library, the linker must be made to keep
// this object file, as it may drop one whose names no one refers to.
const bool g_registered = register_binding_type<S>(&g_impl, LedgerClass::DiGraph);

}  // namespace

}  // namespace qvx::python
