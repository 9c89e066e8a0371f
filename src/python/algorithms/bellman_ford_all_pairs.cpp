// The all-pairs Bellman-Ford entries: all_pairs_bellman_ford_path ({source: {target: path}}) and
// all_pairs_bellman_ford_path_length ({source: {target: float}}), one run per node in node order.
//
// Both push the graph's attribute edits into its store first and search the store (a multigraph
// argument its least-weight projection). A negative cycle reachable from any node, or an unusable
// weight any run reads, fails the whole call and nothing is returned. The path entry runs all
// sources with the interpreter lock released once and converts at the end; the length entry
// releases the lock per source and converts each run before the next starts, so only one run is
// held at a time. Neither installs a trace for its runs.

#include <Python.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/bellman_ford_nogil.hpp"
#include "python/algorithms/bellman_ford_outcomes.hpp"
#include "python/algorithms/bellman_ford_dicts.hpp"
#include "python/algorithms/path_dicts.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using qvx::algo::AllPairsBellmanFordPaths;

template <class Store>
constexpr bool kDirected = std::is_same_v<std::remove_cvref_t<Store>, qvx_classes::DiGraph>;

constexpr const char* kCycle = "Negative cycle detected.";

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

std::string_view weight_arg(py::Bound<2>& a) {
  return a[1] != nullptr ? py::arg_str(a[1], "weight") : std::string_view("weight");
}

struct AllPaths {
  AllPairsBellmanFordPaths found;
  std::optional<UnusableWeightReport> unusable;
};

PyObject* all_pairs_bellman_ford_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("all_pairs_bellman_ford_path", {{"g", true}, {"weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = weight_arg(a);
    auto prepare = [&](GraphRef& g) {
      auto store = std::make_shared<BellmanFordStore>(BellmanFordStore::of(g, weight));
      return [store, weight]() {
        return store->visit([&](const auto& s) {
          AllPaths r;
          if constexpr (kDirected<decltype(s)>)
            r.found = qvx::algo::all_pairs_bellman_ford_search_directed(s, weight);
          else
            r.found = qvx::algo::all_pairs_bellman_ford_path_kernel(s, weight);
          r.unusable = unusable_report(s, r.found.unusable, weight);
          return r;
        });
      };
    };
    auto finish = [&](GraphRef& g, AllPaths r) {
      raise_run_failure(g, r.unusable, r.found.negative_cycle, weight, kCycle);
      py::Ref out = py::checked(PyDict_New());
      for (const auto& [source, records] : r.found.sources) {
        py::Ref shown = g.node_display(source);
        py::Ref inner = py::checked(paths_to_py_dict(g, records, source, shown.get()));
        set_item(out.get(), g.node_display(source).get(), inner.get());
      }
      return out;
    };
    return run_weighted_entry(a[0], WeightedCall{AttrSync::Edges, false, weight, true}, prepare, finish).release();
  });
}

// One source's run of the length entry, converted right away.
template <class Store>
py::Ref lengths_from(GraphRef& g, const Store& s, std::string_view source, std::string_view weight) {
  auto run = [&] {
    if constexpr (kDirected<Store>)
      return bellman_ford_path_directed_nogil(std::nullopt, s, source, weight);
    else
      return bellman_ford_path_undirected_nogil(std::nullopt, s, source, weight);
  }();
  qvx::algo::BellmanFordRun found = run.take().value;
  raise_run_failure(g, unusable_report(s, found.unusable, weight), found.negative_cycle(), weight, kCycle);
  py::Ref shown = g.node_display(source);
  return bellman_ford_lengths_to_py_dict(g, s, std::move(found), shown.get(), false);
}

PyObject* all_pairs_bellman_ford_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("all_pairs_bellman_ford_path_length", {{"g", true}, {"weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = weight_arg(a);
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    py::Ref out = py::checked(PyDict_New());
    const BellmanFordStore store = BellmanFordStore::of(g, weight);
    store.visit([&](const auto& s) {
      for (std::string_view source : s.node_table().live_names()) {
        py::Ref inner = lengths_from(g, s, source, weight);
        set_item(out.get(), g.node_display(source).get(), inner.get());
      }
    });
    return out.release();
  });
}

PyMethodDef kBellmanFordAllPairsFunctions[] = {
    {"all_pairs_bellman_ford_path", py::as_cfunction(&all_pairs_bellman_ford_path), METH_FASTCALL | METH_KEYWORDS,
     "all_pairs_bellman_ford_path(g, weight='weight')\n--\n\n"
     "{source: {target: path}} over every pair; weights may be negative."},
    {"all_pairs_bellman_ford_path_length", py::as_cfunction(&all_pairs_bellman_ford_path_length),
     METH_FASTCALL | METH_KEYWORDS,
     "all_pairs_bellman_ford_path_length(g, weight='weight')\n--\n\n"
     "{source: {target: length}} over every pair, lengths as floats; weights may be negative."},
};

const FunctionTableRegistration kRegisterBellmanFordAllPairsFunctions(kBellmanFordAllPairsFunctions);

}  // namespace

}  // namespace qvx::python
