// The target path dicts of searches held by names, fed from Python: nodes are given as objects and
// turned into their canonical keys, as a search over the graph would name them.

#include <string>
#include <vector>

#include "algorithms/shortest_paths/unweighted_records.hpp"
#include "python/algorithms/target_path_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/error.hpp"

namespace qvx::python::test_hooks {
namespace {

// target_bfs_paths(g, [(u, v), ...], target, directed) -> dict
PyObject* target_bfs_paths(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 4) qvx::type_error("expected (g, edges, target, directed)");
    std::vector<std::pair<std::string, std::string>> keys;
    for (const py::Ref& e : items_of(args[1])) {
      std::vector<py::Ref> pair = items_of(e.get());
      if (pair.size() != 2) qvx::type_error("expected pairs");
      keys.emplace_back(node_key_to_string(pair[0].get()), node_key_to_string(pair[1].get()));
    }
    algo::NamePairs edges(keys.begin(), keys.end());
    const std::string target = node_key_to_string(args[2]);
    GraphRef g = extract_graph_ref(args[0]);
    return target_bfs_paths_to_py_dict(g, edges, target, args[2], PyObject_IsTrue(args[3]) == 1);
  });
}

// target_paths(g, [(node, [target, ..., node]), ...], target) -> dict
PyObject* target_paths(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 3) qvx::type_error("expected (g, records, target)");
    std::vector<algo::SourcePathRecord> records;
    for (const py::Ref& r : items_of(args[1])) {
      std::vector<py::Ref> pair = items_of(r.get());
      if (pair.size() != 2) qvx::type_error("expected (node, path) records");
      algo::SourcePathRecord rec{node_key_to_string(pair[0].get()), {}};
      for (const py::Ref& x : items_of(pair[1].get())) rec.path.push_back(node_key_to_string(x.get()));
      records.push_back(std::move(rec));
    }
    const std::string target = node_key_to_string(args[2]);
    GraphRef g = extract_graph_ref(args[0]);
    return target_paths_to_py_dict(g, records, target, args[2]);
  });
}

}  // namespace

QVX_TEST_HOOK("target_bfs_paths", target_bfs_paths, METH_FASTCALL);
QVX_TEST_HOOK("target_paths", target_paths, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
