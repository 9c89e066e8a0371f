// The distance and path dicts of single-source sweeps.

#include "python/algorithms/settled_dicts.hpp"

#include <unordered_map>

#include "python/algorithms/named_display.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/result_values.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

void check_sizes(const qvx::algo::SingleSourceSettled& settled, std::span<const py::Ref> shown) {
  if (shown.size() != settled.entries.size()) qvx::internal_failure("one display object per settled entry");
}

}  // namespace

std::vector<py::Ref> settled_display_objects(const GraphRef& g, const qvx::algo::SingleSourceSettled& settled,
                                             const SettledNameFn& name_of, PyObject* source_object) {
  std::vector<py::Ref> out;
  out.reserve(settled.entries.size());
  if (settled.entries.empty()) return out;
  const NamedDisplay rows(g, name_of(settled.source), source_object);
  for (const qvx::algo::SettledEntry& e : settled.entries) {
    if (e.node == settled.source)
      out.push_back(py::Ref::borrow(source_object));
    else if (e.parent == qvx::algo::kNoSettledParent)
      out.push_back(g.node_display(name_of(e.node)));
    else
      out.push_back(rows.row_object(name_of(e.parent), name_of(e.node), false));
  }
  return out;
}

PyObject* distances_to_py_dict(const qvx::algo::SingleSourceSettled& settled, std::span<const py::Ref> shown) {
  check_sizes(settled, shown);
  py::Ref out = py::checked(PyDict_New());
  for (std::size_t i = 0; i < settled.entries.size(); ++i) {
    py::Ref value = length_to_py(qvx::algo::settled_length(settled, i));
    set_item(out.get(), shown[i].get(), value.get());
  }
  return out.release();
}

PyObject* predecessor_paths_to_py_dict(const qvx::algo::SingleSourceSettled& settled, std::span<const py::Ref> shown) {
  check_sizes(settled, shown);
  py::Ref out = py::checked(PyDict_New());
  if (settled.entries.empty()) return out.release();
  std::vector<py::Ref> paths(settled.entries.size());
  std::unordered_map<std::uint32_t, std::size_t> position_of;
  position_of.reserve(settled.entries.size());
  py::Ref scratch = py::checked(PyList_New(1));
  Py_INCREF(Py_None);
  PyList_SET_ITEM(scratch.get(), 0, Py_None);
  for (std::size_t i = 0; i < settled.entries.size(); ++i) {
    const qvx::algo::SettledEntry& e = settled.entries[i];
    if (e.node == settled.source) {
      paths[i] = py::checked(PyList_New(1));
      PyList_SET_ITEM(paths[i].get(), 0, py::Ref(shown[i]).release());
    } else {
      auto parent = position_of.find(e.parent);
      if (parent == position_of.end()) qvx::runtime_error("single_source_shortest_path parent path missing");
      paths[i] = concat_path_list(scratch.get(), paths[parent->second].get(), shown[i]);
    }
    set_item(out.get(), shown[i].get(), paths[i].get());
    position_of.emplace(e.node, i);
  }
  return out.release();
}

}  // namespace qvx::python
