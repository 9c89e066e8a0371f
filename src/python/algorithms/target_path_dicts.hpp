#pragma once
// The result dicts of a search run backwards from a target, for callers that hold the search by
// node names: {node: [node, ..., target]} with the target keyed (and ending every path) by the
// object the caller passed, every other node by the object the row it was reached through shows
// for it (a node's display object unless the row shows another one). Built with the interpreter
// lock held; an error raised while a pair is set propagates and everything built is released.

#include <Python.h>

#include <span>
#include <string_view>

#include "algorithms/shortest_paths/unweighted_records.hpp"
#include "algorithms/traversal/bfs_edges.hpp"
#include "python/graph_ref/graph_ref.hpp"

namespace qvx::python {

// From the breadth-first edges (parent name, child name) of a search from the target, in
// discovery order: a child's path is the child followed by its parent's path. `directed`: the
// search walked predecessor rows, so a child is shown by its parent's predecessor row (else by
// the parent's successor or adjacency row). A parent met before it was reached is an internal
// failure ("no entry found for key"). Complexity: O(sum of path lengths).
PyObject* target_bfs_paths_to_py_dict(const GraphRef& g, std::span<const algo::NamePairs::value_type> edges,
                                      std::string_view target, PyObject* target_object, bool directed);

// From the source path records of a search started at the target (each path runs from the target
// to the record's node), in record order: each path read backwards. A record's node is shown by
// the row of the node before it on its path (the predecessor row on directed graphs). No records
// give {}. Complexity: O(sum of path lengths).
PyObject* target_paths_to_py_dict(const GraphRef& g, std::span<const algo::SourcePathRecord> records,
                                  std::string_view target, PyObject* target_object);

}  // namespace qvx::python
