#pragma once
// The result dicts of a single-source search held by node names or by its run: {node: [source,
// ..., node]} and {node: distance}. The source is keyed (and starts every path) by the object the
// caller passed; every other node by the object the row of the node before it on its path holds
// for it (the successor row on directed graphs), which may differ from its display object. Built
// with the interpreter lock held; an error raised while an item is set propagates and everything
// built is released.

#include <Python.h>

#include <span>
#include <string_view>

#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "algorithms/shortest_paths/unweighted_records.hpp"
#include "classes/node_table.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// From path records (node, path from the source), in record order. No records give {}.
// Complexity: O(sum of path lengths).
py::Ref source_paths_to_py_dict(const GraphRef& g, std::span<const algo::SourcePathRecord> records,
                                std::string_view source, PyObject* source_object);

// The pair (distances, paths) from path records and the distances of the same nodes in the same
// order; every distance a float.
py::Ref source_distances_and_paths_to_py(const GraphRef& g, std::span<const algo::SourcePathRecord> records,
                                         std::span<const std::pair<std::string, double>> distances,
                                         std::string_view source, PyObject* source_object);

// {node: distance} from a run's entries in entry order, nodes named by `nodes` (the table of the
// store the run searched). `exact_ints`: an integral entry's distance is the int of its exact sum,
// every other one a float; otherwise every distance is a float. A node or parent index the table
// does not name is a RuntimeError.
py::Ref run_distances_to_py_dict(const GraphRef& g, const qvx_classes::NodeTable& nodes,
                                 const algo::BellmanFordRun& run, PyObject* source_object, bool exact_ints);

// The int of an exact signed sum.
py::Ref signed_total_to_py(algo::SignedWeightTotal total);

}  // namespace qvx::python
