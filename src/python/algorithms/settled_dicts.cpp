// The distance and path dicts of single-source sweeps.

#include "python/algorithms/settled_dicts.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "python/algorithms/named_display.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/result_values.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// The display objects of the settled nodes: the source the caller's object, every other node the
// object of its predecessor's row.
NamedDisplay settled_display(const GraphRef& g, const qvx::algo::SingleSourceSettled& settled,
                             const SettledNameFn& name_of, PyObject* source_object) {
  NamedDisplay shown(g, name_of(settled.source), source_object);
  for (const qvx::algo::SettledEntry& e : settled.entries) {
    if (e.node == settled.source) continue;
    const std::string_view pred = e.parent == qvx::algo::kNoSettledParent ? std::string_view() : name_of(e.parent);
    shown.reached(pred, name_of(e.node), false);
  }
  return shown;
}

}  // namespace

PyObject* distances_to_py_dict(const GraphRef& g, const qvx::algo::SingleSourceSettled& settled,
                               const SettledNameFn& name_of, PyObject* source_object) {
  py::Ref out = py::checked(PyDict_New());
  if (settled.entries.empty()) return out.release();
  const NamedDisplay shown = settled_display(g, settled, name_of, source_object);
  for (std::size_t i = 0; i < settled.entries.size(); ++i) {
    py::Ref key = shown.of(std::string(name_of(settled.entries[i].node)));
    py::Ref value = length_to_py(qvx::algo::settled_length(settled, i));
    set_item(out.get(), key.get(), value.get());
  }
  return out.release();
}

PyObject* predecessor_paths_to_py_dict(const GraphRef& g, const qvx::algo::SingleSourceSettled& settled,
                                       const SettledNameFn& name_of, PyObject* source_object) {
  py::Ref out = py::checked(PyDict_New());
  if (settled.entries.empty()) return out.release();
  const NamedDisplay shown = settled_display(g, settled, name_of, source_object);
  std::unordered_map<std::uint32_t, py::Ref> paths;
  paths.reserve(settled.entries.size());
  py::Ref scratch = py::checked(PyList_New(1));
  Py_INCREF(Py_None);
  PyList_SET_ITEM(scratch.get(), 0, Py_None);
  for (const qvx::algo::SettledEntry& e : settled.entries) {
    py::Ref key = shown.of(std::string(name_of(e.node)));
    py::Ref path;
    if (e.node == settled.source) {
      path = py::checked(PyList_New(1));
      PyList_SET_ITEM(path.get(), 0, py::Ref(key).release());
    } else {
      auto parent = paths.find(e.parent);
      if (parent == paths.end()) qvx::runtime_error("single_source_shortest_path parent path missing");
      path = concat_path_list(scratch.get(), parent->second.get(), key);
    }
    set_item(out.get(), key.get(), path.get());
    paths.insert_or_assign(e.node, std::move(path));
  }
  return out.release();
}

}  // namespace qvx::python
