// The `MultiGraph` type: construction, the protocol slots, the method table and the type's
// registration.

#include <cstddef>

#include "python/classes/common/binding_compare.hpp"
#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/binding_type.hpp"
#include "python/classes/common/edge_queries.hpp"
#include "python/classes/common/multi_methods.hpp"
#include "python/classes/common/private_protocol.hpp"
#include "python/classes/common/shared_methods.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/convert/graph_classes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/types.hpp"

namespace qvx::python {

namespace mm = multigraph_methods;
namespace sm = shared_methods;

namespace {

using S = PyMultiGraph;
using sm::noargs;

PyMethodDef g_methods[] = {
    // ---- insertion ----
    {"add_node", py::as_cfunction(&sm::add_node<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add a single node with optional attributes."},
    {"add_edge", py::as_cfunction(&multi_methods::add_edge<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add an edge between u and v under `key` (chosen when None); returns the edge's key."},
    {"add_nodes_from", py::as_cfunction(&sm::add_nodes_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add multiple nodes, each optionally an (node, attr_dict) pair."},
    {"add_edges_from", py::as_cfunction(&sm::add_edges_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add all the edges in ebunch_to_add: (u, v), (u, v, data or key), (u, v, key, data)."},
    {"add_weighted_edges_from", py::as_cfunction(&sm::add_weighted_edges_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "Add weighted edges from (u, v, w) triples."},
    {"update", py::as_cfunction(&sm::update<S>), METH_FASTCALL | METH_KEYWORDS, "Update the graph using nodes/edges."},
    // (end of insertion)
    // ---- queries ----
    {"has_node", py::as_cfunction(&sm::has_node<S>), METH_FASTCALL | METH_KEYWORDS,
     "has_node($self, n)\n--\n\nReturn True if graph has node n."},
    {"has_edge", py::as_cfunction(&multi_methods::has_edge<S>), METH_FASTCALL | METH_KEYWORDS,
     "has_edge($self, u, v, key=None)\n--\n\nReturn True if the graph has an edge between u and v (with that key)."},
    {"neighbors", py::as_cfunction(&mm::neighbors), METH_FASTCALL | METH_KEYWORDS,
     "neighbors($self, n)\n--\n\nReturn a list of the neighbours of node n."},
    {"number_of_nodes", noargs(&sm::number_of_nodes<S>), METH_NOARGS, "Number of nodes in the graph."},
    {"order", noargs(&sm::number_of_nodes<S>), METH_NOARGS, "Alias of number_of_nodes."},
    {"number_of_edges", py::as_cfunction(&multi_methods::number_of_edges<S>), METH_FASTCALL | METH_KEYWORDS,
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
