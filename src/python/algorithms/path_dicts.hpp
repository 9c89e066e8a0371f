#pragma once
// paths_to_py_dict: the dict {target: [source, ..., target]} of one single-source path search held
// by node names, for every entry that reports paths from one source (single-source Dijkstra and
// Bellman-Ford paths, the all-pairs path entries once per source, Johnson, the shortest-path
// dispatcher). Built with the interpreter lock held.

#include <Python.h>

#include <span>
#include <string_view>

#include "algorithms/shortest_paths/unweighted_records.hpp"
#include "python/graph_ref/graph_ref.hpp"

namespace qvx::python {

// Keys in record order. The source is the object the caller gives (the user's own source argument,
// or the graph's display object for it), the first element of every list; any other node is the
// object the row of its predecessor on its own path shows for it (adjacency or successor row), so
// a node is the same object in every list and as its key. Two passes: the row objects first (the
// cache reserved for every record up front), then the lists. An error raised while a pair is set
// propagates and everything built is released; an empty path gives an empty list.
// Complexity: O(sum of path lengths) cache lookups.
PyObject* paths_to_py_dict(const GraphRef& g, std::span<const algo::SourcePathRecord> records, std::string_view source,
                           PyObject* source_object);

// The builder behind it and the target form: `reverse_rows` reads the predecessor rows of the node
// before each record's node; `backwards` lists each path from its end.
PyObject* named_paths_dict(const GraphRef& g, std::span<const algo::SourcePathRecord> records, std::string_view start,
                           PyObject* start_object, bool reverse_rows, bool backwards);

}  // namespace qvx::python
