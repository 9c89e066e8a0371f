#pragma once
// The shared least-weight adjacency of a MultiDiGraph object for one weight key, as the weighted
// entry points ask for it with the interpreter lock held: the graph's edge-attribute write log is
// drained first, and a graph whose live edge dicts hold writes no sync has pushed gets nothing
// (its searches read the keyed storage, which the caller's sync brought up to date, or take the
// package's own road).

#include <string_view>

#include "algorithms/shortest_paths/multidigraph_adjacency.hpp"

namespace qvx::python {

struct PyMultiDiGraph;

// Null when the adjacency cannot serve (unsynced live edits, a rejected weight anywhere in the
// graph, no memory for a build); only the drain of the write log can raise.
qvx::algo::SharedWeightedAdjacency cached_multidigraph_weighted_adjacency(PyMultiDiGraph& s, std::string_view weight);

}  // namespace qvx::python
