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
#include "python/classes/common/multi_copy_methods.hpp"
#include "python/classes/common/multi_derived_methods.hpp"
#include "python/classes/common/multi_set_operations.hpp"
#include "python/classes/common/private_protocol.hpp"
#include "python/classes/common/shared_methods.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/classes/multigraph/multigraph_removal.hpp"
#include "python/convert/graph_classes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/types.hpp"
#include "python/views/multi_views.hpp"

namespace qvx::python {

namespace mm = multigraph_methods;
namespace sm = shared_methods;
namespace ma = multi_adjacency;

namespace {

using S = PyMultiGraph;
using sm::noargs;

// The interpreter reads this table up to the entry whose name is null, so a new method must go
// above that last line. An entry's flags fix the C signature that is called: METH_FASTCALL |
// METH_KEYWORDS passes an argument array, a count and a tuple of keyword names, while METH_NOARGS
// passes the object and a null. The casts hide the function's real type, so flags that do not fit
// it still compile and then hand it the wrong arguments. The table has static storage because the
// method descriptors made from it keep pointing into it.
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
    // ---- copies and pickling ----
    QVX_MULTI_COPY_METHODS(S),
    {"to_undirected", noargs(&multi_copy_methods::copy<S>), METH_NOARGS,
     "Return a copy of the graph (it is undirected)."},
    {"to_directed", noargs(&mm::to_directed), METH_NOARGS,
     "Return a MultiDiGraph with one directed edge per direction for every edge."},
    {"_native_to_undirected_deepcopy", noargs(&mm::native_to_undirected_deepcopy), METH_NOARGS, nullptr},
    {"_native_to_directed_deepcopy", noargs(&mm::native_to_directed_deepcopy), METH_NOARGS, nullptr},
    // (end of copies and pickling)
    // ---- set operations ----
    // (with subgraphs and native copies)
    QVX_MULTI_DERIVED_METHODS(S),
    // (end of set operations)
    // ---- reads, weighted degrees and node setters ----
    {"number_of_edges_between", py::as_cfunction(&multi_methods::number_of_edges_between<S>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_edge_key_set", py::as_cfunction(&multi_methods::native_edge_key_set<S>), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_native_node_keys", noargs(&mm::native_node_keys), METH_NOARGS, nullptr},
    {"_nbunch_present", py::as_cfunction(&mm::nbunch_present), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_has_adj_py_keys", noargs(&mm::native_has_adj_py_keys), METH_NOARGS, nullptr},
    {"_native_adjacency_dict", noargs(&ma::adjacency_dict_cached<S>), METH_NOARGS, nullptr},
    {"_native_weighted_degree", py::as_cfunction(&mm::native_weighted_degree), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_degree_subset", py::as_cfunction(&mm::native_weighted_degree_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_weighted_size_fast", py::as_cfunction(&mm::weighted_size_fast), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_node_attribute_scalar", py::as_cfunction(&mm::native_set_node_attribute_scalar),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_node_attributes_dict", py::as_cfunction(&mm::native_set_node_attributes_dict),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_edge_attribute_scalar_multi", py::as_cfunction(&mm::native_set_edge_attribute_scalar_multi),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_edge_view_list", py::as_cfunction(&mm::native_edge_view_list), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_mg_edges_nbunch_no_data", py::as_cfunction(&mm::native_mg_edges_nbunch_no_data),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_mg_edges_nbunch_data", py::as_cfunction(&mm::native_mg_edges_nbunch_data), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_native_mg_edges_nbunch_data_key", py::as_cfunction(&mm::native_mg_edges_nbunch_data_key),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_to_dict_of_dicts_live", noargs(&mm::native_to_dict_of_dicts_live), METH_NOARGS, nullptr},
    {"_native_neighbors_iter", py::as_cfunction(&mm::native_neighbors_iter), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_has_edge_uncached_string_control", py::as_cfunction(&mm::native_has_edge_uncached_string_control),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_selfloop_nodes", noargs(&mm::native_selfloop_nodes), METH_NOARGS, nullptr},
    {"_native_generate_adjlist_lines", py::as_cfunction(&mm::native_generate_adjlist_lines),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    // (end of reads, weighted degrees and node setters)
    {nullptr, nullptr, 0, nullptr},
};

// ---- view getters ----
PyObject* get_nodes(PyObject* self, void*) {
  // The view is made inside the guard because a C++ exception must not unwind through the
  // interpreter's C frames that called the getter. release() gives up the C++ owner's reference
  // without dropping it, so the caller receives the new reference a getter has to return.
  // Returning the bare pointer while the owner still held it would let the owner's destructor drop
  // that reference first.
  return py::guarded_object([&] { return views::make_multigraph_node_view(self).release(); });
}
// The property itself takes no options. In G.edges(data=True, keys=True) this getter runs first
// and returns a view, and the arguments then go to a call on that view, so the shape of the result
// is chosen in the view's code and not here. The table entry has a null setter, so assigning to
// G.edges raises AttributeError instead of replacing the view.
PyObject* get_edges(PyObject* self, void*) {
  // The getter stores nothing itself: it asks the view maker again on every access. The lambda may
  // capture `self` by reference because its result is what the getter returns, so it has finished
  // before the parameter goes out of scope.
  return py::guarded_object([&] { return views::make_multigraph_edge_view(self).release(); });
}
// A degree counts edge ends, not neighbours, as the doc text of its table entry says. With keys 0
// and 1 between a and b and one self-loop on a, the degree of a is 1 + 1 + 2 = 4, although its
// only neighbours are a and b.
PyObject* get_degree(PyObject* self, void*) {
  // The unnamed second parameter of the getters is the closure pointer of the table entry. It is
  // null for nodes, edges and degree, so a getter cannot tell from it which attribute was asked
  // for; that is why each attribute has its own function naming its own view maker.
  return py::guarded_object([&] { return views::make_multigraph_degree_view(self).release(); });
}
// (end of view getters)

PyGetSetDef g_getset[] = {
    QVX_BINDING_GETSETS(S),
    // ---- view getters ----
    {"nodes", &get_nodes, nullptr, "A view of the nodes and their attribute dicts.", nullptr},
    {"edges", &get_edges, nullptr, "A view of the keyed edges; G.edges(data=, keys=) picks the shape.", nullptr},
    {"degree", &get_degree, nullptr, "A view of the nodes' degrees (every key counts, a self-loop's twice).", nullptr},
    // (end of view getters)
    // ---- removal, edge data and sync ----
    {"adj", &ma::get_adj<S>, nullptr, "Returns the adjacency dict (a new nested snapshot on every access).", nullptr},
    // (end of removal, edge data and sync)
    QVX_BINDING_GETSETS_END,
};

// The shared registration, with G[u] answered by the row view.
QVX_BINDING_TYPE_REGISTRATION(S, LedgerClass::MultiGraph, {Py_mp_subscript, reinterpret_cast<void*>(&views::multigraph_getitem)});

}  // namespace

}  // namespace qvx::python
