// The `MultiDiGraph` type: construction, the protocol slots, the method table and the type's
// registration.

#include <cstddef>

#include "python/classes/common/binding_compare.hpp"
#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/binding_tables.hpp"
#include "python/classes/common/binding_type.hpp"
#include "python/classes/common/edge_queries.hpp"
#include "python/classes/common/multi_adjacency.hpp"
#include "python/classes/common/multi_keydicts.hpp"
#include "python/classes/common/multi_methods.hpp"
#include "python/classes/common/multi_removal.hpp"
#include "python/classes/common/private_protocol.hpp"
#include "python/classes/common/shared_methods.hpp"
#include "python/classes/multidigraph/multidigraph_methods.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multidigraph/multidigraph_removal.hpp"
#include "python/convert/graph_classes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/types.hpp"

namespace qvx::python {

namespace mdm = multidigraph_methods;
namespace sm = shared_methods;
namespace mr = multi_removal;
namespace mk = multi_keydicts;
namespace ma = multi_adjacency;

namespace {

using S = PyMultiDiGraph;
using sm::noargs;

PyMethodDef g_methods[] = {
    // ---- insertion ----
    QVX_BINDING_ADDER_METHODS(S),
    // (end of insertion)
    // ---- queries ----
    QVX_MULTI_EDGE_METHODS(S),
    QVX_BINDING_COUNT_METHODS(S),
    {"successors", py::as_cfunction(&mdm::successors), METH_FASTCALL | METH_KEYWORDS,
     "successors($self, n)\n--\n\nReturn a list of the successors of node n."},
    {"neighbors", py::as_cfunction(&mdm::neighbors), METH_FASTCALL | METH_KEYWORDS,
     "neighbors($self, n)\n--\n\nReturn a list of the successors of node n."},
    {"predecessors", py::as_cfunction(&mdm::predecessors), METH_FASTCALL | METH_KEYWORDS,
     "predecessors($self, n)\n--\n\nReturn a list of the predecessors of node n."},
    {"is_directed", noargs(&sm::constant_answer<S, true>), METH_NOARGS, "Return True: a MultiDiGraph is directed."},
    {"is_multigraph", noargs(&sm::constant_answer<S, true>), METH_NOARGS,
     "Return True: a MultiDiGraph is a multigraph."},
    // (end of queries)
    // ---- edge data ----
    {"get_edge_data", py::as_cfunction(&mdm::get_edge_data), METH_FASTCALL | METH_KEYWORDS,
     "get_edge_data($self, u, v, key=None, default=None)\n--\n\n"
     "The attribute dict of the edge from u to v under key, or the pair's {key: attribute dict}."},
    // (end of edge data)
    // ---- private protocol ----
    QVX_BINDING_PRIVATE_METHODS(S),
    QVX_BINDING_SYNC_METHODS(S),
    {"_qvx_set_private_dir_override", noargs(&sm::set_private_override<S, &GraphHead::dir_override_set>), METH_NOARGS,
     nullptr},
    // (end of private protocol)
    // ---- removal, snapshots and row orders ----
    {"remove_node", py::as_cfunction(&removal::remove_node<S>), METH_FASTCALL | METH_KEYWORDS,
     "remove_node($self, n)\n--\n\nRemove node n and all its edges."},
    {"remove_nodes_from", py::as_cfunction(&removal::remove_nodes_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "remove_nodes_from($self, nodes)\n--\n\nRemove the nodes of an iterable that are in the graph."},
    {"remove_edge", py::as_cfunction(&mr::remove_edge<S>), METH_FASTCALL | METH_KEYWORDS,
     "remove_edge($self, u, v, key=None)\n--\n\nRemove the edge u->v with that key (the last one added when None)."},
    {"remove_edges_from", py::as_cfunction(&mr::remove_edges_from<S>), METH_FASTCALL | METH_KEYWORDS,
     "remove_edges_from($self, ebunch)\n--\n\nRemove the edges of (u, v) or (u, v, key) tuples; absent ones are "
     "skipped."},
    {"clear", noargs(&removal::clear<S>), METH_NOARGS, "Remove all nodes, edges and graph attributes."},
    {"clear_edges", noargs(&removal::clear_edges<S>), METH_NOARGS, "Remove all edges, keeping the nodes."},
    {"has_live_edge_key_view", py::as_cfunction(&mk::has_live_edge_key_view<S>), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_qvx_keydict_store", py::as_cfunction(&mk::keydict_store<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_keydict_remove", py::as_cfunction(&mk::keydict_remove<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"adjacency", noargs(&ma::adjacency<S>), METH_NOARGS,
     "A new nested dict {node: {successor: {key: attribute dict}}}."},
    {"adjacency_dict_cached", noargs(&ma::adjacency_dict_cached<S>), METH_NOARGS, nullptr},
    {"rebuild_adjacency_cache", noargs(&ma::rebuild_adjacency_cache<S>), METH_NOARGS, nullptr},
    {"_qvx_set_row_orders", py::as_cfunction(&ma::set_row_orders<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_reorder_rows_like", py::as_cfunction(&ma::reorder_rows_like<S>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    // (end of removal, snapshots and row orders)
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef g_getset[] = {
    QVX_BINDING_GETSETS(S),
    // ---- view getters ----
    // (end of view getters)
    // ---- removal, snapshots and row orders ----
    {"adj", &ma::get_adj<S>, nullptr, "The successor adjacency (a new nested snapshot on every access).", nullptr},
    {"succ", &ma::get_adj<S>, nullptr, "The successor adjacency (a new nested snapshot on every access).", nullptr},
    {"pred", &ma::get_pred<S>, nullptr, "The predecessor adjacency (a new nested snapshot on every access).",
     nullptr},
    // (end of removal, snapshots and row orders)
    QVX_BINDING_GETSETS_END,
};

QVX_BINDING_TYPE_REGISTRATION(S, LedgerClass::MultiDiGraph);

}  // namespace

}  // namespace qvx::python
