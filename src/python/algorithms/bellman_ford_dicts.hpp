#pragma once
// The result dicts of the Bellman-Ford entries, in first-discovery order: the source keyed by the
// caller's object, every other node by the object its final parent's row holds for it (through
// `paths_to_py_dict` and `settled_values_to_py_dict`, the builders every single-source entry
// shares). Built with the interpreter lock held, while the searched store is still there.

#include <Python.h>

#include <span>
#include <string>
#include <utility>

#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "algorithms/shortest_paths/unweighted_records.hpp"
#include "classes/store_fwd.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// The pair (distances, paths) from path records and the distances of the same nodes in the same
// order; every distance a float, keyed by the same objects as the paths.
py::Ref bellman_ford_distances_and_paths_to_py(const GraphRef& g, std::span<const algo::SourcePathRecord> records,
                                               std::span<const std::pair<std::string, double>> distances,
                                               std::string_view source, PyObject* source_object);

// {node: length} from an exhausted run. `exact_ints`: an integral entry's length is the int of its
// exact sum, any other a float; otherwise every length is a float.
py::Ref bellman_ford_lengths_to_py_dict(const GraphRef& g, const qvx_classes::Graph& searched,
                                        algo::BellmanFordRun&& run, PyObject* source_object, bool exact_ints);
py::Ref bellman_ford_lengths_to_py_dict(const GraphRef& g, const qvx_classes::DiGraph& searched,
                                        algo::BellmanFordRun&& run, PyObject* source_object, bool exact_ints);

// The int of an exact signed sum.
py::Ref signed_total_to_py(algo::SignedWeightTotal total);

}  // namespace qvx::python
