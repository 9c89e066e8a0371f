#pragma once
// What the all-pairs entries that take negative weights (Floyd-Warshall, Johnson) share beside the
// Bellman-Ford outcomes: the searched store kept alive with the kernel's result, and the call.

#include <Python.h>

#include <string_view>
#include <utility>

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

// The negative-weight call of the graph argument `graph`: edge attributes synced first.
inline WeightedCall negative_weight_call(std::string_view weight) {
  return WeightedCall{AttrSync::Edges, false, weight, true};
}

}  // namespace qvx::python
