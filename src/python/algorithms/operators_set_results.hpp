#pragma once
// An undirected set operator's result built in one batch from its plan: what the node-by-node,
// edge-by-edge rebuild (py_graph_from_native_with_operands) makes of the kernel's store.

#include <optional>

#include "algorithms/operators/set_plans.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python::operators {

// The new `Graph`: each node shows as g's object, else h's, with an empty attribute dict; each edge
// with an empty one; the policy a copy of g's followed by one "add_node" record per node and one
// "add_edge" record per edge. None, with nothing made, when a node's object is keyed otherwise than
// the node (the rebuild then renames it). Complexity: O(|V| + |E|), one object look-up per node.
std::optional<py::Ref> planned_set_result(algo::SetOperatorPlan&& plan, GraphRef& g, GraphRef& h);

}  // namespace qvx::python::operators
