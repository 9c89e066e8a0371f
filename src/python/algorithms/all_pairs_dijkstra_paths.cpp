// all_pairs_dijkstra_path: {source: {node: [source, ..., node]}} for every source in node order,
// each source's nodes in settle order. The graph's attribute edits are pushed into its store
// first; the single-source path searches (a multigraph's on its least-weight projection) run one
// after another with the interpreter lock released; an undirected search records its complexity
// witness while the thread collects them. No trace is installed.

#include <Python.h>

#include <string_view>

#include "algorithms/shortest_paths/dijkstra_all_pairs_search.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/path_dicts.hpp"
#include "python/algorithms/settled_search.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

PyObject* all_pairs_dijkstra_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("all_pairs_dijkstra_path", {{"g", true}, {"weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = a[1] != nullptr ? py::arg_str(a[1], "weight") : std::string_view("weight");
    auto prepare = [&](GraphRef& g) {
      return settled_kernel<algo::AllPairsSearch>(
          g, weight, [weight](const qvx_classes::Graph& st) { return algo::all_pairs_dijkstra_paths(st, weight); },
          [weight](const qvx_classes::DiGraph& st) { return algo::all_pairs_dijkstra_search_directed(st, weight); });
    };
    auto convert = [&](GraphRef& g, SearchedOn<algo::AllPairsSearch> r) -> py::Ref {
      raise_if_refused(g, r, weight);
      py::GcPause pause;
      py::Ref out = py::checked(PyDict_New());
      for (const algo::AllPairsSearchRecord& rec : r.value->records) {
        py::Ref source = g.node_display(rec.source);
        py::Ref inner = py::Ref::steal(paths_to_py_dict(g, rec.search.paths, rec.source, source.get()));
        if (PyDict_SetItem(out.get(), source.get(), inner.get()) < 0) py::throw_already_set();
      }
      return out;
    };
    return run_weighted_entry(a[0], WeightedCall{AttrSync::Edges, false, weight, false}, prepare, convert).release();
  });
}

PyMethodDef kAllPairsDijkstraPathFunctions[] = {
    {"all_pairs_dijkstra_path", py::as_cfunction(&all_pairs_dijkstra_path), METH_FASTCALL | METH_KEYWORDS,
     "all_pairs_dijkstra_path(g, weight='weight')\n--\n\nReturn all-pairs shortest paths using Dijkstra."},
};

const FunctionTableRegistration kRegisterAllPairsDijkstraPathFunctions(kAllPairsDijkstraPathFunctions);

}  // namespace

}  // namespace qvx::python
