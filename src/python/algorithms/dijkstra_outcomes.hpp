#pragma once
// A single-pair search's outcome with its nodes named by canonical key, taken while the store it
// ran on (perhaps a projection built for the call) is still there; no Python object is touched,
// so it is made with the interpreter lock released, right after the kernel.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/weight_picture.hpp"
#include "classes/store_fwd.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

struct NamedPairOutcome {
  std::optional<std::vector<std::string>> path;  // canonical keys, source first
  qvx::algo::PathLength length;
  std::optional<UnusableWeightReport> unusable;
};

NamedPairOutcome named_outcome(const qvx_classes::Graph& g, qvx::algo::PairOutcome&& o, std::string_view weight);
NamedPairOutcome named_outcome(const qvx_classes::DiGraph& g, qvx::algo::PairOutcome&& o, std::string_view weight);
NamedPairOutcome named_outcome(const qvx_classes::MultiGraph& g, qvx::algo::PairOutcome&& o,
                               std::string_view weight);

// An edge a search over `g` refused, named for the message while `g` is still there.
UnusableWeightReport unusable_report(const qvx_classes::Graph& g, const qvx::algo::UnusableEdge& e,
                                     std::string_view weight);
UnusableWeightReport unusable_report(const qvx_classes::DiGraph& g, const qvx::algo::UnusableEdge& e,
                                     std::string_view weight);

// The path of an outcome; otherwise raises the unusable edge's ValueError, or RodozezUNoPath with
// `no_path` when the search found nothing.
const std::vector<std::string>& found_path(const GraphRef& g, const NamedPairOutcome& r, std::string_view weight,
                                           std::string no_path);

// The path as a new list of the graph's node objects.
py::Ref path_objects(const GraphRef& g, const std::vector<std::string>& keys);

// The kernel of one single-pair call: run(const Store&) -> PairOutcome on `store` (the argument's
// own store, or a projection built for the call and kept alive by the kernel), named right after.
using PairKernel = std::function<NamedPairOutcome()>;

template <class Store, class Run>
PairKernel pair_kernel(ProjectedStore<Store> store, std::string_view weight, Run run) {
  auto held = std::make_shared<ProjectedStore<Store>>(std::move(store));
  return [held, weight, run]() {
    // A projection built for this one search: a picture of it would be dropped unread.
    const qvx::algo::OneOffStoreSearches one_off(held->is_owned());
    return named_outcome(**held, run(**held), weight);
  };
}

template <class Store, class Run>
PairKernel pair_kernel(const Store& store, std::string_view weight, Run run) {
  return pair_kernel(ProjectedStore<Store>::borrowed(&store), weight, std::move(run));
}

// The kernel on the weighted store of the argument's shape: directed classes on their own store or
// least-weight projection with run_directed, the others likewise with run_undirected.
template <class RunUndirected, class RunDirected>
PairKernel weighted_pair_kernel(GraphRef& g, std::string_view weight, RunUndirected run_undirected,
                                RunDirected run_directed) {
  if (g.is_directed()) return pair_kernel(g.directed_weighted(weight), weight, std::move(run_directed));
  return pair_kernel(g.undirected_weighted(weight), weight, std::move(run_undirected));
}

// One single-pair entry: the graph argument synced and borrowed, the canonical keys of `source`
// and `target` made (in that order), both checked as nodes ("Source" first) when `check_nodes`,
// then make(g, sk, tk) -> PairKernel runs by the weighted entry protocol and convert(g, sk, tk,
// outcome) makes the result.
template <class MakeKernel, class Convert>
PyObject* run_pair_entry(PyObject* graph, PyObject* source, PyObject* target, const WeightedCall& call,
                         bool check_nodes, MakeKernel&& make, Convert&& convert) {
  std::string sk, tk;
  auto prepare = [&](GraphRef& g) -> PairKernel {
    sk = node_key_to_string(source);
    tk = node_key_to_string(target);
    if (check_nodes) {
      require_node_in_graph_ref(g, sk, source, "Source");
      require_node_in_graph_ref(g, tk, target, "Target");
    }
    return make(g, sk, tk);
  };
  auto finish = [&](GraphRef& g, NamedPairOutcome r) { return convert(g, sk, tk, std::move(r)); };
  return run_weighted_entry(graph, call, prepare, finish).release();
}

}  // namespace qvx::python
