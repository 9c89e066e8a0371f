// The single-pair Bellman-Ford entries: bellman_ford_path (the path as a list of node objects) and
// bellman_ford_path_length ((length, integral) for the package's Python layer to type).
//
// Both push the graph's attribute edits into its store first, search the store (a multigraph
// argument its least-weight projection) from the source over everything it reaches, and read the
// target's path from the run's parents and its length from the run's distance. With `check_rows`
// the rows the run read are recorded and verified (negative weights allowed) before anything else
// is reported; without it no trace is installed for the run. A negative cycle reachable from the
// source fails the call whatever the target.

#include <Python.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/bellman_ford_outcomes.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using qvx::algo::BellmanFordRun;
using qvx::algo::BellmanFordStop;
using qvx::algo::SignedWeightTotal;

constexpr const char* kCostCycle = "Negative cost cycle detected.";

struct PairResult {
  NamedPairOutcome pair;  // the target's path (none: unreached) or the refused edge
  bool negative_cycle = false;
  bool float_exact = false;  // every weight on the path integral and the float its exact sum
};

// Whether the float distance is exactly the integer sum.
bool float_is_exact(SignedWeightTotal exact, double value) {
  if (!(std::fabs(value) < 0x1p126)) return false;
  return static_cast<SignedWeightTotal>(value) == exact && static_cast<double>(exact) == value;
}

template <class Store>
PairResult pair_result(const Store& s, BellmanFordRun&& run, std::string_view target, std::string_view weight) {
  PairResult r;
  r.negative_cycle = run.negative_cycle();
  qvx::algo::PairOutcome o;
  o.unusable = run.unusable;
  const auto t = s.node_table().index_of(target);
  if (run.stop == BellmanFordStop::Exhausted && t) {
    for (std::size_t k = 0; k < run.entries.size(); ++k) {
      const qvx::algo::SettledEntry& e = run.entries[k];
      if (e.node != *t) continue;
      if (auto path = qvx::algo::bellman_ford_parent_path(run, e.node)) {
        o.path = qvx::algo::PairPath{std::move(*path), qvx::algo::PathLength{e.distance, false, 0}};
        r.float_exact = e.integral && float_is_exact(run.exact[k], e.distance);
      }
      break;
    }
  }
  r.pair = named_outcome(s, std::move(o), weight);
  return r;
}

struct PairArgs {
  std::string_view weight = "weight";
  bool check_rows = false;
};

// The common body: `convert(g, source key, target key, result)` makes the answer.
template <class Convert>
PyObject* pair_entry(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     Convert&& convert) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(sig, args, nargs, kwnames, a);
    PairArgs p;
    if (a[3] != nullptr) p.weight = py::arg_str(a[3], "weight");
    if (a[4] != nullptr) p.check_rows = py::arg_bool(a[4], "check_rows");
    std::string sk, tk;
    auto prepare = [&](GraphRef& g) {
      sk = node_key_to_string(a[1]);
      tk = node_key_to_string(a[2]);
      require_node_in_graph_ref(g, sk, a[1], "Source");
      require_node_in_graph_ref(g, tk, a[2], "Target");
      auto store = std::make_shared<BellmanFordStore>(BellmanFordStore::of(g, p.weight));
      return [store, &sk, &tk, w = p.weight]() {
        return store->visit([&](const auto& s) {
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(s)>, qvx_classes::DiGraph>)
            return pair_result(s, qvx::algo::bellman_ford_shortest_paths_directed(s, sk, w).value, tk, w);
          else
            return pair_result(s, qvx::algo::bellman_ford_shortest_paths(s, sk, w).value, tk, w);
        });
      };
    };
    auto finish = [&](GraphRef& g, PairResult r) {
      raise_run_failure(g, r.pair.unusable, r.negative_cycle, p.weight, kCostCycle);
      const auto& keys = found_path(g, r.pair, p.weight, "No path between " + sk + " and " + tk + ".");
      return convert(g, keys, r);
    };
    return run_weighted_entry(a[0], WeightedCall{AttrSync::Edges, p.check_rows, p.weight, true}, prepare, finish)
        .release();
  });
}

const py::Signature kPathSig("bellman_ford_path",
                             {{"g", true}, {"source", true}, {"target", true}, {"weight", false}, {"check_rows", false}});
const py::Signature kLengthSig("bellman_ford_path_length",
                               {{"g", true}, {"source", true}, {"target", true}, {"weight", false}, {"check_rows", false}});

PyObject* bellman_ford_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return pair_entry(kPathSig, args, nargs, kwnames,
                    [](GraphRef& g, const std::vector<std::string>& keys, const PairResult&) {
                      return path_objects(g, keys);
                    });
}

PyObject* bellman_ford_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return pair_entry(kLengthSig, args, nargs, kwnames, [](GraphRef&, const std::vector<std::string>&, const PairResult& r) {
    return py::checked(Py_BuildValue("(dO)", r.pair.length.value, r.float_exact ? Py_True : Py_False));
  });
}

PyMethodDef kBellmanFordPairFunctions[] = {
    {"bellman_ford_path", py::as_cfunction(&bellman_ford_path), METH_FASTCALL | METH_KEYWORDS,
     "bellman_ford_path(g, source, target, weight='weight', check_rows=False)\n--\n\n"
     "A least-weight path from source to target; weights may be negative."},
    {"bellman_ford_path_length", py::as_cfunction(&bellman_ford_path_length), METH_FASTCALL | METH_KEYWORDS,
     "bellman_ford_path_length(g, source, target, weight='weight', check_rows=False)\n--\n\n"
     "(length, integral) of a least-weight path from source to target; weights may be negative."},
};

const FunctionTableRegistration kRegisterBellmanFordPairFunctions(kBellmanFordPairFunctions);

}  // namespace

}  // namespace qvx::python
