// The `DiGraph` type: construction, the protocol slots, the method table and the type's registration.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/edge_batches.hpp"
#include "python/classes/common/shared_methods.hpp"
#include "python/classes/digraph/digraph_methods.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/graph_classes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/types.hpp"
#include "runtime/compat_mode.hpp"

namespace qvx::python {

namespace dm = digraph_methods;
namespace sm = shared_methods;

namespace digraph_methods {

int traverse(PyObject* self, visitproc visit, void* arg) {
  return traverse_binding_object<PyDiGraph>(self, &traverse, visit, arg);
}

}  // namespace digraph_methods

namespace {

PyObject* digraph_iter(PyObject* self) {
  return py::guarded_object([&]() -> PyObject* {
    py::Ref mirror;
    {
      DiGraphObject* g = as_digraph(self);
      py::SharedBorrow b(g->borrow);
      if (py::Ref it = private_node_override_iter(g->state->head)) return it.release();
      mirror = g->state->node_key_mirror_dict();
    }
    return py::checked(PyObject_GetIter(mirror.get())).release();
  });
}

PyCFunction noargs(PyObject* (*f)(PyObject*, PyObject*)) { return f; }

using S = PyDiGraph;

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
    {"_qvx_set_private_node_override", noargs(&sm::set_private_node_override<S>), METH_NOARGS, nullptr},
    {"_qvx_set_private_adj_override", noargs(&sm::set_private_adj_override<S>), METH_NOARGS, nullptr},
    // ---- queries ----
    // (end of queries)
    // ---- private protocol ----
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
    // (end of removal, copies, pickling, conversions)
    // ---- views and iterators ----
    // (end of views and iterators)
    // ---- algorithm framework ----
    // (end of algorithm framework)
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
    {Py_tp_new, reinterpret_cast<void*>(&sm::new_slot<S>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&sm::dealloc_slot<S>)},
    {Py_tp_traverse, reinterpret_cast<void*>(&dm::traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&sm::clear_slot<S>)},
    {Py_tp_methods, g_methods},
    {Py_tp_getset, g_getset},
    {Py_sq_length, reinterpret_cast<void*>(&sm::len_slot<S>)},
    {Py_mp_length, reinterpret_cast<void*>(&sm::len_slot<S>)},
    {Py_sq_contains, reinterpret_cast<void*>(&sm::contains_slot<S>)},
    {Py_nb_bool, reinterpret_cast<void*>(&sm::bool_slot<S>)},
    {Py_tp_str, reinterpret_cast<void*>(&sm::str_slot<S>)},
    {Py_tp_repr, reinterpret_cast<void*>(&sm::repr_slot<S>)},
    {Py_tp_iter, reinterpret_cast<void*>(&digraph_iter)},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(DiGraphObject)),
                           0,
                           Py_TPFLAGS_HAVE_GC,
                           g_slots,
                           static_cast<Py_ssize_t>(offsetof(DiGraphObject, dict)),
                           static_cast<Py_ssize_t>(offsetof(DiGraphObject, weaklist))};

const bool g_registered = [] {
  py::register_class_impl(py::ClassId::DiGraph, &g_impl);
  register_ledger_access(LedgerClass::DiGraph, &sm::kLedgerAccess<S>);
  register_graph_class(&sm::kClassHooks<S>);
  return true;
}();

}  // namespace

}  // namespace qvx::python
