// The path dicts of single-source searches held by node names.

#include "python/algorithms/path_dicts.hpp"

#include "python/algorithms/named_display.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// Builds the dict in two loops over the records: the first tells one NamedDisplay which node
// precedes each record's node, the second asks it for the objects, since a path may pass through
// nodes recorded later.
PyObject* named_paths_dict(const GraphRef& g, std::span<const algo::SourcePathRecord> records, std::string_view start,
                           PyObject* start_object, bool reverse_rows, bool backwards) {
  NamedDisplay shown(g, start, start_object, records.size());
  if (records.empty()) return py::checked(PyDict_New()).release();
  // A path of one node has no predecessor, and size() - 2 would wrap; for s, a, b it reads a.
  for (const algo::SourcePathRecord& r : records)
    if (r.path.size() >= 2) shown.reached(r.path[r.path.size() - 2], r.node, reverse_rows);
  py::Ref out = py::checked(PyDict_New());
  for (const algo::SourcePathRecord& r : records) {
    const std::size_t len = r.path.size();
    py::Ref path = py::checked(PyList_New(static_cast<Py_ssize_t>(len)));
    // PyList_SET_ITEM steals the reference, hence release(). Backwards with len 3, slot 0 takes
    // r.path[2].
    for (std::size_t i = 0; i < len; ++i)
      PyList_SET_ITEM(path.get(), static_cast<Py_ssize_t>(i), shown.of(r.path[backwards ? len - 1 - i : i]).release());
    // The dict takes its own references; a repeated node keeps its last path.
    if (PyDict_SetItem(out.get(), shown.of(r.node).get(), path.get()) < 0) py::throw_already_set();
  }
  return out.release();
}

PyObject* paths_to_py_dict(const GraphRef& g, std::span<const algo::SourcePathRecord> records, std::string_view source,
                           PyObject* source_object) {
  return named_paths_dict(g, records, source, source_object, false, false);
}

}  // namespace qvx::python
