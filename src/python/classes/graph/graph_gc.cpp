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

namespace qvx::python {

namespace {

template <class M>
int visit_values(const M& m, visitproc visit, void* arg) {
  for (const auto& [_, v] : m) Py_VISIT(v.get());
  return 0;
}

}  // namespace

int PyGraph::traverse(visitproc visit, void* arg) {
  if (int r = traverse_common(visit, arg)) return r;
  if (int r = visit_values(adj_py_keys, visit, arg)) return r;
  if (edge_iter_cache && edge_iter_cache->dict) Py_VISIT(edge_iter_cache->dict.get());
  if (dict_of_dicts_cache) {
    for (const auto& [node, row] : dict_of_dicts_cache->rows) {
      Py_VISIT(node.get());
      Py_VISIT(row.get());
    }
    std::lock_guard<std::mutex> lk(dict_of_dicts_cache->shared_outer_lock);
    if (dict_of_dicts_cache->shared_outer) Py_VISIT(dict_of_dicts_cache->shared_outer.get());
  }
  if (int r = row_dicts.traverse(visit, arg)) return r;
  return row_key_dicts.traverse(visit, arg);
}

void PyGraph::release_python_objects() {
  release_common();
  release_all(adj_py_keys);
  {
    auto c = std::move(edge_iter_cache);
    edge_iter_cache.reset();
  }
  { auto c = std::move(dict_of_dicts_cache); }
  row_dicts.release_all();
  row_key_dicts.release_all();
}

namespace graph_methods {

int traverse(PyObject* self, visitproc visit, void* arg) {
  return traverse_binding_object<PyGraph>(self, &traverse, visit, arg);
}

int clear_slot(PyObject* self) {
  GraphObject* g = nullptr;
  if (py::guarded_int([&] {
        g = as_graph(self);
        return 0;
      }) < 0)
    return -1;
  return clear_binding_object(g);
}

const py::Signature kRegisterSig("Graph._qvx_register_gc_dict", {{"dict", true}});
QVX_GRAPH_FASTCALL(register_gc_dict) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kRegisterSig, args, nargs, kwnames, a);
    GraphObject* g = as_graph(self);
    if (!PyDict_Check(a[0])) py::argument_error("dict", py::cannot_convert(a[0], "PyDict"));
    register_gc_dict_on(g, a[0]);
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

}  // namespace graph_methods

}  // namespace qvx::python
