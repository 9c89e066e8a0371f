#pragma once
// The result dicts of a single-source sweep from its settled entries, in settle order: distances
// {node: length} and paths {node: [source, ..., node]}. The source is keyed (and starts every
// path) by the caller's own object; any other node by the object its predecessor's row shows for
// it (its display object unless the row holds another). Built with the interpreter lock held; an
// error raised while a pair is set propagates and what was built is released.

#include <Python.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// The canonical key of the node at a settled entry's index (the index space of the search).
using SettledNameFn = std::function<std::string_view(std::uint32_t)>;

// The object that stands for each settled entry, by position. Complexity: O(settled) row lookups.
std::vector<py::Ref> settled_display_objects(const GraphRef& g, const qvx::algo::SingleSourceSettled& settled,
                                             const SettledNameFn& name_of, PyObject* source_object);

// {node: length}, each length an int while integral (the exact sum), else a float.
// Complexity: O(settled).
PyObject* distances_to_py_dict(const qvx::algo::SingleSourceSettled& settled, std::span<const py::Ref> shown);

// {node: path}: each path its predecessor's path followed by the node, a list of its own. A
// predecessor without a path raises RuntimeError "single_source_shortest_path parent path missing".
// Complexity: O(sum of path lengths).
PyObject* predecessor_paths_to_py_dict(const qvx::algo::SingleSourceSettled& settled, std::span<const py::Ref> shown);

}  // namespace qvx::python
