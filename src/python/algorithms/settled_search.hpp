#pragma once
// What the entries of the index-keyed Dijkstra searches (single-source, single-target,
// multi-source) share: the search's settled entries together with the store it ran on (the
// graph's own store, or the least-weight projection of a multigraph built for the call), kept
// until the result is built; the refusal of an unusable weight the search met; and the result
// builder chosen by the store's shape.

#include <Python.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// A search's result with the store it ran on; `value` none when the searched store lacks the start.
template <class T>
struct SearchedOn {
  std::shared_ptr<ProjectedStore<qvx_classes::Graph>> undirected;  // set on the undirected road
  std::shared_ptr<ProjectedStore<qvx_classes::DiGraph>> directed;  // set on the directed road
  std::optional<T> value;
};
using SettledSearch = SearchedOn<algo::SingleSourceSettled>;

// The kernel of one call, run without the interpreter lock.
template <class T>
using SearchKernel = std::function<SearchedOn<T>()>;
using SettledKernel = SearchKernel<algo::SingleSourceSettled>;

// The kernel on the store of the argument's shape: run_directed(const DiGraph&) on a directed
// class's own store or projection, else run_undirected(const Graph&); each returns what `value`
// holds. The store is picked (and a projection built) now, with the lock held.
template <class T = algo::SingleSourceSettled, class RunUndirected, class RunDirected>
SearchKernel<T> settled_kernel(GraphRef& g, std::string_view weight, RunUndirected run_undirected,
                               RunDirected run_directed) {
  if (g.is_directed()) {
    auto held = std::make_shared<ProjectedStore<qvx_classes::DiGraph>>(g.directed_weighted(weight));
    return [held, run_directed]() {
      SearchedOn<T> out;
      out.directed = held;
      out.value = run_directed(**held);
      return out;
    };
  }
  auto held = std::make_shared<ProjectedStore<qvx_classes::Graph>>(g.undirected_weighted(weight));
  return [held, run_undirected]() {
    SearchedOn<T> out;
    out.undirected = held;
    out.value = run_undirected(**held);
    return out;
  };
}

// Raises the ValueError of the unusable weight that stopped the search, if one did.
template <class T>
void raise_if_refused(const GraphRef& g, const SearchedOn<T>& r, std::string_view weight) {
  if (!r.value || !r.value->unusable) return;
  const algo::UnusableEdge& e = *r.value->unusable;
  if (r.directed) raise_unusable_weight(g, unusable_report(**r.directed, e, weight), weight);
  raise_unusable_weight(g, unusable_report(**r.undirected, e, weight), weight);
}

// build(searched store, value) on the store the search ran on; the search must have run.
template <class T, class Build>
PyObject* build_settled(const SearchedOn<T>& r, Build&& build) {
  if (!r.value) qvx::internal_failure("a settled search holds its entries");
  if (r.directed) return build(**r.directed, *r.value);
  return build(**r.undirected, *r.value);
}

}  // namespace qvx::python
