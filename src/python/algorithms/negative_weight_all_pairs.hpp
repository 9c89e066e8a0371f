#pragma once
// What the all-pairs entries that take negative weights (Floyd-Warshall, Johnson) share: the
// searched store kept alive beside the kernel's result, and the refusal of an unusable edge.

#include <Python.h>

#include <optional>
#include <string_view>
#include <utility>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "python/algorithms/path_lists.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"

namespace qvx::python {

// A kernel's result with the store it ran on (a multigraph's projection is owned here).
template <class Store, class Result>
struct StoreResult {
  ProjectedStore<Store> store;
  Result result;
};

// The kernel run(store) over the projected store, as run_weighted_entry takes it.
template <class Store, class Run>
auto store_kernel(ProjectedStore<Store> store, Run run) {
  return [store = std::move(store), run]() mutable {
    auto result = run(*store);
    return StoreResult<Store, decltype(result)>{std::move(store), std::move(result)};
  };
}

// The ValueError for an edge whose weight the kernel refused, named through the store it read.
template <class Store>
void refuse_unusable(const GraphRef& g, const Store& store, const std::optional<qvx::algo::UnusableEdge>& e,
                     std::string_view weight) {
  if (!e) return;
  raise_path_weight_refusal(g, store.node_table(), store.edge_attrs_at_positions(e->u, e->v),
                            qvx::algo::UnusableEdgeWeight{e->u, e->v}, weight);
}

// The negative-weight call of the graph argument `graph`: edge attributes synced first.
inline WeightedCall negative_weight_call(std::string_view weight) {
  return WeightedCall{AttrSync::Edges, false, weight, true};
}

}  // namespace qvx::python
