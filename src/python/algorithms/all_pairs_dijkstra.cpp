// all_pairs_dijkstra: {source: ({node: length}, {node: [source, ..., node]})} for every source in
// node order, each source's nodes in settle order.
//
// The graph's attribute edits are pushed into its store first. On a Graph or DiGraph the weighted
// rows of the graph's own store are read once into a compressed picture and one strict sweep per
// source runs over it with the interpreter lock released (split over the worker pool from 128 nodes
// on); the dicts are made afterwards, source by source. A multigraph is
// searched on its least-weight projection by the single-source path searches with the lock released
// (an undirected search records its complexity witness while the thread collects them). Lengths are typed
// by one whole-graph flag: while every stored weight is an int, a length is the int of its exact
// sum; any float or bool weight makes every non-zero length a float (0 stays the int 0).

#include <Python.h>

#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_all_pairs.hpp"
#include "algorithms/shortest_paths/dijkstra_all_pairs_search.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/algorithms/path_dicts.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/algorithms/unweighted_path_dicts.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/dijkstra_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// One length under the whole-graph flag: 0 (either sign) is the int 0; with the flag an integral
// length is the int of its exact sum; anything else is the float.
void set_distance_item(PyObject* dict, PyObject* key, bool all_int, const algo::PathLength& length) {
  py::Ref value;
  if (length.value == 0.0)
    value = py::checked(PyLong_FromLong(0));
  else if (all_int && length.integral)
    value = length_to_py(length);
  else
    value = py::checked(PyFloat_FromDouble(length.value));
  set_item(dict, key, value.get());
}

// The dicts of the sweeps of every source of the graph's own store (dense indices are the state's).
template <class S>
PyObject* all_pairs_dijkstra_over_rows(S& s, const algo::StrictAllPairs& swept, bool all_int) {
  const std::uint64_t n = swept.sources.size();
  py::Ref display = s.node_objects_tuple();
  if (static_cast<std::uint64_t>(PyTuple_GET_SIZE(display.get())) != n) qvx::internal_failure("index out of bounds");
  py::GcPause pause;
  py::Ref out = py::checked(PyDict_New());
  algo::TreeEdges reached;
  for (std::uint64_t source = 0; source < n; ++source) {
    const algo::SourceLengths& src = swept.sources[source];
    reached.clear();
    for (const algo::DistanceEntry& e : src.entries)
      if (e.parent != algo::kNoSettledParent) reached.push_back({e.parent, e.node});
    TraversalDisplayMap shown = traversal_display_map(s, reached, std::nullopt, false);
    py::Ref lengths = py::checked(PyDict_New());
    for (std::size_t k = 0; k < src.entries.size(); ++k)
      set_distance_item(lengths.get(), shown.at(src.entries[k].node), all_int, src.length(k));
    py::Ref paths = py::Ref::steal(source_paths_dict(shown, n, source, reached));
    py::Ref pair = py::checked(PyTuple_Pack(2, lengths.get(), paths.get()));
    set_item(out.get(), PyTuple_GET_ITEM(display.get(), static_cast<Py_ssize_t>(source)), pair.get());
  }
  return out.release();
}

// The sweeps run with the lock released (the borrow keeps mutators out), from 128 nodes on over the
// worker pool; the dicts are made afterwards, in the same order as a sweep made them source by source.
template <class Store, class Picture>
PyObject* over_own_rows(const GraphRef& g, const Store& store, std::string_view weight, Picture&& picture) {
  const bool all_int = store.edge_weights_all_int_cached(weight);
  algo::WeightedCsrResult p;
  algo::StrictAllPairs swept;
  {
    py::ReleaseGil unlocked;
    p = picture(store, weight);
    if (!p.unusable) swept = algo::all_pairs_strict_over_csr(p.csr);
  }
  if (p.unusable) raise_unusable_weight(g, unusable_report(store, *p.unusable, weight), weight);
  if (swept.contradiction) raise_contradictory_paths();
  return with_traversal_state(g, [&](auto& s) { return all_pairs_dijkstra_over_rows(s, swept, all_int); });
}

