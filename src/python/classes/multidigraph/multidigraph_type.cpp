// The `MultiDiGraph` type: construction, the protocol slots, the method table and the type's
// registration.

#include <cstddef>

#include "python/classes/common/attr_setters.hpp"
#include "python/classes/common/binding_compare.hpp"
#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/binding_tables.hpp"
#include "python/classes/common/binding_type.hpp"
#include "python/classes/common/edge_batches.hpp"
#include "python/classes/common/edge_queries.hpp"
#include "python/classes/common/multi_adjacency.hpp"
#include "python/classes/common/multi_batch_methods.hpp"
#include "python/classes/common/multi_keydicts.hpp"
#include "python/classes/common/multi_methods.hpp"
#include "python/classes/common/multi_removal.hpp"
#include "python/classes/common/multi_setters.hpp"
#include "python/classes/common/multi_copy_methods.hpp"
#include "python/classes/common/multi_derived_methods.hpp"
#include "python/classes/common/private_protocol.hpp"
#include "python/classes/common/shared_methods.hpp"
#include "python/classes/multidigraph/multidigraph_methods.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multidigraph/multidigraph_removal.hpp"
#include "python/convert/graph_classes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/types.hpp"
#include "python/classes/common/edge_list_iters.hpp"
#include "python/classes/common/multi_keydicts.hpp"
#include "python/views/multi_views.hpp"

