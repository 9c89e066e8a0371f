#pragma once
// What the edge and subset betweenness entries share: node keys of a sequence argument, the
// unweighted road on a store or a multigraph's simple projection, the weighted road (attribute
// sync, the least-weight projection of a multigraph, the refusal of an unusable weight), and edge
// scores back as {(u, v): float} in the kernel's sorted order.

#include <Python.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/centrality/edge_betweenness.hpp"
#include "python/algorithms/centrality_betweenness.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/sequence_args.hpp"

namespace qvx::python {

inline std::vector<std::string> node_keys_of(const std::vector<py::Ref>& items) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const py::Ref& s : items) keys.push_back(node_key_to_string(s.get()));
  return keys;
}

// The arguments of the four subset entries, converted in their order: (g, sources, targets,
// normalized=False), the weighted ones with a `weight` before `normalized`.
struct SubsetArgs {
  PyObject* graph;
  std::vector<py::Ref> sources, targets;
  std::string_view weight;
  bool normalized;
};

template <std::size_t N>
SubsetArgs subset_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static_assert(N == 4 || N == 5, "(g, sources, targets[, weight], normalized)");
  py::Bound<N> a;
  py::bind(sig, args, nargs, kwnames, a);
  SubsetArgs out{a[0], py::arg_sequence_items(a[1], "sources"), py::arg_sequence_items(a[2], "targets"), {}, false};
  if constexpr (N == 5) out.weight = py::arg_str(a[3], "weight");
  out.normalized = a[N - 1] != nullptr ? py::arg_bool(a[N - 1], "normalized") : false;
  return out;
}

// The scores of a kernel run on `store` as {(node object, node object): float} in their order. Every
// node object is taken once, before any key is hashed: a user's __hash__ may change the graph, and
// nothing of the store is read after that.
template <class Store>
py::Ref edge_scores_dict(const GraphRef& g, const Store& store, std::span<const algo::EdgeScore> scores) {
  std::vector<py::Ref> nodes;
  {
    const std::vector<std::string_view> names = store.node_table().live_names();
    nodes.resize(names.size());
    for (const algo::EdgeScore& s : scores) {
      if (s.u >= names.size() || s.v >= names.size()) qvx::internal_failure("index out of bounds");
      if (!nodes[s.u]) nodes[s.u] = g.node_display(names[s.u]);
      if (!nodes[s.v]) nodes[s.v] = g.node_display(names[s.v]);
    }
  }
  py::GcPause pause;
  py::Ref out = py::checked(PyDict_New());
  for (const algo::EdgeScore& s : scores) {
    py::Ref key = py::made_or_panic(PyTuple_Pack(2, nodes[s.u].get(), nodes[s.v].get()), "a tuple");
    py::Ref value = py::made_or_panic(PyFloat_FromDouble(s.value), "a float");
    if (PyDict_SetItem(out.get(), key.get(), value.get()) < 0) py::throw_already_set();
  }
  return out;
}

// run_undirected(const Graph&) or run_directed(const DiGraph&) -> EdgeBetweennessOutput without the
// lock, on a Graph's or DiGraph's own store or a multigraph's simple projection.
template <class RunUndirected, class RunDirected>
py::Ref unweighted_edge_betweenness(GraphRef& g, RunUndirected&& run_undirected, RunDirected&& run_directed) {
  algo::EdgeBetweennessOutput out;
  if (g.is_directed()) {
    const qvx_classes::DiGraph* d = g.directed();
    if (d == nullptr) qvx::internal_failure("is_directed checked above");
    {
      py::ReleaseGil unlocked;
      out = run_directed(*d);
    }
    return edge_scores_dict(g, *d, out.value);
  }
  const qvx_classes::Graph& u = g.undirected();
  {
    py::ReleaseGil unlocked;
    out = run_undirected(u);
  }
  return edge_scores_dict(g, u, out.value);
}

// The weighted road of a Result with `output` and `unusable`: the graph synced and extracted,
// before(g) run with the lock held (it converts the node keys), then run_undirected(const Graph&)
// or run_directed(const DiGraph&) without the lock on the argument's store or the least-weight
// projection of a multigraph; an unusable weight raises its ValueError, else build(g, store,
// result) makes the value.
template <class Result, class Before, class RunUndirected, class RunDirected, class Build>
py::Ref weighted_centrality_road(PyObject* graph, std::string_view weight, Before&& before,
                                 RunUndirected run_undirected, RunDirected run_directed, Build&& build) {
  auto prepare = [&](GraphRef& g) {
    before(g);
    return settled_kernel<Result>(g, weight, run_undirected, run_directed);
  };
  auto convert = [&](GraphRef& g, SearchedOn<Result> r) -> py::Ref {
    raise_if_refused(g, r, weight);
    return py::Ref::steal(
        build_settled(r, [&](const auto& store, const Result& found) { return build(g, store, found).release(); }));
  };
  return run_weighted_entry(graph, WeightedCall{AttrSync::Edges, false, weight, false}, prepare, convert);
}

}  // namespace qvx::python
