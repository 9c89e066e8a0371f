// Score dicts, paths and node lists of kernel results.

#include "python/graph_ref/result_lists.hpp"

#include <string>

#include "python/graph_ref/graph_ref.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

py::Ref centrality_to_dict(const GraphRef& graph, std::span<const CentralityScore> scores) {
  py::Ref out = py::checked(PyDict_New());
  for (const CentralityScore& s : scores) {
    // The node is shown through the graph argument, so two keys whose display objects compare
    // equal share one dict entry.
    py::Ref node = graph.node_display(s.node);
    py::Ref score = py::made_or_panic(PyFloat_FromDouble(s.score), "a float");
    // PyDict_SetItem takes its own references, so `node` and `score` can drop theirs each turn.
    // Hashing the node may raise; the throw then releases the partial dict through `out`.
    if (PyDict_SetItem(out.get(), node.get(), score.get()) < 0) py::throw_already_set();
  }
  return out;
}

std::vector<std::vector<py::Ref>> paths_to_py_lists(std::span<const std::vector<std::string>> paths,
                                                    const GraphRef& graph) {
  std::vector<std::vector<py::Ref>> out;
  out.reserve(paths.size());
  for (const std::vector<std::string>& path : paths) {
    // The reference stays valid while this path is filled, since nothing is appended to `out`
    // until the next turn. An empty path still gets its own empty list.
    std::vector<py::Ref>& objs = out.emplace_back();
    objs.reserve(path.size());
    for (const std::string& key : path) objs.push_back(graph.node_display(key));
  }
  return out;
}

std::vector<py::Ref> node_keys_to_py_objects(std::span<const std::uint64_t> indices, const GraphRef& graph,
                                             std::span<const std::string> keys) {
  std::vector<py::Ref> out;
  out.reserve(indices.size());
  for (std::uint64_t i : indices) {
    // Span indexing is unchecked, so the bound is tested first: with 3 keys, index 2 passes and
    // index 3 fails.
    if (i >= keys.size())
      qvx::internal_failure("index out of range: " + std::to_string(i) + " of " + std::to_string(keys.size()));
    out.push_back(graph.node_display(keys[i]));
  }
  return out;
}

py::Ref refs_to_pylist(std::vector<py::Ref>&& items) {
  py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(items.size())));
  // PyList_New leaves the slots null and PyList_SET_ITEM steals a reference, so each one is given
  // up with release() and every slot is filled before the list is returned.
  for (std::size_t i = 0; i < items.size(); ++i)
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), items[i].release());
  items.clear();
  return list;
}

}  // namespace qvx::python
