// The result dictionaries of the unweighted single-source and single-target searches.

#include "python/algorithms/unweighted_path_dicts.hpp"

#include <vector>

#include "python/convert/result_values.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// Per reached node (dense index) its finished list, for extending the lists of its children.
using PathSlots = std::vector<py::Ref>;

// [o] as a new list.
py::Ref one_item_list(PyObject* o) {
  py::Ref out = py::checked(PyList_New(1));
  Py_INCREF(o);
  PyList_SET_ITEM(out.get(), 0, o);
  return out;
}

// The start's own entry: its object mapped to the list holding it alone.
void seed_paths(PyObject* dict, PathSlots& paths, const TraversalDisplayMap& shown, std::uint64_t start) {
  PyObject* s = shown.at(start);
  py::Ref first = one_item_list(s);
  set_item(dict, s, first.get());
  paths[start] = std::move(first);
}

}  // namespace

PyObject* LevelInts::at(std::uint64_t d) {
  while (ints_.size() <= d) ints_.push_back(py::checked(PyLong_FromUnsignedLongLong(ints_.size())));
  return ints_[d].get();
}

// {node: distance} in discovery order, keyed by the objects `shown` gives.
PyObject* bfs_lengths_dict(const TraversalDisplayMap& shown, std::uint64_t n, std::uint64_t start,
                           const algo::TreeEdges& edges) {
  py::Ref dict = py::checked(PyDict_New());
  LevelInts ints;
  std::vector<std::uint64_t> dist(n, 0);
  set_item(dict.get(), shown.at(start), ints.at(0));
  for (const algo::TreeEdge& e : edges) {
    dist[e.child] = dist[e.parent] + 1;
    set_item(dict.get(), shown.at(e.child), ints.at(dist[e.child]));
  }
  return dict.release();
}

// {node: path} in discovery order, the start mapped to [start]; every other node's path is made by
// extend(parent's path, node's object).
template <class Extend>
PyObject* paths_dict(const TraversalDisplayMap& shown, std::uint64_t n, std::uint64_t start,
                     const algo::TreeEdges& edges, Extend&& extend) {
  py::Ref dict = py::checked(PyDict_New());
  PathSlots paths(n);
  seed_paths(dict.get(), paths, shown, start);
  for (const algo::TreeEdge& e : edges) {
    PyObject* parent = paths[e.parent].get();
    if (parent == nullptr) qvx::internal_failure("no entry found for key");
    PyObject* k = shown.at(e.child);
    py::Ref path = extend(parent, k);
    set_item(dict.get(), k, path.get());
    paths[e.child] = std::move(path);
  }
  return dict.release();
}

// A node's list is the node followed by its parent's list (its next node toward the target).
PyObject* target_paths_dict(const TraversalDisplayMap& shown, std::uint64_t n, std::uint64_t target,
                            const algo::TreeEdges& edges) {
  return paths_dict(shown, n, target, edges, [](PyObject* next, PyObject* k) {
    const Py_ssize_t len = PyList_GET_SIZE(next);
    py::Ref path = py::checked(PyList_New(len + 1));
    Py_INCREF(k);
    PyList_SET_ITEM(path.get(), 0, k);
    for (Py_ssize_t i = 0; i < len; ++i) {
      PyObject* item = PyList_GET_ITEM(next, i);
      Py_INCREF(item);
      PyList_SET_ITEM(path.get(), i + 1, item);
    }
    return path;
  });
}

// The parent's path plus the node's object, through one scratch list.
PyObject* source_paths_dict(const TraversalDisplayMap& shown, std::uint64_t n, std::uint64_t start,
                            const algo::TreeEdges& edges) {
  py::Ref scratch = one_item_list(Py_None);
  return paths_dict(shown, n, start, edges, [&](PyObject* parent, PyObject* k) {
    return concat_path_list(scratch.get(), parent, py::Ref::borrow(k));
  });
}

}  // namespace qvx::python
