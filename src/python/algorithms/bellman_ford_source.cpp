// The single-source Bellman-Ford entries: single_source_bellman_ford ((distances, paths)),
// single_source_bellman_ford_path (paths) and single_source_bellman_ford_path_length ({node:
// length}, ints for exact integer sums).
//
// Each pushes the graph's attribute edits into its store first, checks the source (named by its
// key text), searches the store (a multigraph argument its least-weight projection) with the
// interpreter lock released and converts the run in first-discovery order, the source first and
// shown by the caller's object, every other node by the object its final parent's row holds for
// it. Only the length entry offers `check_rows`; the others install no trace for their run.

#include <Python.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/bellman_ford_outcomes.hpp"
#include "python/algorithms/bellman_ford_dicts.hpp"
#include "python/algorithms/path_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using qvx::algo::BellmanFordNamedPaths;
using qvx::algo::BellmanFordRun;

// The stores reach the generic lambdas below as const references, so cv and reference qualifiers
// are stripped before comparing. Without that, decltype(s) would never equal DiGraph and a
// directed store would be sent to the undirected kernel.
template <class Store>
constexpr bool kDirected = std::is_same_v<std::remove_cvref_t<Store>, qvx_classes::DiGraph>;

constexpr const char* kCycle = "Negative cycle detected.";

// What a search without row checks hands from the kernel step to the finish step. The refused edge
// is already named here, because the projection it was found in may be gone by the time the error
// is raised.
struct NamedResult {
  BellmanFordNamedPaths found;
  std::optional<UnusableWeightReport> unusable;
};

// The entries without `check_rows`: `search(store, source key)` -> BellmanFordNamedPaths, then
// `convert(g, source key, found)`.
template <class Search, class Convert>
PyObject* named_entry(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      Search&& search, Convert&& convert) {
  return py::guarded_object([&]() -> PyObject* {
    // Slots follow the signature's order: 0 is g, 1 the source, 2 the weight. An optional argument
    // that was not passed is null, which is why the weight falls back to "weight" here.
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = a[2] != nullptr ? py::arg_str(a[2], "weight") : std::string_view("weight");
    // Declared outside prepare because the kernel and finish both refer to it. Prepare fills it
    // before either of them reads it.
    std::string sk;
    auto prepare = [&](GraphRef& g) {
      sk = node_key_to_string(a[1]);
      require_node_in_store(g, sk, "Source");
      // The kernel outlives prepare, so it shares ownership of the store; a least-weight
      // projection held in a local would be destroyed before the search ran.
      auto store = std::make_shared<BellmanFordStore>(BellmanFordStore::of(g, weight));
      // The key and the search are captured by reference, which holds only while this call's frame
      // is alive: the kernel must run inside run_weighted_entry and not be kept beyond it.
      return [store, &sk, weight, &search]() {
        return store->visit([&](const auto& s) {
          BellmanFordNamedPaths found = search(s, sk, weight);
          // Must precede the move of found on the next line, since it reads found.unusable, and
          // needs s to turn that edge into names.
          std::optional<UnusableWeightReport> refused = unusable_report(s, found.unusable, weight);
          return NamedResult{std::move(found), std::move(refused)};
        });
      };
    };
    auto finish = [&](GraphRef& g, NamedResult r) {
      // Failures come before conversion, so a run with a refused edge or a negative cycle never
      // yields a partial dictionary.
      raise_run_failure(g, r.unusable, r.found.negative_cycle, weight, kCycle);
      return convert(g, sk, a[1], r.found);
    };
    // The false stands where the length entry passes its check_rows. The release hands the owned
    // reference to the caller as a plain pointer.
    return run_weighted_entry(a[0], WeightedCall{AttrSync::Edges, false, weight, true}, prepare, finish).release();
  });
}

PyObject* single_source_bellman_ford(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("single_source_bellman_ford", {{"g", true}, {"source", true}, {"weight", false}});
  // Instantiated once per store type by the visit in named_entry. The if constexpr discards the
  // other branch, so each kernel is compiled only against the store class it accepts.
  auto search = [](const auto& s, const std::string& sk, std::string_view w) {
    if constexpr (kDirected<decltype(s)>)
      return qvx::algo::bellman_ford_distances_and_paths_directed(s, sk, w);
    else
      return qvx::algo::single_source_bellman_ford_kernel(s, sk, w);
  };
  // The converter takes the paths before the distances, the reverse of the order in the returned
  // tuple.
  auto convert = [](GraphRef& g, const std::string& sk, PyObject* source, const BellmanFordNamedPaths& f) {
    return bellman_ford_distances_and_paths_to_py(g, f.paths, f.distances, sk, source);
  };
  return named_entry(sig, args, nargs, kwnames, search, convert);
}

