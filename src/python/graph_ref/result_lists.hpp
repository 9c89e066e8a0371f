#pragma once
// Kernel answers made of node keys back to Python: score dicts, paths and node lists, every node
// shown as the object that stands for it in the graph argument.

#include <Python.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "python/py/ref.hpp"

namespace qvx::python {

class GraphRef;

// One entry of a kernel's score list.
struct CentralityScore {
  std::string node;  // canonical node key
  double score;
};

// {display object: float} in list order; a later equal display object replaces the value and keeps
// the first position. A failing insertion (a display object that cannot be hashed) raises that
// error and nothing of the dict survives. Complexity: O(scores).
py::Ref centrality_to_dict(const GraphRef& graph, std::span<const CentralityScore> scores);

// Path by path and node by node, the display objects. Complexity: O(total path length).
std::vector<std::vector<py::Ref>> paths_to_py_lists(std::span<const std::vector<std::string>> paths,
                                                    const GraphRef& graph);

// The display objects of keys[i] for each index in order; an index beyond `keys` is an internal
// failure (the kernels never produce one). Complexity: O(indices).
std::vector<py::Ref> node_keys_to_py_objects(std::span<const std::uint64_t> indices, const GraphRef& graph,
                                             std::span<const std::string> keys);

// A Python list taking over the objects.
py::Ref refs_to_pylist(std::vector<py::Ref>&& items);

}  // namespace qvx::python