namespace qvx::python {

namespace mdm = multidigraph_methods;
namespace sm = shared_methods;
namespace ma = multi_adjacency;

namespace {

using S = PyMultiDiGraph;
using sm::noargs;

// ---- views ----
PyObject* successor_row(PyObject* self, PyObject* n) { return views::multidigraph_row(self, n, false); }
// The true flag picks the predecessor side, where successor_row passes false. Both are registered
// with METH_O, so n arrives as the bare argument, with no signature to bind and no keyword form,
// and the function already has the type the table wants, without a cast. There is no
// guarded_object here: the result goes straight back to the interpreter, so multidigraph_row has
// to report a failure as null with the Python error set. Subscripting the graph does not come this
// way but through multidigraph_getitem in the type's slots.
PyObject* predecessor_row(PyObject* self, PyObject* n) { return views::multidigraph_row(self, n, true); }
// A getter receives the object and the closure pointer of its table entry, which is null for this
// one and therefore left unnamed. guarded_object surrounds the construction because a C++
// exception must not unwind into the interpreter's C frames; it has to become a Python error and a
// null result. The view comes back as an owning Ref, and release() passes that reference to the
// caller; returning get() instead would leave a pointer whose reference is dropped as the lambda
// ends.
PyObject* get_nodes(PyObject* self, void*) {
  return py::guarded_object([&] { return views::make_multidigraph_node_view(self).release(); });
}
// Builds the view with the same function as native_edge_view, but without that method's trial
// borrow, so reading the attribute does not itself test whether the graph is borrowed exclusively.
// A getter cannot take arguments: in G.edges(nbunch, data, keys, default) this function runs first
// and returns the view, and the call with its arguments is then made on that view. Changes to how
// those arguments are read therefore belong in the view's code and not here.
PyObject* get_edges(PyObject* self, void*) {
  return py::guarded_object([&] { return views::make_multidigraph_edge_view(self).release(); });
}
// Kind is a template parameter so that each degree attribute gets a plain function of its own to
// put in the getter table, with no need for the closure pointer. The table uses 0 for the total, 1
// for in-degrees and 2 for out-degrees, and these numbers must stay in step with what the view's
// constructor expects. Parallel edges count separately: with two edges a to b and one edge b to c,
// node b has in-degree 2, out-degree 1 and degree 3.
template <int Kind>
PyObject* get_degree(PyObject* self, void*) {
  // Kind needs no capture, being a compile-time constant; only self is taken by reference, which
  // is sound because guarded_object returns its result before this function ends. From here on
  // Kind is an ordinary run-time argument, so the compiler will accept a number that the view does
  // not know. A new kind therefore has to be added to the view first and to the getter table
  // afterwards.
  return py::guarded_object([&] { return views::make_multidigraph_degree_view(self, Kind).release(); });
}
// (end of views)

PyMethodDef g_methods[] = {
    // ---- insertion ----
    QVX_BINDING_ADDER_METHODS(S),
    // (end of insertion)
    // ---- batches ----
    QVX_MULTI_BATCH_METHODS(S),
    // (end of batches)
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
    // ---- views ----
    {"_native_successor_row", &successor_row, METH_O, "A MultiDiAtlasView of n's successor row."},
    {"_native_predecessor_row", &predecessor_row, METH_O, "A MultiDiAtlasView of n's predecessor row."},
    {"_native_guarded_edge_list_iter",
     py::as_cfunction(&edge_list_iters::native_guarded_edge_list_iter<S, py::ClassId::MultiDiGraphGuardedEdgeListIter>),
     METH_FASTCALL | METH_KEYWORDS, "An iterator over items[0], items[1], ... that fails once the graph changes."},
    // (end of views)
    // ---- removal, snapshots and row orders ----
    QVX_MULTI_REMOVAL_METHODS(S),
    {"adjacency", noargs(&ma::adjacency<S>), METH_NOARGS,
     "A new nested dict {node: {successor: {key: attribute dict}}}."},
    // (end of removal, snapshots and row orders)
    // ---- degrees, weighted degrees and attribute setters ----
    {"_native_in_degree_pairs", noargs(&mdm::native_in_degree_pairs), METH_NOARGS, nullptr},
    {"_native_out_degree_pairs", noargs(&mdm::native_out_degree_pairs), METH_NOARGS, nullptr},
    {"number_of_edges_between", py::as_cfunction(&multi_methods::number_of_edges_between<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_in_degree", py::as_cfunction(&mdm::native_in_degree), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_out_degree", py::as_cfunction(&mdm::native_out_degree), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_degree_pairs_subset", py::as_cfunction(&mdm::native_degree_pairs_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_in_degree_pairs_subset", py::as_cfunction(&mdm::native_in_degree_pairs_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_out_degree_pairs_subset", py::as_cfunction(&mdm::native_out_degree_pairs_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_degree", py::as_cfunction(&mdm::native_weighted_degree), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_in_degree", py::as_cfunction(&mdm::native_weighted_in_degree),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_out_degree", py::as_cfunction(&mdm::native_weighted_out_degree),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"native_weighted_directional_degree", py::as_cfunction(&mdm::native_weighted_directional_degree),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_degree_subset", py::as_cfunction(&mdm::native_weighted_degree_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_in_degree_subset", py::as_cfunction(&mdm::native_weighted_in_degree_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_out_degree_subset", py::as_cfunction(&mdm::native_weighted_out_degree_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_weighted_size_fast", py::as_cfunction(&mdm::weighted_size_fast), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_node_attribute_scalar", py::as_cfunction(&attr_setters::native_set_node_attribute_scalar<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_node_attributes_dict", py::as_cfunction(&attr_setters::native_set_node_attributes_dict<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_edge_attribute_scalar_multi",
     py::as_cfunction(&attr_setters::native_set_edge_attribute_scalar_multi<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    // (end of degrees, weighted degrees and attribute setters)
    // ---- copies, pickling and derived graphs ----
    QVX_MULTI_COPY_METHODS(S),
    {"to_directed", noargs(&multi_copy_methods::copy<S>), METH_NOARGS,
     "Return a copy of the graph (it is directed)."},
    QVX_MULTI_DERIVED_METHODS(S),
    {"reverse", py::as_cfunction(&mdm::reverse), METH_FASTCALL | METH_KEYWORDS,
     "reverse($self, deep=False)\n--\n\nReturn a new MultiDiGraph with every edge turned around, keys kept."},
    {"to_undirected", noargs(&mdm::to_undirected), METH_NOARGS,
     "Return a MultiGraph of the edges; arcs joining the same nodes under equal keys become one edge."},
    {"_native_to_directed_deepcopy", noargs(&mdm::native_to_directed_deepcopy), METH_NOARGS, nullptr},
    {"_native_to_undirected_deepcopy", py::as_cfunction(&mdm::native_to_undirected_deepcopy),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_absorb_digraph_keyed", py::as_cfunction(&mdm::absorb_digraph_keyed), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_qvx_absorb_graph_bidirected", py::as_cfunction(&mdm::absorb_graph_bidirected), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    // (end of copies, pickling and derived graphs)
    {nullptr, nullptr, 0, nullptr},
};

// The interpreter reads this array up to the closing entry, so new attributes must go before
// QVX_BINDING_GETSETS_END. The descriptors made from it keep pointing at its entries, which is why
// it has static storage and must not become a local. A null setter makes an attribute read-only:
// assigning to G.nodes raises AttributeError. adj and succ share one getter and show the same
// successor side. They and pred build a nested snapshot on each access, so a loop should fetch it
// once and keep it, and should not expect later edges to appear in it.
PyGetSetDef g_getset[] = {
    QVX_BINDING_GETSETS(S),
    // ---- view getters ----
    {"nodes", &get_nodes, nullptr, "A view of the nodes and their attribute dicts.", nullptr},
    {"edges", &get_edges, nullptr, "A view of the keyed edges; G.edges(nbunch, data, keys, default).", nullptr},
    {"degree", &get_degree<0>, nullptr, "A view of the nodes' total degrees (every key counts).", nullptr},
    {"in_degree", &get_degree<1>, nullptr, "A view of the nodes' in-degrees (every key counts).", nullptr},
    {"out_degree", &get_degree<2>, nullptr, "A view of the nodes' out-degrees (every key counts).", nullptr},
    // (end of view getters)
    // ---- removal, snapshots and row orders ----
    {"adj", &ma::get_adj<S>, nullptr, "The successor adjacency (a new nested snapshot on every access).", nullptr},
    {"succ", &ma::get_adj<S>, nullptr, "The successor adjacency (a new nested snapshot on every access).", nullptr},
    {"pred", &ma::get_pred<S>, nullptr, "The predecessor adjacency (a new nested snapshot on every access).",
     nullptr},
    // (end of removal, snapshots and row orders)
    QVX_BINDING_GETSETS_END,
};

// The shared registration, with G[u] answered by the row view.
QVX_BINDING_TYPE_REGISTRATION(S, LedgerClass::MultiDiGraph, {Py_mp_subscript, reinterpret_cast<void*>(&views::multidigraph_getitem)});

}  // namespace

}  // namespace qvx::python
