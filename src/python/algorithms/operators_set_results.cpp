// Set-operator results: from the plans in one batch, and through the kernels (the general paths).

#include "python/algorithms/operators_set_results.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/digraph_store_distinct_arcs.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/dict_classes.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/algorithms/operators_results.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/py/gil.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"

namespace qvx::python::operators {

// Both stores are read while g and h stay referenced by the caller. The kernel runs with the
// interpreter lock released, and the conversion, which creates Python objects, waits until the
// inner scope has taken the lock back.
py::Ref kernel_set_result(Kernel kernel, GraphRef& g, GraphRef& h) {
  const qvx_classes::Graph& gs = g.undirected();
  const qvx_classes::Graph& hs = h.undirected();
  // Empty at first so that the result can be constructed inside the unlocked scope and still
  // outlive it.
  std::optional<qvx_classes::Graph> result;
  {
    py::ReleaseGil nogil;
    result.emplace(kernel(gs, hs));
  }
  return py_graph_from_native_with_operands(*result, g, h);
}

// The kernel returns node names and arcs by position rather than a store, so the display objects
// are looked up here and assembled_digraph builds the store around a copy of g's policy.
py::Ref kernel_directed_result(DirectedKernel kernel, GraphRef& g, GraphRef& h) {
  const qvx_classes::DiGraph& gs = *g.directed();
  const qvx_classes::DiGraph& hs = *h.directed();
  std::optional<algo::DirectedSetResult> result;
  {
    py::ReleaseGil nogil;
    result.emplace(kernel(gs, hs));
  }
  ShownNodes nodes;
  nodes.shown.reserve(result->names.size());
  // A name held by both operands shows g's object. The loop reads the names, so it has to finish
  // before they are moved into nodes.
  for (const std::string& name : result->names)
    nodes.shown.push_back(g.has_node_key(name) ? g.node_display(name) : h.node_display(name));
  nodes.names = std::move(result->names);
  return assembled_digraph(gs, nodes, std::move(result->arcs));
}

std::optional<py::Ref> planned_set_result(algo::SetOperatorPlan&& plan, GraphRef& g, GraphRef& h) {
  const std::size_t n = plan.names.size();
  // The loop below indexes in_g by node position, so a shorter list would be read past its end.
  if (plan.in_g.size() != n) qvx::internal_failure("one origin per node");
  // The objects first, in node order, as the rebuild asks for them.
  std::vector<py::Ref> shown;
  shown.reserve(n);
  NodeKeyBuffer buf;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view name = plan.names[i];
    py::Ref obj = plan.in_g[i] != 0 ? g.node_display(name) : h.node_display(name);
    // An object whose key text differs from the plan's name cannot be stored under that name.
    // Giving up here leaves both operands as they were, and the caller falls back to
    // kernel_set_result.
    if (node_key_to_string_inline(obj.get(), buf) != name) return std::nullopt;
    shown.push_back(std::move(obj));
  }
  std::vector<std::string> keys(plan.names.begin(), plan.names.end());
  algo::SetOperatorPlan::Edges edges = std::move(plan.edges);
  // Drops what is left of the plan before the build allocates; the names are already copied and
  // the edges moved out.
  plan = {};
  return py_graph_from_fresh_build(g.undirected().runtime_policy().clone(), std::move(keys), std::move(shown),
                                   std::move(edges));
}

py::Ref planned_directed_result(algo::DirectedSetPlan&& plan, GraphRef& g, GraphRef& h) {
  const std::size_t n = plan.names.size();
  if (plan.in_g.size() != n) qvx::internal_failure("one origin per node");
  std::vector<py::Ref> shown;
  shown.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    shown.push_back(plan.in_g[i] != 0 ? g.node_display(plan.names[i]) : h.node_display(plan.names[i]));
  // The policy is cloned so that the batches below are recorded in the result's copy and not in
  // g's own.
  qvx_classes::DiGraph store = qvx_classes::DiGraph::with_policy(g.directed()->runtime_policy().clone());
  {
    py::ReleaseGil nogil;
    store.extend_nodes_unrecorded(std::span<const std::string_view>(plan.names));
    // A repeated name would collapse into one node: three names with one duplicate give a live
    // count of 2, and the later positions in shown and arcs would point at the wrong nodes.
    if (store.node_table().live_count() != n) qvx::internal_failure("a plan's names are distinct");
    // The plans list each arc once: placed without the edge index, built on the first lookup.
    store.extend_distinct_index_edges(
        plan.arcs.size(),
        [&](auto&& emit) {
          // u and v are positions in plan.names, which is why the nodes go in first and in that
          // order.
          for (const auto& [u, v] : plan.arcs) emit(u, v);
        },
        true);
  }
  // Node dicts are made (empty: the store holds no node attributes) on first access, as the
  // undirected results make them.
  return py_digraph_from_shown_store(std::move(store), std::move(shown), ResultLedger::Kept, NodeDicts::FromStore);
}

}  // namespace qvx::python::operators
