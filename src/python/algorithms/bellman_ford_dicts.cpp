/*
 * Turns finished Bellman-Ford runs into Python dicts. Lengths go through one template that hands
 * the run's entries to the shared settled-dict builder, with a callback that makes each value. The
 * pair of distances and paths builds the path dict first, then keys the distances by the same node
 * objects, so both dicts merge equal nodes alike. A failed Python call leaves as a C++ exception,
 * and the references held so far are dropped on the way out.
 */
#include "python/algorithms/bellman_ford_dicts.hpp"

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/named_display.hpp"
#include "python/algorithms/path_dicts.hpp"
#include "python/algorithms/settled_dicts.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

template <class Searched>
py::Ref lengths_dict(const GraphRef& g, const Searched& searched, algo::BellmanFordRun&& run, PyObject* source_object,
                     bool exact_ints) {
  // Only the entries leave `run`; `run.exact` stays behind, and the callback reads both with the
  // same index k. Reordering or filtering the entries here would pair a node with another node's
  // sum.
  algo::SingleSourceSettled settled;
  settled.entries = std::move(run.entries);
  settled.source = run.source;
  const SettledSource sources[] = {{run.source, source_object}};
  const auto value = [&](std::size_t k) -> py::Ref {
    const algo::SettledEntry& e = settled.entries[k];
    if (exact_ints && e.integral) return signed_total_to_py(run.exact[k]);
    return py::checked(PyFloat_FromDouble(e.distance));
  };
  return py::checked(settled_values_to_py_dict(g, searched, settled, sources, value));
}

}  // namespace

py::Ref bellman_ford_distances_and_paths_to_py(const GraphRef& g, std::span<const algo::SourcePathRecord> records,
                                               std::span<const std::pair<std::string, double>> distances,
                                               std::string_view source, PyObject* source_object) {
  if (records.size() != distances.size()) qvx::internal_failure("one distance per path record");
  py::Ref paths = py::checked(paths_to_py_dict(g, records, source, source_object));
  py::Ref dist = py::checked(PyDict_New());
  // Three records whose nodes include two equal objects give a path dict of two keys: 2 != 3, so
  // keys can no longer be matched to distances by position.
  if (static_cast<std::size_t>(PyDict_GET_SIZE(paths.get())) == distances.size()) {
    // One key per record: the path dict's keys, in record order, are the distance keys.
    Py_ssize_t at = 0;
    PyObject* key = nullptr;
    PyObject* unused = nullptr;
    for (const auto& [name, d] : distances) {
      (void)name;
      // The key is borrowed from the path dict, which this loop leaves unmodified; setting it in
      // `dist` takes a reference of its own.
      if (!PyDict_Next(paths.get(), &at, &key, &unused)) qvx::internal_failure("one distance per path record");
      py::Ref value = py::checked(PyFloat_FromDouble(d));
      if (PyDict_SetItem(dist.get(), key, value.get()) < 0) py::throw_already_set();
    }
  } else {
    // Node objects of distinct nodes that compare equal shared a path key: the distances take the
    // same objects in the same order, so they merge exactly as the paths did.
    NamedDisplay shown(g, source, source_object, records.size());
    // For the path [s, a, b] this passes a as the predecessor of b. The source's one-node path has
    // no predecessor, and the size test also keeps `size() - 2` from wrapping.
    for (const algo::SourcePathRecord& r : records)
      if (r.path.size() >= 2) shown.reached(r.path[r.path.size() - 2], r.node, false);
    // On equal keys a dict keeps the first key object and the last value: distances 1.0 then 2.0
    // leave one item holding 2.0.
    for (const auto& [name, d] : distances) {
      py::Ref value = py::checked(PyFloat_FromDouble(d));
      if (PyDict_SetItem(dist.get(), shown.of(name).get(), value.get()) < 0) py::throw_already_set();
    }
  }
  return py::checked(PyTuple_Pack(2, dist.get(), paths.get()));
}

py::Ref bellman_ford_lengths_to_py_dict(const GraphRef& g, const qvx_classes::Graph& searched,
                                        algo::BellmanFordRun&& run, PyObject* source_object, bool exact_ints) {
  return lengths_dict(g, searched, std::move(run), source_object, exact_ints);
}

py::Ref bellman_ford_lengths_to_py_dict(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                        algo::BellmanFordRun&& run, PyObject* source_object, bool exact_ints) {
  return lengths_dict(g, searched, std::move(run), source_object, exact_ints);
}

py::Ref signed_total_to_py(algo::SignedWeightTotal total) {
  // Unsigned subtraction wraps to the magnitude: -5 gives 5, and in 8 bits -128 would give 128.
  // The sign is put back on the Python int, which has no range limit.
  const bool negative = total < 0;
  // The magnitude of the most negative value is one past the signed range: take it unsigned.
  const algo::WeightTotal magnitude =
      negative ? algo::WeightTotal{0} - static_cast<algo::WeightTotal>(total) : static_cast<algo::WeightTotal>(total);
  py::Ref positive = length_to_py(algo::PathLength{0.0, true, magnitude});
  if (!negative) return positive;
  return py::checked(PyNumber_Negative(positive.get()));
}

}  // namespace qvx::python
