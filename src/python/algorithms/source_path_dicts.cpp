/*
 * Turns the results of a single-source search into Python dicts of paths and distances. A
 * NamedDisplay is the shared state of a build: it is first told through which predecessor each
 * node was reached, and then supplies the object that stands for a node name. Path records go
 * through all their predecessors before a dict is made, while a Bellman-Ford run notes them entry
 * by entry. Any Python error is thrown as a C++ exception, and the Ref holders free what was built
 * so far.
 */
#include "python/algorithms/source_path_dicts.hpp"

#include <string>

#include "python/algorithms/named_display.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// The dict takes its own references, so the caller still owns key and value. A repeated key
// replaces the earlier value.
void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// Every record's node shown by the row of the node before it on its path.
void record_rows(NamedDisplay& shown, std::span<const algo::SourcePathRecord> records) {
  // For the path A, B, C the node C is noted as reached from B. A path of one node is the source
  // itself, which has no predecessor and is skipped.
  for (const algo::SourcePathRecord& r : records)
    if (r.path.size() >= 2) shown.reached(r.path[r.path.size() - 2], r.node, false);
}

// Reads shown without changing it, so record_rows must have run before.
py::Ref paths_dict(const NamedDisplay& shown, std::span<const algo::SourcePathRecord> records) {
  py::Ref out = py::checked(PyDict_New());
  for (const algo::SourcePathRecord& r : records) {
    const auto len = static_cast<Py_ssize_t>(r.path.size());
    py::Ref path = py::checked(PyList_New(len));
    for (Py_ssize_t i = 0; i < len; ++i)
      PyList_SET_ITEM(path.get(), i, shown.of(r.path[static_cast<std::size_t>(i)]).release());
    set_item(out.get(), shown.of(r.node).get(), path.get());
  }
  return out;
}

// Copies the name into a string of its own; an index that the table cannot name throws.
std::string name_or_fail(const qvx_classes::NodeTable& nodes, std::uint32_t i) {
  if (auto n = nodes.name_at(i)) return std::string(*n);
  qvx::runtime_error("single_source_dijkstra node index missing");
}

}  // namespace

py::Ref source_paths_to_py_dict(const GraphRef& g, std::span<const algo::SourcePathRecord> records,
                                std::string_view source, PyObject* source_object) {
  NamedDisplay shown(g, source, source_object);
  record_rows(shown, records);
  return paths_dict(shown, records);
}

py::Ref source_distances_and_paths_to_py(const GraphRef& g, std::span<const algo::SourcePathRecord> records,
                                         std::span<const std::pair<std::string, double>> distances,
                                         std::string_view source, PyObject* source_object) {
  NamedDisplay shown(g, source, source_object);
  record_rows(shown, records);
  py::Ref dist = py::checked(PyDict_New());
  // Uses the same shown as the paths below, so a node has the same key object in both dicts.
  for (const auto& [name, d] : distances) {
    py::Ref value = py::checked(PyFloat_FromDouble(d));
    set_item(dist.get(), shown.of(name).get(), value.get());
  }
  py::Ref paths = paths_dict(shown, records);
  return py::checked(PyTuple_Pack(2, dist.get(), paths.get()));
}

py::Ref signed_total_to_py(algo::SignedWeightTotal total) {
  // The cast to unsigned wraps and the subtraction from zero undoes it: in 8-bit terms -5 becomes
  // 251, and 0 - 251 wraps to 5.
  const bool negative = total < 0;
  // The magnitude of the most negative value is one past the signed range: take it unsigned.
  const algo::WeightTotal magnitude =
      negative ? algo::WeightTotal{0} - static_cast<algo::WeightTotal>(total) : static_cast<algo::WeightTotal>(total);
  // length_to_py is given the unsigned magnitude, so the sign is put back afterwards by negating
  // the Python int.
  py::Ref positive = length_to_py(algo::PathLength{0.0, true, magnitude});
  if (!negative) return positive;
  return py::checked(PyNumber_Negative(positive.get()));
}

py::Ref run_distances_to_py_dict(const GraphRef& g, const qvx_classes::NodeTable& nodes,
                                 const algo::BellmanFordRun& run, PyObject* source_object, bool exact_ints) {
  const std::string source = name_or_fail(nodes, run.source);
  NamedDisplay shown(g, source, source_object);
  py::Ref out = py::checked(PyDict_New());
  // entries and exact run in parallel: position k in both belongs to the same node.
  for (std::size_t k = 0; k < run.entries.size(); ++k) {
    const algo::SettledEntry& e = run.entries[k];
    const std::string name = name_or_fail(nodes, e.node);
    // The source and an entry without a parent have no predecessor row. The others must be noted
    // before shown.of is asked for their key below.
    if (e.node != run.source && e.parent != algo::kNoSettledParent)
      shown.reached(name_or_fail(nodes, e.parent), name, false);
    // The exact sum is read just for integral entries when ints are wanted: a sum of -3 becomes
    // the int -3 then, and the float -3.0 otherwise.
    py::Ref value = exact_ints && e.integral ? signed_total_to_py(run.exact[k])
                                             : py::checked(PyFloat_FromDouble(e.distance));
    set_item(out.get(), shown.of(name).get(), value.get());
  }
  return out;
}

}  // namespace qvx::python
