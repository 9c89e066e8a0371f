// The `Graph` type: object lifecycle, construction of an empty graph, the protocol slots, the method
// table and the type's registration.

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "python/classes/common/binding_type.hpp"
#include "python/classes/common/edge_queries.hpp"
#include "python/classes/common/private_protocol.hpp"
#include "python/classes/common/shared_methods.hpp"
#include "python/classes/graph/graph_batch.hpp"
#include "python/classes/graph/graph_build.hpp"
#include "python/classes/graph/graph_emit_rules.hpp"
#include "python/classes/graph/graph_insert.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/decision_records_py.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/classes/common/attr_setters.hpp"
#include "python/py/types.hpp"
#include "python/views/graph_views.hpp"
#include "runtime/compat_mode.hpp"

namespace qvx::python {

namespace gm = graph_methods;
namespace sm = shared_methods;

// The type is looked up by its class id on each call, so no pointer to it is kept in this file.
// The tables below only describe the type; this function is how C++ code elsewhere gets at the
// resulting type object.
PyTypeObject* graph_type() { return py::type_object(py::ClassId::Graph); }

// Fixes the shared iterator template to PyGraph behind an ordinary function with external linkage,
// so a caller can iterate a graph's nodes from a plain PyObject pointer without naming PyGraph or
// instantiating the template itself.
py::Ref graph_node_iter(PyObject* graph) { return sm::node_iter<PyGraph>(graph); }

namespace {

// ---- tables ----

PyObject* get_nodes(PyObject* self, void*) {
  // A getter must hand the interpreter a reference of its own, so release() gives up the view's
  // reference instead of letting the temporary Ref drop it on return. The body runs inside
  // guarded_object because a C++ exception must not unwind into the interpreter's C frames.
  // Nothing is stored on the graph here, unlike in get_adj.
  return py::guarded_object([&] { return views::make_node_view(self).release(); });
}
// The unnamed second parameter is the closure pointer of the g_getset entry. Those entries pass
// null for it, so the getter depends on self alone.
PyObject* get_edges(PyObject* self, void*) {
  // The view is made from the Python object, not from the PyGraph inside it, and no with_shared
  // access is held around the call. Ownership passes out through release(), as in get_nodes.
  return py::guarded_object([&] { return views::make_edge_view(self).release(); });
}
// Reading the attribute computes no degrees in this function; it only makes the view. The weighted
// and subset forms are reached by calling the returned object, which is why this is a getter and
// not an entry in g_methods.
PyObject* get_degree(PyObject* self, void*) {
  // If making the view throws, release() is never reached, so no half-owned reference escapes and
  // guarded_object deals with the exception.
  return py::guarded_object([&] { return views::make_degree_view(self).release(); });
}
// The graph's one adjacency view, made on first read.
PyObject* get_adj(PyObject* self, void*) {
  // Check, build, check again: the lock is taken once to look for an existing view and once to
  // publish a new one, and is free while the view is built. Say threads A and B both find adj_view
  // empty and both build. A locks first and stores its view; B then finds the field set, leaves it
  // alone and returns A's view. Both callers get the same object, so identity holds across reads.
  return py::guarded_object([&] {
    // The explicit GraphHead& return type matters: a lambda without it would return by value, and
    // a head holding a std::mutex cannot be copied. The reference is used after with_shared has
    // returned, which works because the caller's reference to self keeps the graph alive for the
    // whole getter. From here on adj_view is guarded by adj_view_lock, not by the shared access,
    // so other code touching that field has to take the same lock.
    GraphHead& head = with_shared(self, [](PyGraph& s) -> GraphHead& { return s.head; });
    {
      // The enclosing braces end this lock before the view is built. std::mutex is not recursive,
      // so if building under it ever led back to this getter on the same thread, the thread would
      // block on itself.
      std::lock_guard<std::mutex> lk(head.adj_view_lock);
      // The inner Ref is a copy with its own reference, and release() hands out that one. Calling
      // release() on head.adj_view itself would empty the cached field and give the graph's own
      // reference away. This is the usual path once the view exists.
      if (head.adj_view) return py::Ref(head.adj_view).release();
    }
    // Built with no lock held, so two threads may each make one; the second check settles which is
    // kept. If this throws, adj_view is still empty and the next read tries again. The declaration
    // order also counts: view comes before the second lock, and locals are destroyed in reverse,
    // so a surplus view is dropped only after the mutex has been released, and its deallocation
    // never runs under the lock.
    py::Ref view = views::make_adjacency_view(self);
    // Held through the return statement, so the field cannot change between the check, the store
    // and the copy that is handed out.
    std::lock_guard<std::mutex> lk(head.adj_view_lock);
    // The test must be repeated because another thread may have stored its view since the first
    // lock was released. Overwriting it would leave callers holding two different adjacency views
    // of one graph. The assignment copies the Ref, so the head owns a reference separate from the
    // local one.
    if (!head.adj_view) head.adj_view = view;
    // Returns what the field holds, not the local view, since the two differ when another thread
    // stored first. As above, a copy is released so that the head keeps its reference.
    return py::Ref(head.adj_view).release();
  });
}

using shared_methods::noargs;

// The flags must match the C signature of each function, because the casts to PyCFunction hide a
// mismatch from the compiler: METH_NOARGS and METH_O receive self and one object, while
// METH_FASTCALL | METH_KEYWORDS receives an argument array, a count and the keyword names. Several
// names share one function, so a change to gm::copy also reaches to_undirected and _native_copy.
// Docstrings with the "--" line give inspect a signature, as for has_edge. The two override
// setters differ only in the GraphHead member passed as a template argument. The table needs
// static storage, since method descriptors keep pointers into it, and the null entry ends it.
PyMethodDef g_methods[] = {
    {"add_node", py::as_cfunction(&sm::add_node<PyGraph>), METH_FASTCALL | METH_KEYWORDS,
     "Add a single node with optional attributes."},
    {"add_edge", py::as_cfunction(&sm::add_edge<PyGraph>), METH_FASTCALL | METH_KEYWORDS,
     "Add an edge between u and v with optional attributes."},
    {"add_weighted_edges_from", py::as_cfunction(&sm::add_weighted_edges_from<PyGraph>), METH_FASTCALL | METH_KEYWORDS,
     "Add weighted edges from an iterable of (u, v, weight) triples."},
    {"add_nodes_from", py::as_cfunction(&sm::add_nodes_from<PyGraph>), METH_FASTCALL | METH_KEYWORDS,
     "Add multiple nodes, each optionally an (node, attr_dict) pair."},
    {"add_edges_from", py::as_cfunction(&sm::add_edges_from<PyGraph>), METH_FASTCALL | METH_KEYWORDS,
     "Add all the edges in ebunch_to_add."},
    {"update", py::as_cfunction(&sm::update<PyGraph>), METH_FASTCALL | METH_KEYWORDS, "Update the graph using nodes/edges."},
    {"has_edge", py::as_cfunction(&sm::has_edge<PyGraph>), METH_FASTCALL | METH_KEYWORDS,
     "has_edge($self, u, v)\n--\n\nReturn True if graph has edge (u, v)."},
    {"neighbors", py::as_cfunction(&gm::neighbors), METH_FASTCALL | METH_KEYWORDS,
     "neighbors($self, n)\n--\n\nReturn a list of neighbors of node n."},
    {"has_node", py::as_cfunction(&sm::has_node<PyGraph>), METH_FASTCALL | METH_KEYWORDS,
     "has_node($self, n)\n--\n\nReturn True if graph has node n."},
    {"get_edge_data", py::as_cfunction(&sm::get_edge_data<PyGraph>), METH_FASTCALL | METH_KEYWORDS,
     "get_edge_data($self, u, v, default=None)\n--\n\nReturn attributes of the edge (u, v)."},
    {"remove_node", py::as_cfunction(&gm::remove_node), METH_FASTCALL | METH_KEYWORDS,
     "Remove node n and its incident edges."},
    {"remove_edge", py::as_cfunction(&gm::remove_edge), METH_FASTCALL | METH_KEYWORDS,
     "Remove the edge between u and v."},
    {"remove_nodes_from", py::as_cfunction(&gm::remove_nodes_from), METH_FASTCALL | METH_KEYWORDS,
     "Remove multiple nodes. Silently skips absent nodes."},
    {"remove_edges_from", py::as_cfunction(&gm::remove_edges_from), METH_FASTCALL | METH_KEYWORDS,
     "Remove edges from an iterable. Silently skips absent edges."},
    {"number_of_edges", noargs(&sm::number_of_edges<PyGraph>), METH_NOARGS, "Number of edges in the graph."},
    {"number_of_edges_between", py::as_cfunction(&sm::number_of_edges_between<PyGraph>), METH_FASTCALL | METH_KEYWORDS,
     "Return the number of edges between two nodes, or total edges."},
    {"clear", noargs(&gm::clear), METH_NOARGS, "Remove all nodes and edges."},
    {"clear_edges", noargs(&gm::clear_edges), METH_NOARGS, "Remove all edges but keep nodes and their attributes."},
    {"is_directed", noargs(&sm::constant_answer<PyGraph, false>), METH_NOARGS, "Return False: a Graph is never directed."},
    {"is_multigraph", noargs(&sm::constant_answer<PyGraph, false>), METH_NOARGS, "Return False: a Graph is never a multigraph."},
    {"number_of_nodes", noargs(&sm::number_of_nodes<PyGraph>), METH_NOARGS, "Number of nodes in the graph."},
    {"order", noargs(&sm::number_of_nodes<PyGraph>), METH_NOARGS, "Alias of number_of_nodes."},
    {"size", py::as_cfunction(&gm::size), METH_FASTCALL | METH_KEYWORDS,
     "Number of edges, optionally weighted.\n\nWith a weight, the sum of that edge attribute, 1.0 for edges missing "
     "it."},
    {"adjacency", noargs(&gm::adjacency), METH_NOARGS, "Return adjacency list as list of (node, [neighbors]) pairs."},
    {"copy", noargs(&gm::copy), METH_NOARGS, "Return an independent copy of the graph."},
    {"__copy__", noargs(&gm::shallow_copy), METH_NOARGS, "Copy keeping row orders; the graph dict is shared."},
    {"__deepcopy__", py::as_cfunction(&gm::deepcopy), METH_FASTCALL | METH_KEYWORDS, "Same as copy()."},
    {"to_directed", noargs(&gm::to_directed), METH_NOARGS, "Return a directed copy of the graph."},
    {"subgraph", py::as_cfunction(&gm::subgraph), METH_FASTCALL | METH_KEYWORDS,
     "Return a new graph of the given nodes and the edges between them."},
    {"edge_subgraph", py::as_cfunction(&gm::edge_subgraph), METH_FASTCALL | METH_KEYWORDS,
     "Return a new graph of the given edges and their endpoints."},
    {"__getstate__", noargs(&gm::getstate), METH_NOARGS, nullptr},
    {"__setstate__", py::as_cfunction(&gm::setstate), METH_FASTCALL | METH_KEYWORDS, nullptr},
    // ---- pickling reduce ----
    {"__reduce_ex__", reinterpret_cast<PyCFunction>(&gm::reduce_ex), METH_O, nullptr},
    // (end of pickling reduce)
    {"decision_records", noargs(&sm::decision_records<PyGraph>), METH_NOARGS,
     "The decision records of the graph's evidence ledger, oldest first."},
    {"drain_decision_records", noargs(&sm::drain_decision_records<PyGraph>), METH_NOARGS,
     "Take the decision records out of the graph's evidence ledger, oldest first."},
    {"_qvx_node_key_dict", noargs(&sm::node_key_dict<PyGraph>), METH_NOARGS, nullptr},
    {"_qvx_native_node_iter", noargs(&sm::native_node_iter<PyGraph>), METH_NOARGS, nullptr},
    {"_qvx_set_row_orders", py::as_cfunction(&gm::set_row_orders), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_reorder_rows_like", py::as_cfunction(&gm::reorder_rows_like), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_record_recovery", py::as_cfunction(&sm::record_recovery<PyGraph>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_sync_attrs_to_inner", noargs(&sm::sync_attrs_to_inner<PyGraph>), METH_NOARGS, nullptr},
    {"_qvx_sync_edge_attrs_to_inner", noargs(&sm::sync_edge_attrs_to_inner<PyGraph>), METH_NOARGS, nullptr},
    {"_qvx_edge_dirty_state", noargs(&sm::edge_dirty_state<PyGraph>), METH_NOARGS, nullptr},
    {"_qvx_register_gc_dict", py::as_cfunction(&sm::register_gc_dict<PyGraph>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_set_private_node_override", noargs(&sm::set_private_override<PyGraph, &GraphHead::node_override_set>),
     METH_NOARGS, nullptr},
    {"_native_node_keys", noargs(&row_emitters::node_keys<PyGraph>), METH_NOARGS, nullptr},
    {"_native_adjacency_dict", noargs(&row_emitters::adjacency_dict<PyGraph>), METH_NOARGS, nullptr},
    {"_native_adjacency_keys", noargs(&gm::adjacency), METH_NOARGS, nullptr},
    {"_native_neighbors_iter", py::as_cfunction(&gm::native_neighbors_iter), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_adjacency_row_dict", py::as_cfunction(&gm::native_adjacency_row_dict), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_qvx_edge_attr_dict_fast", py::as_cfunction(&row_emitters::edge_attr_dict_fast<PyGraph>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_qvx_set_private_adj_override", noargs(&sm::set_private_override<PyGraph, &GraphHead::adj_override_set>),
     METH_NOARGS, nullptr},
    {"_native_bipartite_color", noargs(&gm::native_bipartite_color), METH_NOARGS, nullptr},
    {"_native_common_neighbors", py::as_cfunction(&gm::native_common_neighbors), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_native_is_complete_unweighted_graph", py::as_cfunction(&gm::native_is_complete_unweighted_graph),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_complete_bipartite_unweighted_parts", py::as_cfunction(&gm::native_complete_bipartite_unweighted_parts),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_complete_bipartite_certificate_parts",
     py::as_cfunction(&gm::native_complete_bipartite_certificate_parts), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_selfloop_edges", py::as_cfunction(&gm::native_selfloop_edges), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_degree_pairs_subset", py::as_cfunction(&gm::native_degree_pairs_subset), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_nbunch_present", py::as_cfunction(&row_emitters::nbunch_present<PyGraph>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_generate_adjlist_lines", py::as_cfunction(&row_emitters::generate_adjlist_lines<PyGraph>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_adjlist_canonical_body_safe", noargs(&row_emitters::adjlist_canonical_body_safe<PyGraph>), METH_NOARGS, nullptr},
    {"_native_has_adj_py_keys", noargs(&gm::native_has_adj_py_keys), METH_NOARGS, nullptr},
    {"_try_add_edges_from_batch", py::as_cfunction(&batch_methods::try_add_edges_from_batch<PyGraph>), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_try_add_nodes_from_batch", py::as_cfunction(&batch_methods::try_add_nodes_from_batch<PyGraph>), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_fast_add_int_nodes", py::as_cfunction(&batch_methods::fast_add_int_nodes<PyGraph>), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_fast_add_int_nodes_range_stop", py::as_cfunction(&gm::fast_add_int_nodes_range_stop),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_fill_weighted_int_edges", py::as_cfunction(&batch_methods::native_fill_weighted_int_edges<PyGraph>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_broadcast_node_attribute", py::as_cfunction(&attr_setters::native_broadcast_node_attribute<PyGraph>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_broadcast_edge_attribute", py::as_cfunction(&attr_setters::native_broadcast_edge_attribute<PyGraph>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_node_attribute_scalar", py::as_cfunction(&attr_setters::native_set_node_attribute_scalar<PyGraph>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_edge_attribute_scalar", py::as_cfunction(&attr_setters::native_set_edge_attribute_scalar<PyGraph>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_node_attributes_dict", py::as_cfunction(&attr_setters::native_set_node_attributes_dict<PyGraph>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_set_edge_attributes_dict", py::as_cfunction(&attr_setters::native_set_edge_attributes_dict<PyGraph>),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"to_undirected", noargs(&gm::copy), METH_NOARGS, "Return an undirected copy of the graph (the same as copy())."},
    {"_native_copy", noargs(&gm::copy), METH_NOARGS, nullptr},
    {"_qvx_absorb_copy", py::as_cfunction(&gm::absorb_copy), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_deepcopy", py::as_cfunction(&gm::native_deepcopy), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_to_undirected_deepcopy", noargs(&gm::native_to_undirected_deepcopy), METH_NOARGS, nullptr},
    {"_native_to_directed_deepcopy", noargs(&gm::native_to_directed_deepcopy), METH_NOARGS, nullptr},
    {"_native_induced_subgraph_copy", py::as_cfunction(&gm::native_induced_subgraph_copy),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_relabel_copy", py::as_cfunction(&gm::native_relabel_copy), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_compose", py::as_cfunction(&gm::native_compose), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_disjoint_union", py::as_cfunction(&gm::native_disjoint_union), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_difference", py::as_cfunction(&gm::native_difference), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_symmetric_difference", py::as_cfunction(&gm::native_symmetric_difference),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_nodes_disjoint", py::as_cfunction(&gm::native_nodes_disjoint), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_weighted_size_fast", py::as_cfunction(&gm::weighted_size_fast), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_weighted_size_fast_float", py::as_cfunction(&gm::weighted_size_fast_float), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_probe_size_no_lookup", py::as_cfunction(&gm::probe_size_no_lookup), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_probe_size_no_compensation", py::as_cfunction(&gm::probe_size_no_compensation), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"_native_weighted_degree", py::as_cfunction(&gm::native_weighted_degree), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_degree_subset", py::as_cfunction(&gm::native_weighted_degree_subset),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_degree_int_values", py::as_cfunction(&gm::native_weighted_degree_int_values),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_degree_float_values", py::as_cfunction(&gm::native_weighted_degree_float_values),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"_native_weighted_degree_mixed_values", py::as_cfunction(&gm::native_weighted_degree_mixed_values),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// A null setter makes an attribute read-only: assigning to it raises AttributeError. Only name and
// __dict__ can be assigned, so g.graph = {} fails even though the dictionary it returns can be
// edited. mode and compatibility_mode are two names for one getter. The generic __dict__ functions
// work only if instances have a dictionary, which must be arranged where the type is created, not
// in this table. The all-null entry ends the array.
PyGetSetDef g_getset[] = {
    {"graph", &sm::get_graph<PyGraph>, nullptr, "Graph-level attribute dictionary.", nullptr},
    {"name", &sm::get_name<PyGraph>, &sm::set_name<PyGraph>, "The graph name, stored under the key \"name\" of the graph dictionary.",
     nullptr},
    {"mode", &sm::get_mode<PyGraph>, nullptr, nullptr, nullptr},
    {"compatibility_mode", &sm::get_mode<PyGraph>, nullptr, nullptr, nullptr},
    {"nodes_seq", &sm::get_nodes_seq<PyGraph>, nullptr,
     "Monotonic node-mutation counter, exposed so that view caches can key on the pair of counters without "
     "scanning for changes.",
     nullptr},
    {"edges_seq", &sm::get_edges_seq<PyGraph>, nullptr, "Monotonic edge-mutation counter.", nullptr},
    {"nodes", &get_nodes, nullptr,
     "A NodeView of the graph: length, membership, iteration, the data forms (called with data, default) and "
     "item access to a node's attribute dict.",
     nullptr},
    {"edges", &get_edges, nullptr,
     "An EdgeView of the graph: length, membership, iteration, the data forms (called with data, nbunch, default) and "
     "item access to an edge's attribute dict.",
     nullptr},
    {"degree", &get_degree, nullptr,
     "A DegreeView of the graph: length, iteration of (node, degree) pairs, the subset and weighted forms (called "
     "with nbunch, weight) and item access to a node's degree.",
     nullptr},
    {"adj", &get_adj, nullptr,
     "The graph's AdjacencyView: length, membership, iteration over the nodes and item access to a node's row "
     "(an AtlasView).",
     nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Slot functions are passed as void pointers, so the compiler cannot check their signatures
// against the slot ids. Length is given to both the sequence and the mapping protocol. Truth tests
// ask nb_bool before any length, and "n in g" uses sq_contains rather than walking iter_slot.
// Traverse is specific to Graph while clear is shared, so a new owned Python reference that can
// form a cycle needs attention in both. The table points at g_methods and g_getset, so it has to
// follow them, and the zero entry ends it.
PyType_Slot g_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&sm::new_slot<PyGraph>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&sm::dealloc_slot<PyGraph>)},
    {Py_tp_traverse, reinterpret_cast<void*>(&gm::traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&sm::clear_slot<PyGraph>)},
    {Py_tp_methods, g_methods},
    {Py_tp_getset, g_getset},
    {Py_sq_length, reinterpret_cast<void*>(&sm::len_slot<PyGraph>)},
    {Py_mp_length, reinterpret_cast<void*>(&sm::len_slot<PyGraph>)},
    {Py_sq_contains, reinterpret_cast<void*>(&sm::contains_slot<PyGraph>)},
    {Py_mp_subscript, reinterpret_cast<void*>(&views::graph_getitem)},
    {Py_nb_bool, reinterpret_cast<void*>(&sm::bool_slot<PyGraph>)},
    {Py_tp_str, reinterpret_cast<void*>(&sm::str_slot<PyGraph>)},
    {Py_tp_repr, reinterpret_cast<void*>(&sm::repr_slot<PyGraph>)},
    {Py_tp_iter, reinterpret_cast<void*>(&sm::iter_slot<PyGraph>)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&gm::richcompare)},
    {0, nullptr},
};

// Ties the slot table to PyGraph. It is a namespace-scope object because registration below
// receives its address, which must stay valid after that call returns.
const py::ClassImpl g_impl = binding_class_impl<PyGraph>(g_slots);
// Registration is a side effect of initializing this constant during static initialization; the
// variable exists to give the call a place to run. Objects in one source file are initialized in
// order of definition, so g_impl has to stay above this line, or its address would be registered
// before it is built.
const bool g_registered = register_binding_type<PyGraph>(&g_impl, LedgerClass::Graph);

}  // namespace

}  // namespace qvx::python
