// The `MultiGraph` type: construction, the protocol slots, the method table and the type's
// registration.

#include <cstddef>

#include "python/classes/common/binding_compare.hpp"
#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/binding_tables.hpp"
#include "python/classes/common/binding_type.hpp"
#include "python/classes/common/edge_batches.hpp"
#include "python/classes/common/edge_queries.hpp"
#include "python/classes/common/multi_adjacency.hpp"
#include "python/classes/common/multi_batch_methods.hpp"
#include "python/classes/common/multi_edge_data.hpp"
#include "python/classes/common/multi_keydicts.hpp"
#include "python/classes/common/multi_methods.hpp"
#include "python/classes/common/multi_removal.hpp"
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
namespace ma = multi_adjacency;

namespace {

using S = PyMultiGraph;
using sm::noargs;

PyMethodDef g_methods[] = {
    // ---- insertion ----
    QVX_BINDING_ADDER_METHODS(S),
    // (end of insertion)
    // ---- batches ----
    QVX_MULTI_BATCH_METHODS(S),
    {"_fast_add_explicit_int_edge", py::as_cfunction(&mm::fast_add_explicit_int_edge), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_fast_add_explicit_str_edge", py::as_cfunction(&mm::fast_add_explicit_str_edge), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"fast_add_explicit_fresh_int_endpoint_edge", py::as_cfunction(&mm::fast_add_explicit_fresh_int_endpoint_edge),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    // (end of batches)
    // ---- queries ----
    QVX_MULTI_EDGE_METHODS(S),
    QVX_BINDING_COUNT_METHODS(S),
    {"neighbors", py::as_cfunction(&mm::neighbors), METH_FASTCALL | METH_KEYWORDS,
     "neighbors($self, n)\n--\n\nReturn a list of the neighbours of node n."},
    {"is_directed", noargs(&sm::constant_answer<S, false>), METH_NOARGS, "Return False: a MultiGraph is undirected."},
    {"is_multigraph", noargs(&sm::constant_answer<S, true>), METH_NOARGS, "Return True: a MultiGraph is a multigraph."},
    // (end of queries)
    // ---- private protocol ----
    QVX_BINDING_PRIVATE_METHODS(S),
    // (end of private protocol)
    // ---- removal, edge data and sync ----
    QVX_MULTI_REMOVAL_METHODS(S),
    {"get_edge_data", py::as_cfunction(&get_keyed_edge_data<S>), METH_FASTCALL | METH_KEYWORDS,
     "get_edge_data($self, u, v, key=None, default=None)\n--\n\n"
     "The attribute dict of edge (u, v, key), or the key dict of the pair when no key is given."},
    QVX_BINDING_SYNC_METHODS(S),
    {"adjacency", noargs(&ma::adjacency<S>), METH_NOARGS,
     "A new nested dict {node: {neighbour: {key: attribute dict}}}."},
    // (end of removal, edge data and sync)
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef g_getset[] = {
    QVX_BINDING_GETSETS(S),
    // ---- view getters ----
    // (end of view getters)
    // ---- removal, edge data and sync ----
    {"adj", &ma::get_adj<S>, nullptr, "Returns the adjacency dict (a new nested snapshot on every access).", nullptr},
    // (end of removal, edge data and sync)
    QVX_BINDING_GETSETS_END,
};

QVX_BINDING_TYPE_REGISTRATION(S, LedgerClass::MultiGraph);

}  // namespace

}  // namespace qvx::python