PyObject* single_source_bellman_ford_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("single_source_bellman_ford_path",
                                 {{"g", true}, {"source", true}, {"weight", false}});
  auto search = [](const auto& s, const std::string& sk, std::string_view w) {
    if constexpr (kDirected<decltype(s)>)
      return qvx::algo::bellman_ford_search_directed(s, sk, w);
    else
      return qvx::algo::bellman_ford_search(s, sk, w);
  };
  // Only the paths are converted; any distances the search left in f are ignored.
  auto convert = [](GraphRef& g, const std::string& sk, PyObject* source, const BellmanFordNamedPaths& f) {
    return py::checked(paths_to_py_dict(g, f.paths, sk, source));
  };
  return named_entry(sig, args, nargs, kwnames, search, convert);
}

// Unlike NamedResult, the run here still identifies nodes by their index in the searched store, so
// the store has to travel with it until the conversion has named them.
struct LengthRun {
  BellmanFordRun run;
  std::optional<UnusableWeightReport> unusable;
  std::shared_ptr<const BellmanFordStore> store;  // the store searched, alive with the kernel
};

PyObject* single_source_bellman_ford_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                 PyObject* kwnames) {
  static const py::Signature sig("single_source_bellman_ford_path_length",
                                 {{"g", true}, {"source", true}, {"weight", false}, {"check_rows", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = a[2] != nullptr ? py::arg_str(a[2], "weight") : std::string_view("weight");
    // An omitted argument short-circuits to false, so arg_bool never sees a null.
    const bool check_rows = a[3] != nullptr && py::arg_bool(a[3], "check_rows");
    auto prepare = [&](GraphRef& g) {
      // Local to prepare, unlike the key in named_entry: the kernel captures the numeric index
      // instead, and finish uses the caller's own source object.
      const std::string sk = node_key_to_string(a[1]);
      require_node_in_store(g, sk, "Source");
      auto store = std::make_shared<BellmanFordStore>(BellmanFordStore::of(g, weight));
      // Looked up in the store that will be searched, which for a multigraph is the projection,
      // because the kernel starts from an index into that store's node table.
      const auto index = store->nodes().index_of(sk);
      // The check above asks about the graph, this one about the searched store. It also keeps the
      // dereference below from reading an empty optional.
      if (!index) throw bellman_ford_source_missing_error();
      return [store, s = static_cast<std::uint32_t>(*index), weight]() -> LengthRun {
        return store->visit([&](const auto& st) {
          // Declared ahead of the branches because each if constexpr arm is its own scope, and the
          // result is needed after them.
          BellmanFordRun run;
          if constexpr (kDirected<decltype(st)>)
            run = qvx::algo::bellman_ford_spfa_lengths_directed(st, s, weight);
          else
            run = qvx::algo::bellman_ford_spfa_lengths(st, s, weight);
          // Read run.unusable before run is moved into the result below.
          std::optional<UnusableWeightReport> refused = unusable_report(st, run.unusable, weight);
          return LengthRun{std::move(run), std::move(refused), store};
        });
      };
    };
    // The failure check reads the run first, then the conversion consumes it by move. Visiting
    // r.store picks the same store the kernel searched, so the run's indices resolve against the
    // right node table.
    auto finish = [&](GraphRef& g, LengthRun r) {
      raise_run_failure(g, r.unusable, r.run.negative_cycle(), weight, kCycle);
      return r.store->visit(
          [&](const auto& st) { return bellman_ford_lengths_to_py_dict(g, st, std::move(r.run), a[1], true); });
    };
    return run_weighted_entry(a[0], WeightedCall{AttrSync::Edges, check_rows, weight, true}, prepare, finish)
        .release();
  });
}

// METH_FASTCALL with METH_KEYWORDS passes keyword values in the args array after the nargs
// positional ones, with their names in kwnames. In each docstring, the first line up to the "--"
// marker is what CPython exposes as the text signature, so it should match the Signature object of
// the same entry.
PyMethodDef kBellmanFordSourceFunctions[] = {
    {"single_source_bellman_ford", py::as_cfunction(&single_source_bellman_ford), METH_FASTCALL | METH_KEYWORDS,
     "single_source_bellman_ford(g, source, weight='weight')\n--\n\n"
     "(distances, paths) from source to every node it reaches; weights may be negative."},
    {"single_source_bellman_ford_path", py::as_cfunction(&single_source_bellman_ford_path),
     METH_FASTCALL | METH_KEYWORDS,
     "single_source_bellman_ford_path(g, source, weight='weight')\n--\n\n"
     "{node: path} from source to every node it reaches; weights may be negative."},
    {"single_source_bellman_ford_path_length", py::as_cfunction(&single_source_bellman_ford_path_length),
     METH_FASTCALL | METH_KEYWORDS,
     "single_source_bellman_ford_path_length(g, source, weight='weight', check_rows=False)\n--\n\n"
     "{node: length} from source to every node it reaches; weights may be negative."},
};

// Built during static initialisation, so the table is registered without an explicit call from
// this code.
const FunctionTableRegistration kRegisterBellmanFordSourceFunctions(kBellmanFordSourceFunctions);

}  // namespace

}  // namespace qvx::python
