// The target path dicts of searches held by node names.

#include "python/algorithms/target_path_dicts.hpp"

#include <string>
#include <type_traits>
#include <unordered_map>

#include "python/algorithms/named_display.hpp"
#include "python/algorithms/path_dicts.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Builds dicts that map each node reached by a search to the list of nodes on its path to one
// target. The breadth-first form grows each list from one made earlier, so its edges must arrive
// with the already reached end first; the other form passes finished path records to
// named_paths_dict. Insertions go through a helper that throws on failure.
void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

}  // namespace

PyObject* target_bfs_paths_to_py_dict(const GraphRef& g, std::span<const algo::NamePairs::value_type> edges,
                                      std::string_view target, PyObject* target_object, bool directed) {
  NamedDisplay shown(g, target, target_object);
  // Each reached node's finished list, by name.
  std::unordered_map<std::string, py::Ref> lists;
  lists.reserve(edges.size() + 1);
  py::Ref out = py::checked(PyDict_New());
  {
    py::Ref first = py::checked(PyList_New(1));
    // PyList_SET_ITEM steals a reference and target_object is only borrowed from the caller, so
    // one is added first.
    Py_INCREF(target_object);
    PyList_SET_ITEM(first.get(), 0, target_object);
    set_item(out.get(), target_object, first.get());
    lists.emplace(std::string(target), std::move(first));
  }
  for (const auto& [u, v] : edges) {
    auto next = lists.find(std::string(u));
    // Each edge must start at the target or at a node reached by an earlier edge.
    if (next == lists.end()) qvx::internal_failure("no entry found for key");
    std::string child(v);
    shown.reached(u, child, directed);
    py::Ref key = shown.of(child);
    PyObject* tail = next->second.get();
    const Py_ssize_t len = PyList_GET_SIZE(tail);
    py::Ref path = py::checked(PyList_New(len + 1));
    // The child goes in front of its parent's list. For target c and edges (c, b), (b, a) the
    // lists are [c], [b, c], [a, b, c]. The Ref is copied because SET_ITEM takes one reference and
    // key is still needed for the dict.
    PyList_SET_ITEM(path.get(), 0, py::Ref(key).release());
    for (Py_ssize_t i = 0; i < len; ++i) {
      PyObject* item = PyList_GET_ITEM(tail, i);
      Py_INCREF(item);
      PyList_SET_ITEM(path.get(), i + 1, item);
    }
    set_item(out.get(), key.get(), path.get());
    // Done last, because inserting may rehash the map and invalidate next. The map and the result
    // dict share the same list object.
    lists.insert_or_assign(std::move(child), std::move(path));
  }
  return out.release();
}

PyObject* target_paths_to_py_dict(const GraphRef& g, std::span<const algo::SourcePathRecord> records,
                                  std::string_view target, PyObject* target_object) {
  return named_paths_dict(g, records, target, target_object, g.is_directed(), true);
}

}  // namespace qvx::python