// The length of a path record found on `searched`: its float, and the exact sum of its weights
// when the float may have rounded it (at or past 2^53; below, a float sum of integers is exact).
template <class Store>
algo::PathLength record_length(const Store& searched, std::string_view weight, const algo::SourcePathRecord& rec,
                               double d, bool all_int) {
  algo::PathLength out;
  out.value = d;
  out.integral = all_int;
  if (!all_int) return out;
  if (d < 0x1p53) {
    out.exact = static_cast<algo::WeightTotal>(d);
    return out;
  }
  for (std::size_t i = 1; i < rec.path.size(); ++i)
    out.add_exact(qvx::runtime::dijkstra_edge_weight(searched.edge_attrs(rec.path[i - 1], rec.path[i]), weight));
  return out;
}

// The multigraph roads: the all-pairs search on the least-weight projection, the lock released
// while it runs, and each source's dicts from its records afterwards. A length's key is its path's
// key (the object the row of its predecessor shows); the flag is the projection's.
template <class Store, class Search>
PyObject* over_projection(const GraphRef& g, const Store& searched, std::string_view weight, Search&& search) {
  const bool all_int = searched.edge_weights_all_int_cached(weight);
  algo::AllPairsSearch found;
  {
    py::ReleaseGil unlocked;
    found = search(searched, weight);
  }
  if (found.unusable) raise_unusable_weight(g, unusable_report(searched, *found.unusable, weight), weight);
  py::GcPause pause;
  py::Ref out = py::checked(PyDict_New());
  for (const algo::AllPairsSearchRecord& rec : found.records) {
    py::Ref source = g.node_display(rec.source);
    py::Ref paths = py::Ref::steal(paths_to_py_dict(g, rec.search.paths, rec.source, source.get()));
    const auto& dist = rec.search.distances;
    if (dist.size() != rec.search.paths.size()) qvx::internal_failure("a search lists its nodes once per list");
    // Keys that compare equal merge in the paths dict; their lengths then take display objects.
    const bool zip = static_cast<std::size_t>(PyDict_GET_SIZE(paths.get())) == dist.size();
    py::Ref lengths = py::checked(PyDict_New());
    Py_ssize_t pos = 0;
    for (std::size_t k = 0; k < dist.size(); ++k) {
      PyObject* key = nullptr;
      PyObject* value = nullptr;
      py::Ref shown;
      if (zip && PyDict_Next(paths.get(), &pos, &key, &value)) {
        shown = py::Ref::borrow(key);
      } else {
        shown = g.node_display(dist[k].node);
      }
      set_distance_item(lengths.get(), shown.get(), all_int,
                        record_length(searched, weight, rec.search.paths[k], dist[k].distance, all_int));
    }
    py::Ref pair = py::checked(PyTuple_Pack(2, lengths.get(), paths.get()));
    set_item(out.get(), source.get(), pair.get());
  }
  return out.release();
}

PyObject* all_pairs_dijkstra(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("all_pairs_dijkstra", {{"g", true}, {"weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = a[1] != nullptr ? py::arg_str(a[1], "weight") : std::string_view("weight");
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    if (const qvx_classes::Graph* own = g.graph_store())
      return over_own_rows(g, *own, weight, [](const qvx_classes::Graph& st, std::string_view w) {
        return algo::weighted_csr(st, w);
      });
    if (const qvx_classes::DiGraph* own = g.digraph_store())
      return over_own_rows(g, *own, weight, [](const qvx_classes::DiGraph& st, std::string_view w) {
        return algo::weighted_csr_directed(st, w);
      });
    if (g.is_directed()) {
      const ProjectedStore<qvx_classes::DiGraph> proj = g.directed_weighted(weight);
      return over_projection(g, *proj, weight, [](const qvx_classes::DiGraph& st, std::string_view w) {
        return algo::all_pairs_dijkstra_kernel_directed(st, w);
      });
    }
    const ProjectedStore<qvx_classes::Graph> proj = g.undirected_weighted(weight);
    return over_projection(g, *proj, weight, [](const qvx_classes::Graph& st, std::string_view w) {
      return algo::all_pairs_dijkstra_kernel(st, w);
    });
  });
}

PyMethodDef kAllPairsDijkstraFunctions[] = {
    {"all_pairs_dijkstra", py::as_cfunction(&all_pairs_dijkstra), METH_FASTCALL | METH_KEYWORDS,
     "all_pairs_dijkstra(g, weight='weight')\n--\n\nReturn all-pairs Dijkstra distances and paths."},
};

const FunctionTableRegistration kRegisterAllPairsDijkstraFunctions(kAllPairsDijkstraFunctions);

}  // namespace

}  // namespace qvx::python
