// Collector support of `Graph`: the traverse that reports every held reference, the clear that drops
// the Python-side mirrors (the store and counters stay), and the registrations of the Python layer.

#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/traverse.hpp"
#include "runtime/error.hpp"

namespace qvx::python::graph_methods {

namespace {

template <class M>
int visit_values(const M& m, visitproc visit, void* arg) {
  for (const auto& [_, v] : m) Py_VISIT(v.get());
  return 0;
}

int visit_state(PyGraph& s, PyObject* instance_dict, visitproc visit, void* arg) {
  if (int r = s.traverse_common(visit, arg)) return r;
  // The instance-dict slot holds a reference of its own, also when the same dict is registered:
  // each owned reference is reported, or the collector counts one of them as coming from outside.
  if (instance_dict != nullptr) Py_VISIT(instance_dict);
  if (int r = visit_values(s.adj_py_keys, visit, arg)) return r;
  if (s.edge_iter_cache && s.edge_iter_cache->dict) Py_VISIT(s.edge_iter_cache->dict.get());
  if (s.dict_of_dicts_cache) {
    for (const auto& [node, row] : s.dict_of_dicts_cache->rows) {
      Py_VISIT(node.get());
      Py_VISIT(row.get());
    }
    std::lock_guard<std::mutex> lk(s.dict_of_dicts_cache->shared_outer_lock);
    if (s.dict_of_dicts_cache->shared_outer) Py_VISIT(s.dict_of_dicts_cache->shared_outer.get());
  }
  if (int r = s.row_dicts.traverse(visit, arg)) return r;
  return s.row_key_dicts.traverse(visit, arg);
}

}  // namespace

int traverse(PyObject* self, visitproc visit, void* arg) {
  // Marked for the whole run, the base type's traverse included: no interpreter call until it ends.
  return py::guarded_traverse([&]() -> int {
    // A heap type's instances report their type.
    Py_VISIT(Py_TYPE(self));
    if (int r = traverse_native_base(self, &traverse, visit, arg)) return r;
    GraphObject* g = reinterpret_cast<GraphObject*>(self);
    if (g->state == nullptr) return 0;
    if (!g->borrow.try_shared()) return 0;  // held exclusively: report nothing rather than wait
    struct Release {
      GraphObject* g;
      ~Release() { g->borrow.release_shared(); }
    } release{g};
    return visit_state(*g->state, g->dict, visit, arg);
  });
}

int clear_slot(PyObject* self) {
  return py::guarded_int([&] {
    GraphObject* g = as_graph(self);
    if (!g->borrow.try_exclusive()) qvx::internal_failure("Already borrowed: a graph in use cannot be cleared");
    struct Release {
      GraphObject* g;
      ~Release() { g->borrow.release_exclusive(); }
    } release{g};
    PyGraph& s = *g->state;
    s.release_common();
    release_all(s.adj_py_keys);
    {
      auto c = std::move(s.edge_iter_cache);
      s.edge_iter_cache.reset();
    }
    { auto c = std::move(s.dict_of_dicts_cache); }
    s.row_dicts.release_all();
    s.row_key_dicts.release_all();
    return 0;
  });
}

const py::Signature kRegisterSig("Graph._qvx_register_gc_dict", {{"dict", true}});
QVX_GRAPH_FASTCALL(register_gc_dict) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kRegisterSig, args, nargs, kwnames, a);
    GraphObject* g = as_graph(self);
    if (!PyDict_Check(a[0])) py::argument_error("dict", py::cannot_convert(a[0], "PyDict"));
    // A user can reach this while the graph is in use: an ordinary RuntimeError, not an internal failure.
    py::ExclusiveBorrow b(g->borrow);
    GraphHead& h = g->state->head;
    if (!h.gc_dict) h.gc_dict = py::Ref::borrow(a[0]);
    if (h.instance_dict_slot == nullptr) h.instance_dict_slot = &g->dict;
    Py_RETURN_NONE;
  });
}

QVX_GRAPH_NOARGS(set_private_node_override) {
  return py::guarded_object([&] {
    with_exclusive(self, [](PyGraph& s) { s.head.node_override_set = true; });
    Py_RETURN_NONE;
  });
}

QVX_GRAPH_NOARGS(set_private_adj_override) {
  return py::guarded_object([&] {
    with_exclusive(self, [](PyGraph& s) { s.head.adj_override_set = true; });
    Py_RETURN_NONE;
  });
}

}  // namespace qvx::python::graph_methods
