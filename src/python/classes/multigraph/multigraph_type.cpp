// The `MultiGraph` type: construction, the protocol slots, the method table and the type's
// registration.

#include <cstddef>

#include "python/classes/common/binding_compare.hpp"
#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/binding_type.hpp"
#include "python/classes/common/edge_batches.hpp"
#include "python/classes/common/edge_queries.hpp"
#include "python/classes/common/multi_edge_data.hpp"
#include "python/classes/common/multi_removal.hpp"
#include "python/classes/common/multi_sync.hpp"
#include "python/classes/common/private_protocol.hpp"
#include "python/classes/common/shared_methods.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/classes/multigraph/multigraph_removal.hpp"
#include "python/convert/graph_classes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/types.hpp"

namespace qvx::python {

namespace mm = multigraph_methods;
namespace sm = shared_methods;
namespace mr = multi_removal;
namespace me = multi_edge_data;
namespace ms = multi_sync;

namespace {

using S = PyMultiGraph;
using sm::noargs;

PyMethodDef g_methods[] = {
    // ---- insertion ----
    {"add_node", py::as_cfunction(&sm::add_node<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add a single node with optional attributes."},
    {"add_edge", py::as_cfunction(&mm::add_edge), METH_FASTCALL | METH_KEYWORDS,
     "Add an edge between u and v under `key` (chosen when None); returns the edge's key."},
    {"add_nodes_from", py::as_cfunction(&sm::add_nodes_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add multiple nodes, each optionally an (node, attr_dict) pair."},
    {"add_edges_from", py::as_cfunction(&sm::add_edges_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add all the edges in ebunch_to_add: (u, v), (u, v, data or key), (u, v, key, data)."},
    {"add_weighted_edges_from", py::as_cfunction(&sm::add_weighted_edges_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add weighted edges from (u, v, w) triples."},
    {"update", py::as_cfunction(&sm::update<S>), METH_FASTCALL | METH_KEYWORDS, "Update the graph using nodes/edges."},
    // (end of insertion)
    // ---- batches ----
    {"_try_add_edges_from_batch", py::as_cfunction(&mm::try_add_edges_from_batch), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_try_add_nodes_from_batch", py::as_cfunction(&batch_methods::try_add_nodes_from_batch<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_fast_add_int_nodes", py::as_cfunction(&batch_methods::fast_add_int_nodes<S>), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_try_add_attr_edges_from_batch", py::as_cfunction(&mm::try_add_attr_edges_from_batch),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_try_add_str_keyed_edges_from_batch", py::as_cfunction(&mm::try_add_str_keyed_edges_from_batch),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"try_add_fresh_int_prefix_str_keyed_edges_from_batch",
     py::as_cfunction(&mm::try_add_fresh_int_prefix_str_keyed_edges_from_batch), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_native_add_keyed_edges_no_data", py::as_cfunction(&mm::native_add_keyed_edges_no_data),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_fast_add_explicit_int_edge", py::as_cfunction(&mm::fast_add_explicit_int_edge), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_fast_add_explicit_str_edge", py::as_cfunction(&mm::fast_add_explicit_str_edge), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"fast_add_explicit_fresh_int_endpoint_edge", py::as_cfunction(&mm::fast_add_explicit_fresh_int_endpoint_edge),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    // (end of batches)
    // ---- queries ----
    {"has_node", py::as_cfunction(&sm::has_node<S>), METH_FASTCALL | METH_KEYWORDS,
     "has_node($self, n)\n--\n\nReturn True if graph has node n."},
    {"has_edge", py::as_cfunction(&mm::has_edge), METH_FASTCALL | METH_KEYWORDS,
     "has_edge($self, u, v, key=None)\n--\n\nReturn True if the graph has an edge between u and v (with that key)."},
    {"neighbors", py::as_cfunction(&mm::neighbors), METH_FASTCALL | METH_KEYWORDS,
     "neighbors($self, n)\n--\n\nReturn a list of the neighbours of node n."},
    {"number_of_nodes", noargs(&sm::number_of_nodes<S>), METH_NOARGS, "Number of nodes in the graph."},
    {"order", noargs(&sm::number_of_nodes<S>), METH_NOARGS, "Alias of number_of_nodes."},
    {"number_of_edges", py::as_cfunction(&mm::number_of_edges), METH_FASTCALL | METH_KEYWORDS,
     "Number of edges in the graph, or between u and v."},
    {"size", py::as_cfunction(&compare::size<S>), METH_FASTCALL | METH_KEYWORDS,
     "Number of edges, or the sum of the weight attribute (1.0 where missing)."},
    {"is_directed", noargs(&sm::constant_answer<S, false>), METH_NOARGS, "Return False: a MultiGraph is undirected."},
    {"is_multigraph", noargs(&sm::constant_answer<S, true>), METH_NOARGS, "Return True: a MultiGraph is a multigraph."},
    {"decision_records", noargs(&sm::decision_records<S>), METH_NOARGS,
     "The decision records of the graph's evidence ledger, oldest first."},
    {"drain_decision_records", noargs(&sm::drain_decision_records<S>), METH_NOARGS,
     "Take the decision records out of the graph's evidence ledger, oldest first."},
    // (end of queries)
    // ---- removal, edge data and sync ----
    {"remove_node", py::as_cfunction(&removal::remove_node<S>), METH_FASTCALL | METH_KEYWORDS,
     "remove_node($self, n)\n--\n\nRemove node n and all its edges."},
    {"remove_nodes_from", py::as_cfunction(&removal::remove_nodes_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "remove_nodes_from($self, nodes)\n--\n\nRemove the nodes of an iterable that are in the graph."},
    {"remove_edge", py::as_cfunction(&mr::remove_edge<S>), METH_FASTCALL | METH_KEYWORDS,
     "remove_edge($self, u, v, key=None)\n--\n\nRemove the edge u-v with that key (the last one added when None)."},
    {"remove_edges_from", py::as_cfunction(&mr::remove_edges_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "remove_edges_from($self, ebunch)\n--\n\nRemove the edges of (u, v) or (u, v, key) tuples; absent ones are "
     "skipped."},
    {"clear", noargs(&removal::clear<S>), METH_NOARGS, "Remove all nodes, edges and graph attributes."},
    {"clear_edges", noargs(&removal::clear_edges<S>), METH_NOARGS, "Remove all edges, keeping the nodes."},
    {"get_edge_data", py::as_cfunction(&me::get_edge_data<S>), METH_FASTCALL | METH_KEYWORDS,
     "get_edge_data($self, u, v, key=None, default=None)\n--\n\n"
     "The attribute dict of edge (u, v, key), or the key dict of the pair when no key is given."},
    {"has_live_edge_key_view", py::as_cfunction(&me::has_live_edge_key_view<S>), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_qvx_keydict_store", py::as_cfunction(&me::keydict_store<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_keydict_remove", py::as_cfunction(&me::keydict_remove<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_sync_attrs_to_inner", noargs(&ms::sync_attrs_to_inner<S>), METH_NOARGS, nullptr},
    {"_qvx_sync_edge_attrs_to_inner", noargs(&sm::sync_edge_attrs_to_inner<S>), METH_NOARGS, nullptr},
    {"adjacency", noargs(&ms::adjacency<S>), METH_NOARGS,
     "A new nested dict {node: {neighbour: {key: attribute dict}}}."},
    {"adjacency_dict_cached", noargs(&ms::adjacency_dict_cached<S>), METH_NOARGS, nullptr},
    {"rebuild_adjacency_cache", noargs(&ms::rebuild_adjacency_cache<S>), METH_NOARGS, nullptr},
    {"_qvx_set_row_orders", py::as_cfunction(&ms::set_row_orders<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_reorder_rows_like", py::as_cfunction(&ms::reorder_rows_like<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    // (end of removal, edge data and sync)
    // ---- private protocol ----
    {"_qvx_node_key_dict", noargs(&sm::node_key_dict<S>), METH_NOARGS, nullptr},
    {"_qvx_native_node_iter", noargs(&sm::native_node_iter<S>), METH_NOARGS, nullptr},
    {"_qvx_record_recovery", py::as_cfunction(&sm::record_recovery<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_revision", noargs(&sm::revision<S>), METH_NOARGS, nullptr},
    {"_qvx_register_gc_dict", py::as_cfunction(&sm::register_gc_dict<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_set_private_node_override", noargs(&sm::set_private_override<S, &GraphHead::node_override_set>),
     METH_NOARGS, nullptr},
    {"_qvx_set_private_adj_override", noargs(&sm::set_private_override<S, &GraphHead::adj_override_set>),
     METH_NOARGS, nullptr},
    // (end of private protocol)
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef g_getset[] = {
    {"graph", &sm::get_graph<S>, nullptr, "Graph-level attribute dictionary.", nullptr},
    {"name", &sm::get_name<S>, &sm::set_name<S>,
     "The graph name, stored under the key \"name\" of the graph dictionary.", nullptr},
    {"mode", &sm::get_mode<S>, nullptr, nullptr, nullptr},
    {"compatibility_mode", &sm::get_mode<S>, nullptr, nullptr, nullptr},
    {"nodes_seq", &sm::get_nodes_seq<S>, nullptr, "Monotonic node-mutation counter.", nullptr},
    {"edges_seq", &sm::get_edges_seq<S>, nullptr, "Monotonic edge-mutation counter.", nullptr},
    // ---- view getters ----
    // (end of view getters)
    // ---- removal, edge data and sync ----
    {"adj", &ms::get_adj<S>, nullptr, "Returns the adjacency dict (a new nested snapshot on every access).", nullptr},
    // (end of removal, edge data and sync)
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot g_slots[] = {
    QVX_BINDING_PROTOCOL_SLOTS(S),
    {Py_tp_methods, g_methods},
    {Py_tp_getset, g_getset},
    {0, nullptr},
};

const py::ClassImpl g_impl = binding_class_impl<S>(g_slots);
const bool g_registered = register_binding_type<S>(&g_impl, LedgerClass::MultiGraph);

}  // namespace

}  // namespace qvx::python
