#pragma once
// Method and getter table entries whose bodies are the same for the classes that list them, so a
// class's type file names each group once. Included by the type files after the headers of the
// shared method bodies (shared_methods.hpp, binding_compare.hpp, multi_methods.hpp); `S` is the
// class's binding state.

// One table entry per line group, as in the type files.
// clang-format off

// add_node, add_nodes_from, add_edges_from, add_weighted_edges_from and update.
#define QVX_BINDING_ADDER_METHODS(S)                                                                            \
  {"add_node", py::as_cfunction(&shared_methods::add_node<S>), METH_FASTCALL | METH_KEYWORDS,                   \
   "Add a single node with optional attributes."},                                                              \
      {"add_nodes_from", py::as_cfunction(&shared_methods::add_nodes_from<S>), METH_FASTCALL | METH_KEYWORDS,   \
       "Add multiple nodes, each optionally an (node, attr_dict) pair."},                                       \
      {"add_edges_from", py::as_cfunction(&shared_methods::add_edges_from<S>), METH_FASTCALL | METH_KEYWORDS,   \
       "Add all the edges in ebunch_to_add: (u, v), (u, v, data or key), (u, v, key, data)."},                  \
      {"add_weighted_edges_from", py::as_cfunction(&shared_methods::add_weighted_edges_from<S>),                \
       METH_FASTCALL | METH_KEYWORDS, "Add weighted edges from (u, v, w) triples."},                            \
      {"update", py::as_cfunction(&shared_methods::update<S>), METH_FASTCALL | METH_KEYWORDS,                   \
       "Update the graph using nodes/edges."}

// The multigraph classes' add_edge (returning the key), keyed has_edge and pair counts.
#define QVX_MULTI_EDGE_METHODS(S)                                                                               \
  {"add_edge", py::as_cfunction(&multi_methods::add_edge<S>), METH_FASTCALL | METH_KEYWORDS,                    \
   "Add an edge between u and v under `key` (chosen when None); returns the edge's key."},                      \
      {"has_edge", py::as_cfunction(&multi_methods::has_edge<S>), METH_FASTCALL | METH_KEYWORDS,                \
       "has_edge($self, u, v, key=None)\n--\n\nReturn True if the graph has an edge between u and v (with "     \
       "that key)."},                                                                                           \
      {"number_of_edges", py::as_cfunction(&multi_methods::number_of_edges<S>), METH_FASTCALL | METH_KEYWORDS,  \
       "Number of edges in the graph, or between u and v."}

// has_node, number_of_nodes, order, size and the decision records.
#define QVX_BINDING_COUNT_METHODS(S)                                                                            \
  {"has_node", py::as_cfunction(&shared_methods::has_node<S>), METH_FASTCALL | METH_KEYWORDS,                   \
   "has_node($self, n)\n--\n\nReturn True if graph has node n."},                                               \
      {"number_of_nodes", shared_methods::noargs(&shared_methods::number_of_nodes<S>), METH_NOARGS,             \
       "Number of nodes in the graph."},                                                                        \
      {"order", shared_methods::noargs(&shared_methods::number_of_nodes<S>), METH_NOARGS,                       \
       "Alias of number_of_nodes."},                                                                            \
      {"size", py::as_cfunction(&compare::size<S>), METH_FASTCALL | METH_KEYWORDS,                              \
       "Number of edges, or the sum of the weight attribute (1.0 where missing)."},                             \
      {"decision_records", shared_methods::noargs(&shared_methods::decision_records<S>), METH_NOARGS,           \
       "The decision records of the graph's evidence ledger, oldest first."},                                   \
      {"drain_decision_records", shared_methods::noargs(&shared_methods::drain_decision_records<S>),            \
       METH_NOARGS, "Take the decision records out of the graph's evidence ledger, oldest first."}

// The multigraph classes' removal, key dictionary forwarding, shared-row snapshot and row orders
// (after multi_removal.hpp, multi_keydicts.hpp and multi_adjacency.hpp).
#define QVX_MULTI_REMOVAL_METHODS(S)                                                                          \
  {"remove_node", py::as_cfunction(&removal::remove_node<S>), METH_FASTCALL | METH_KEYWORDS,                    \
   "remove_node($self, n)\n--\n\nRemove node n and all its edges."},                                         \
      {"remove_nodes_from", py::as_cfunction(&removal::remove_nodes_from<S>), METH_FASTCALL | METH_KEYWORDS,   \
       "remove_nodes_from($self, nodes)\n--\n\nRemove the nodes of an iterable that are in the graph."},      \
      {"remove_edge", py::as_cfunction(&multi_removal::remove_edge<S>), METH_FASTCALL | METH_KEYWORDS,         \
       "remove_edge($self, u, v, key=None)\n--\n\nRemove the edge u-v with that key (the last one added "     \
       "when None)."},                                                                                          \
      {"remove_edges_from", py::as_cfunction(&multi_removal::remove_edges_from<S>),                            \
       METH_FASTCALL | METH_KEYWORDS,                                                                           \
       "remove_edges_from($self, ebunch)\n--\n\nRemove the edges of (u, v) or (u, v, key) tuples; absent "    \
       "ones are skipped."},                                                                                    \
      {"clear", shared_methods::noargs(&removal::clear<S>), METH_NOARGS,                                       \
       "Remove all nodes, edges and graph attributes."},                                                        \
      {"clear_edges", shared_methods::noargs(&removal::clear_edges<S>), METH_NOARGS,                           \
       "Remove all edges, keeping the nodes."},                                                                 \
      {"has_live_edge_key_view", py::as_cfunction(&multi_keydicts::has_live_edge_key_view<S>),                 \
       METH_FASTCALL | METH_KEYWORDS, nullptr},                                                                 \
      {"_qvx_keydict_store", py::as_cfunction(&multi_keydicts::keydict_store<S>), METH_FASTCALL | METH_KEYWORDS, \
       nullptr},                                                                                                \
      {"_qvx_keydict_remove", py::as_cfunction(&multi_keydicts::keydict_remove<S>),                            \
       METH_FASTCALL | METH_KEYWORDS, nullptr},                                                                 \
      {"adjacency_dict_cached", shared_methods::noargs(&multi_adjacency::adjacency_dict_cached<S>), METH_NOARGS, \
       nullptr},                                                                                                \
      {"rebuild_adjacency_cache", shared_methods::noargs(&multi_adjacency::rebuild_adjacency_cache<S>),        \
       METH_NOARGS, nullptr},                                                                                   \
      {"_qvx_set_row_orders", py::as_cfunction(&multi_adjacency::set_row_orders<S>),                           \
       METH_FASTCALL | METH_KEYWORDS, nullptr},                                                                 \
      {"_qvx_reorder_rows_like", py::as_cfunction(&multi_adjacency::reorder_rows_like<S>),                     \
       METH_FASTCALL | METH_KEYWORDS, nullptr}

