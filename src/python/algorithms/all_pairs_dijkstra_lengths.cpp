// all_pairs_dijkstra_path_length: {source: {node: length}} for every source in node order, each
// source's nodes in settle order. The graph's attribute edits are pushed into its store first; the
// weighted rows are read once into a compressed picture (a multigraph's least-weight projection),
// and the searches run with the interpreter lock released, split over the worker pool from 128
// nodes on (the result is the same for any number of workers). A length is an int while every
// weight on its path is integral (the exact sum), else a float. No trace is installed.

#include <Python.h>

#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_all_pairs.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/settled_search.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// A source's nodes shown by the graph's own store: the source by its display object, every other
// node by the object its parent's row shows for it.
template <class S>
PyObject* build(S& s, const qvx_classes::NodeTable& searched, const algo::AllPairsLengths& r) {
  const std::vector<std::uint64_t> own = own_index_map(searched, TraversalRules<S>::nodes(s));
  py::Ref display = s.node_objects_tuple();
  auto shown_source = [&](std::uint64_t i) {
    if (i >= own.size() || own[i] >= static_cast<std::uint64_t>(PyTuple_GET_SIZE(display.get())))
      qvx::internal_failure("index out of bounds");
    return PyTuple_GET_ITEM(display.get(), static_cast<Py_ssize_t>(own[i]));
  };
  py::GcPause pause;
  py::Ref out = py::checked(PyDict_New());
  algo::TreeEdges reached;
  for (std::size_t i = 0; i < r.sources.size(); ++i) {
    const algo::SourceLengths& src = r.sources[i];
    reached.clear();
    for (const algo::DistanceEntry& e : src.entries)
      if (e.parent != algo::kNoSettledParent) reached.push_back({own.at(e.parent), own.at(e.node)});
    TraversalDisplayMap shown = traversal_display_map(s, reached, std::nullopt, false);
    py::Ref inner = py::checked(PyDict_New());
    for (std::size_t k = 0; k < src.entries.size(); ++k) {
      py::Ref length = length_to_py(src.length(k));
      set_item(inner.get(), shown.at(own.at(src.entries[k].node)), length.get());
    }
    set_item(out.get(), shown_source(i), inner.get());
  }
  return out.release();
}

PyObject* all_pairs_dijkstra_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("all_pairs_dijkstra_path_length", {{"g", true}, {"weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = a[1] != nullptr ? py::arg_str(a[1], "weight") : std::string_view("weight");
    auto prepare = [&](GraphRef& g) {
      return settled_kernel<algo::AllPairsLengths>(
          g, weight, [weight](const qvx_classes::Graph& st) { return algo::all_pairs_dijkstra_path_length_kernel(st, weight); },
          [weight](const qvx_classes::DiGraph& st) {
            return algo::all_pairs_dijkstra_path_length_kernel_directed(st, weight);
          });
    };
    auto convert = [&](GraphRef& g, SearchedOn<algo::AllPairsLengths> r) -> py::Ref {
      raise_if_refused(g, r, weight);
      return py::Ref::steal(build_settled(r, [&](const auto& store, const algo::AllPairsLengths& found) {
        return with_traversal_state(g, [&](auto& s) { return build(s, store.node_table(), found); });
      }));
    };
    return run_weighted_entry(a[0], WeightedCall{AttrSync::Edges, false, weight, false}, prepare, convert).release();
  });
}

PyMethodDef kAllPairsDijkstraLengthFunctions[] = {
    {"all_pairs_dijkstra_path_length", py::as_cfunction(&all_pairs_dijkstra_path_length),
     METH_FASTCALL | METH_KEYWORDS,
     "all_pairs_dijkstra_path_length(g, weight='weight')\n--\n\n"
     "Return all-pairs shortest path distances using Dijkstra."},
};

const FunctionTableRegistration kRegisterAllPairsDijkstraLengthFunctions(kAllPairsDijkstraLengthFunctions);

}  // namespace

}  // namespace qvx::python
