#pragma once
// The wording of the refusal of communities that do not partition a graph's nodes: a one-line
// description of the graph and the NotAPartition error built around it.

#include <Python.h>

#include <string>
#include <vector>

#include "python/graph_ref/graph_ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// The caller's communities as canonical keys, one list per community.
using ParsedCommunities = std::vector<std::vector<std::string>>;

// "<class> with <n> nodes and <m> edges", the counts of the graph object itself (every keyed edge
// of a multigraph).
std::string graph_ref_summary(const GraphRef& graph);

// NotAPartition "<str(communities)> is not a valid partition of the graph <summary>". Takes
// `parsed` over and frees it on every path. An error of str(communities) is the user's and
// propagates as the interpreter raised it.
qvx::Error err_not_a_partition(PyObject* communities, const GraphRef& graph, ParsedCommunities parsed);

}  // namespace qvx::python
