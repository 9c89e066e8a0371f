#pragma once
// What the flow entry points share: their arguments, the store a kernel runs on (a multigraph's
// capacity-summing projection), the refusals of a kernel's outcome, and the user's node objects.

#include <Python.h>

#include <string>
#include <string_view>
#include <vector>

#include "algorithms/flow/flow.hpp"
#include "algorithms/shortest_paths/weight_picture.hpp"
#include "classes/store_fwd.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/ref.hpp"

namespace qvx::python::flow {

struct FlowArgs {
  PyObject* graph;
  PyObject* source;
  PyObject* sink;
  std::string capacity;
};
// (g, source, sink, capacity="capacity").
FlowArgs flow_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// The store of one call, with the lock held: a Graph's or DiGraph's own, else the MultiGraph's
// or MultiDiGraph's projection whose pairs carry the sums of their parallel capacities.
struct FlowStore {
  ProjectedStore<qvx_classes::Graph> undirected;
  ProjectedStore<qvx_classes::DiGraph> directed;
};
FlowStore flow_store(GraphRef& g, std::string_view capacity);

// ValueError "edge (u, v) has an unusable capacity: w", the edge named in the graph's direction.
[[noreturn]] void raise_unusable_capacity(GraphRef& g, const algo::UnusableCapacity& edge, std::string_view capacity);

// The kernel's output, or its refusal raised.
template <class T>
algo::KernelOutput<T>& flow_output(GraphRef& g, algo::FlowOutcome<T>& outcome, std::string_view capacity) {
  if (outcome.missing) err_node_not_in_graph(*outcome.missing);
  if (outcome.unusable) raise_unusable_capacity(g, *outcome.unusable, capacity);
  return *outcome.output;
}

// The display object of each node of `store` (dense order), each made once.
template <class Store>
std::vector<py::Ref> shown_nodes(const GraphRef& g, const Store& store);

// One s-t call: the attribute sync and the graph argument, the terminals, the store, then
// `kernel(store, source key, sink key, capacity)` over whichever store the class gives (without the
// lock) and `convert(g, store, output)` with it.
template <class Kernel, class Convert>
py::Ref run_flow_call(const FlowArgs& a, Kernel&& kernel, Convert&& convert) {
  WeightedCall call;
  call.weight = a.capacity;
  using Outcome = decltype(kernel(std::declval<const qvx_classes::Graph&>(), std::string_view(), std::string_view(),
                                  std::string_view()));
  struct Ran {
    FlowStore store;
    Outcome outcome;
  };
  return run_weighted_entry(
      a.graph, call,
      [&](GraphRef& g) {
        auto [s, t] = check_flow_terminals(g, a.source, a.sink);
        return [store = flow_store(g, a.capacity), s = std::move(s), t = std::move(t), &a, &kernel]() mutable {
          // A multigraph's projection is made for this call: a network kept for it could never be met again.
          const qvx::algo::OneOffStoreSearches one_off(store.undirected ? store.undirected.is_owned()
                                                                        : store.directed.is_owned());
          Outcome o = store.undirected ? kernel(*store.undirected, s, t, a.capacity)
                                       : kernel(*store.directed, s, t, a.capacity);
          return Ran{std::move(store), std::move(o)};
        };
      },
      [&](GraphRef& g, Ran&& ran) { return convert(g, ran.store, flow_output(g, ran.outcome, a.capacity)); });
}

}  // namespace qvx::python::flow
