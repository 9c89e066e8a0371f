#pragma once
// The result dictionaries of the unweighted single-source and single-target searches, built with the
// interpreter lock held from a breadth-first tree (TreeEdge pairs in discovery order, each parent
// discovered before its children) and the objects that show its nodes. Each returns a new dict in
// discovery order, the start first; an error raised while a pair is set (by a key's hash or
// comparison) propagates and everything built is released. n is the node count of the searched
// store (dense indices below it).

#include <Python.h>

#include <cstdint>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// The ints 0..d of the hop counts of one result, each made once (borrowed from the table).
class LevelInts {
 public:
  PyObject* at(std::uint64_t d);

 private:
  std::vector<py::Ref> ints_;
};

// {node: [start, ..., node]}: each path is its parent's path plus the node's object (one list
// concatenation per node), so the objects are shared. Complexity: O(sum of path lengths).
PyObject* source_paths_dict(const TraversalDisplayMap& shown, std::uint64_t n, std::uint64_t start,
                            const algo::TreeEdges& edges);
// {node: [node, ..., target]} of a search run from the target: a node's parent is its next node
// toward the target. Complexity: O(sum of path lengths).
PyObject* target_paths_dict(const TraversalDisplayMap& shown, std::uint64_t n, std::uint64_t target,
                            const algo::TreeEdges& edges);
// {node: hop count}, the start mapped to 0. Complexity: O(n + pairs).
PyObject* bfs_lengths_dict(const TraversalDisplayMap& shown, std::uint64_t n, std::uint64_t start,
                           const algo::TreeEdges& edges);

}  // namespace qvx::python
