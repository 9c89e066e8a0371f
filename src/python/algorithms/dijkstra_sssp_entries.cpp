// The single-source and single-target Dijkstra entries: single_source_dijkstra (distances and
// paths), single_source_dijkstra_path_length and single_target_dijkstra_path_length.
//
// Each pushes the graph's attribute edits into its store first and searches the store (a
// multigraph argument its least-weight projection for the weight key), skipping tentative
// distances above the cutoff. An unusable weight the search reads is refused with the ValueError
// naming the edge. With `check_rows` the rows the search expanded are verified before anything
// else is reported (WeightRowsUnverified when they cannot be vouched for, multigraphs always);
// without it no trace is installed for the search. On a directed graph the single-target search
// runs backwards over predecessor rows; on an undirected one it is the single-source search from
// the target.

#include <Python.h>

#include <string>
#include <string_view>

#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/dijkstra_cutoff.hpp"
#include "python/algorithms/settled_dicts.hpp"
#include "python/algorithms/settled_search.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

enum class Answer : std::uint8_t { Lengths, LengthsAndPaths, LengthsToTarget };

struct SearchArgs {
  std::string_view weight = "weight";
  DijkstraCutoff cutoff;
  bool check_rows = false;
};

// weight, cutoff, check_rows, read in that order from slots 2, 3 (and 4).
template <std::size_t N>
SearchArgs search_args(py::Bound<N>& a) {
  SearchArgs out;
  if (a[2] != nullptr) out.weight = py::arg_str(a[2], "weight");
  out.cutoff = read_dijkstra_cutoff(a[3]);
  if constexpr (N > 4) {
    if (a[4] != nullptr) out.check_rows = py::arg_bool(a[4], "check_rows");
  }
  return out;
}

// The search from `node` (the target for LengthsToTarget), checked as a node of `g` under
// `label` before anything is searched.
PyObject* settled_entry(PyObject* graph, PyObject* node, std::string_view label, const SearchArgs& a, Answer answer) {
  std::string key;
  auto prepare = [&](GraphRef& g) -> SettledKernel {
    key = node_key_to_string(node);
    require_node_in_store(g, key, label);
    const std::string_view w = a.weight;
    const DijkstraCutoff c = a.cutoff;
    const bool backward = answer == Answer::LengthsToTarget;
    return settled_kernel(
        g, w,
        [key, w, c](const qvx_classes::Graph& s) {
          return algo::single_source_dijkstra_distances(s, key, w, c.value, c.given);
        },
        [key, w, c, backward](const qvx_classes::DiGraph& s) {
          return backward ? algo::single_target_dijkstra_distances(s, key, w, c.value, c.given)
                          : algo::single_source_dijkstra_distances_directed(s, key, w, c.value, c.given);
        });
  };
  auto convert = [&](GraphRef& g, SettledSearch r) -> py::Ref {
    raise_if_refused(g, r, a.weight);
    if (!r.value) {
      if (answer != Answer::LengthsAndPaths) return py::checked(PyDict_New());
      return py::checked(Py_BuildValue("({}{})"));
    }
    const SettledSource source{r.value->source, node};
    const std::span<const SettledSource> sources(&source, 1);
    return py::Ref::steal(build_settled(r, [&](const auto& searched, const algo::SingleSourceSettled& s) {
      using Store = std::remove_cvref_t<decltype(searched)>;
      if (answer == Answer::LengthsAndPaths) return single_source_dijkstra_result_to_py(g, searched, s, sources);
      if constexpr (std::is_same_v<Store, qvx_classes::DiGraph>)
        return distances_to_py_dict_directed(
            g, searched, s, sources, answer == Answer::LengthsToTarget ? SettledRows::Backward : SettledRows::Forward);
      else
        return distances_to_py_dict(g, searched, s, sources);
    }));
  };
  return run_weighted_entry(graph, WeightedCall{AttrSync::Edges, a.check_rows, a.weight, false}, prepare, convert)
      .release();
}

// The body of single_source_dijkstra_path_length: {node: length} from `node` in settle order.
PyObject* dijkstra_lengths_from_source(PyObject* graph, PyObject* node, const SearchArgs& a) {
  return settled_entry(graph, node, "Source", a, Answer::Lengths);
}

const py::Signature kSingleSourceSig(
    "single_source_dijkstra",
    {{"g", true}, {"source", true}, {"weight", false}, {"cutoff", false}, {"check_rows", false}});
const py::Signature kSingleSourceLengthSig(
    "single_source_dijkstra_path_length",
    {{"g", true}, {"source", true}, {"weight", false}, {"cutoff", false}, {"check_rows", false}});
const py::Signature kSingleTargetLengthSig("single_target_dijkstra_path_length",
                                           {{"g", true}, {"target", true}, {"weight", false}, {"cutoff", false}});

PyObject* single_source_dijkstra(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kSingleSourceSig, args, nargs, kwnames, a);
    const SearchArgs p = search_args(a);
    return settled_entry(a[0], a[1], "Source", p, Answer::LengthsAndPaths);
  });
}

PyObject* single_source_dijkstra_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kSingleSourceLengthSig, args, nargs, kwnames, a);
    const SearchArgs p = search_args(a);
    return dijkstra_lengths_from_source(a[0], a[1], p);
  });
}

PyObject* single_target_dijkstra_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kSingleTargetLengthSig, args, nargs, kwnames, a);
    const SearchArgs p = search_args(a);
    return settled_entry(a[0], a[1], "Target", p, Answer::LengthsToTarget);
  });
}

PyMethodDef kSingleSourceDijkstraFunctions[] = {
    {"single_source_dijkstra", py::as_cfunction(&single_source_dijkstra), METH_FASTCALL | METH_KEYWORDS,
     "single_source_dijkstra(g, source, weight='weight', cutoff=None, check_rows=False)\n--\n\n"
     "(distances, paths) of every node reached from source within cutoff, in settle order."},
    {"single_source_dijkstra_path_length", py::as_cfunction(&single_source_dijkstra_path_length),
     METH_FASTCALL | METH_KEYWORDS,
     "single_source_dijkstra_path_length(g, source, weight='weight', cutoff=None, check_rows=False)\n--\n\n"
     "{node: length} of every node reached from source within cutoff, in settle order."},
    {"single_target_dijkstra_path_length", py::as_cfunction(&single_target_dijkstra_path_length),
     METH_FASTCALL | METH_KEYWORDS,
     "single_target_dijkstra_path_length(g, target, weight='weight', cutoff=None)\n--\n\n"
     "{node: length of a least-weight path from node to target} within cutoff, the target first."},
};

const FunctionTableRegistration kRegisterSingleSourceDijkstraFunctions(kSingleSourceDijkstraFunctions);

}  // namespace

}  // namespace qvx::python
