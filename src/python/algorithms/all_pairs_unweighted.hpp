#pragma once
// The unweighted all-pairs path dict, for the entries that answer it (all_pairs_shortest_path, the
// every-pair form of shortest_path).

#include <Python.h>

#include <cstdint>
#include <optional>

namespace qvx::python {

// {source: {node: [source, ..., node]}} over the graph's simple store (a multigraph's simple
// projection): sources in node order by their display objects, each source's nodes in its
// breadth-first discovery order, every node but the source by the object its discovering parent's
// row shows for it. The graph is taken (and borrowed) here. A new reference.
PyObject* all_pairs_shortest_path_dict(PyObject* graph, std::optional<std::uint64_t> cutoff);

}  // namespace qvx::python
