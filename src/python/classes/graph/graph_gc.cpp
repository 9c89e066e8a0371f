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
  if (edge_iter_cache) {
    Py_VISIT(edge_iter_cache->kept.get());
    Py_VISIT(edge_iter_cache->columns.get());
  }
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

}  // namespace graph_methods

}  // namespace qvx::python
