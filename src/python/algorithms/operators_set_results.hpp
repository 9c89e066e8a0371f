#pragma once
// An undirected set operator's result built in one batch from its plan: what the node-by-node,
// edge-by-edge rebuild (py_graph_from_native_with_operands) makes of the kernel's store.

#include <optional>

#include "algorithms/operators/operators.hpp"
#include "algorithms/operators/set_plans.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python::operators {

using Kernel = qvx_classes::Graph (*)(const qvx_classes::Graph&, const qvx_classes::Graph&);
using DirectedKernel = algo::DirectedSetResult (*)(const qvx_classes::DiGraph&, const qvx_classes::DiGraph&);

// The general paths: the kernel's store (its lists for the directed kernels) made and converted.
// Complexity: the kernel's, then O(|V| + |E|) store insertions (one by one for the undirected).
py::Ref kernel_set_result(Kernel kernel, GraphRef& g, GraphRef& h);
py::Ref kernel_directed_result(DirectedKernel kernel, GraphRef& g, GraphRef& h);

// The new `Graph`: each node shows as g's object, else h's, with an empty attribute dict; each edge
// with an empty one; the policy a copy of g's followed by one "add_node" record per node and one
// "add_edge" record per edge. None, with nothing made, when a node's object is keyed otherwise than
// the node (the rebuild then renames it). Complexity: O(|V| + |E|), one object look-up per node.
std::optional<py::Ref> planned_set_result(algo::SetOperatorPlan&& plan, GraphRef& g, GraphRef& h);

// The new `DiGraph` of a directed plan, as the directed results are built: nodes in one batch, the
// arcs in another, around a copy of g's policy (its records kept, then the two batch records); each
// node shows as g's object, else h's. Complexity: O(|V| + |E|), one object look-up per node.
py::Ref planned_directed_result(algo::DirectedSetPlan&& plan, GraphRef& g, GraphRef& h);

}  // namespace qvx::python::operators