// The private protocol every class offers the package's Python layer.
#define QVX_BINDING_PRIVATE_METHODS(S)                                                                          \
  {"_qvx_node_key_dict", shared_methods::noargs(&shared_methods::node_key_dict<S>), METH_NOARGS, nullptr},      \
      {"_qvx_native_node_iter", shared_methods::noargs(&shared_methods::native_node_iter<S>), METH_NOARGS,      \
       nullptr},                                                                                                \
      {"_qvx_record_recovery", py::as_cfunction(&shared_methods::record_recovery<S>),                           \
       METH_FASTCALL | METH_KEYWORDS, nullptr},                                                                 \
      {"_qvx_revision", shared_methods::noargs(&shared_methods::revision<S>), METH_NOARGS, nullptr},            \
      {"_qvx_register_gc_dict", py::as_cfunction(&shared_methods::register_gc_dict<S>),                         \
       METH_FASTCALL | METH_KEYWORDS, nullptr},                                                                 \
      {"_qvx_set_private_node_override",                                                                        \
       shared_methods::noargs(&shared_methods::set_private_override<S, &GraphHead::node_override_set>),         \
       METH_NOARGS, nullptr},                                                                                   \
      {"_qvx_set_private_adj_override",                                                                         \
       shared_methods::noargs(&shared_methods::set_private_override<S, &GraphHead::adj_override_set>),          \
       METH_NOARGS, nullptr}

// The attribute syncs and the dirty state of the edge mirror.
#define QVX_BINDING_SYNC_METHODS(S)                                                                             \
  {"_qvx_sync_attrs_to_inner", shared_methods::noargs(&shared_methods::sync_attrs_to_inner<S>), METH_NOARGS,    \
   nullptr},                                                                                                    \
      {"_qvx_sync_edge_attrs_to_inner", shared_methods::noargs(&shared_methods::sync_edge_attrs_to_inner<S>),   \
       METH_NOARGS, nullptr},                                                                                   \
      {"_qvx_edge_dirty_state", shared_methods::noargs(&shared_methods::edge_dirty_state<S>), METH_NOARGS,      \
       nullptr}

// The getters and setters every class has: the graph dict, its name, the mode and the counters.
#define QVX_BINDING_GETSETS(S)                                                                                  \
  {"graph", &shared_methods::get_graph<S>, nullptr, "Graph-level attribute dictionary.", nullptr},              \
      {"name", &shared_methods::get_name<S>, &shared_methods::set_name<S>,                                      \
       "The graph name, stored under the key \"name\" of the graph dictionary.", nullptr},                      \
      {"mode", &shared_methods::get_mode<S>, nullptr, nullptr, nullptr},                                        \
      {"compatibility_mode", &shared_methods::get_mode<S>, nullptr, nullptr, nullptr},                          \
      {"nodes_seq", &shared_methods::get_nodes_seq<S>, nullptr, "Monotonic node-mutation counter.", nullptr},   \
      {"edges_seq", &shared_methods::get_edges_seq<S>, nullptr, "Monotonic edge-mutation counter.", nullptr}

// The instance dict and the end of a getter table.
#define QVX_BINDING_GETSETS_END                                                          \
  {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr}, \
  {                                                                                      \
    nullptr, nullptr, nullptr, nullptr, nullptr                                          \
  }

// The type's slots (the shared protocol slots, the class's extra slots if given, then the tables
// `g_methods` and `g_getset`), its layout and its registrations under `LEDGER`; inside the type
// file's unnamed namespace.
#define QVX_BINDING_TYPE_REGISTRATION(S, LEDGER, ...)                          \
  PyType_Slot g_slots[] = {                                                    \
      QVX_BINDING_PROTOCOL_SLOTS(S),                                           \
      __VA_OPT__(__VA_ARGS__, )                                                \
      {Py_tp_methods, g_methods},                                              \
      {Py_tp_getset, g_getset},                                                \
      {0, nullptr},                                                            \
  };                                                                           \
  const py::ClassImpl g_impl = binding_class_impl<S>(g_slots);                 \
  const bool g_registered = register_binding_type<S>(&g_impl, LEDGER)

// clang-format on
