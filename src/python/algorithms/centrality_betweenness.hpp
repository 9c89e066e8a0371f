#pragma once
// What the node betweenness entries share: the store a kernel runs on by the argument's class, the
// weighted road (attribute sync, the least-weight choice per pair of a multigraph, the refusal of
// an unusable weight) and the scores back as {node: float} in node order.

#include <Python.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/centrality/betweenness.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/settled_search.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/result_lists.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// The scores of a kernel run on `store` (the argument's own store, or a projection with its nodes
// in its order) as {node object: float}, in node order.
template <class Store>
py::Ref betweenness_scores_dict(const GraphRef& g, const Store& store, std::span<const double> scores) {
  const std::vector<std::string_view> names = store.node_table().live_names();
  if (names.size() != scores.size()) qvx::internal_failure("one score per node");
  std::vector<CentralityScore> out;
  out.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) out.push_back(CentralityScore{std::string(names[i]), scores[i]});
  return centrality_to_dict(g, out);
}

// The node count of the argument's own store (every projection has the same nodes).
inline std::uint64_t own_node_count(const GraphRef& g) {
  if (auto* s = g.graph_store()) return s->node_count();
  if (auto* s = g.digraph_store()) return s->node_count();
  if (auto* s = g.multigraph_store()) return s->node_count();
  if (auto* s = g.multidigraph_store()) return s->node_count();
  qvx::internal_failure("graph reference without a store");
}

// run_undirected(const Graph&) or run_directed(const DiGraph&) -> BetweennessOutput without the
// lock, on a Graph's or DiGraph's own store or a multigraph's simple projection (its parallel edges
// one edge).
template <class RunUndirected, class RunDirected>
py::Ref unweighted_betweenness(GraphRef& g, RunUndirected&& run_undirected, RunDirected&& run_directed) {
  algo::BetweennessOutput out;
  if (g.is_directed()) {
    const qvx_classes::DiGraph* d = g.directed();
    if (d == nullptr) qvx::internal_failure("is_directed checked above");
    {
      py::ReleaseGil unlocked;
      out = run_directed(*d);
    }
    return betweenness_scores_dict(g, *d, out.value);
  }
  const qvx_classes::Graph& u = g.undirected();
  {
    py::ReleaseGil unlocked;
    out = run_undirected(u);
  }
  return betweenness_scores_dict(g, u, out.value);
}

// The weighted road: the graph synced and extracted, before(g) run with the lock held (it gives the
// source keys of a sampled call, or none for every node), then the weighted kernel without the
// lock on the argument's store or the least-weight projection of a multigraph; an unusable weight
// raises its ValueError.
template <class Before>
py::Ref weighted_betweenness(PyObject* graph, std::string_view weight, bool normalized, bool endpoints,
                             Before&& before) {
  std::optional<std::vector<std::string>> keys;
  auto sources = [&keys]() -> std::optional<std::span<const std::string>> {
    if (keys) return std::span<const std::string>(*keys);
    return std::nullopt;
  };
  auto prepare = [&](GraphRef& g) {
    keys = before(g);
    return settled_kernel<algo::WeightedBetweenness>(
        g, weight,
        [=](const qvx_classes::Graph& st) {
          return algo::weighted_betweenness_kernel(st, weight, normalized, endpoints, sources());
        },
        [=](const qvx_classes::DiGraph& st) {
          return algo::weighted_betweenness_kernel_directed(st, weight, normalized, endpoints, sources());
        });
  };
  auto convert = [&](GraphRef& g, SearchedOn<algo::WeightedBetweenness> r) -> py::Ref {
    raise_if_refused(g, r, weight);
    return py::Ref::steal(build_settled(r, [&](const auto& store, const algo::WeightedBetweenness& found) {
      return betweenness_scores_dict(g, store, found.output.value).release();
    }));
  };
  return run_weighted_entry(graph, WeightedCall{AttrSync::Edges, false, weight, false}, prepare, convert);
}

}  // namespace qvx::python
