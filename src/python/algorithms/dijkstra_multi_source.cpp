// The multi-source Dijkstra entries (multi_source_dijkstra, multi_source_dijkstra_path_length) and
// single_source_dijkstra_path.
//
// The multi-source entries push the graph's attribute edits into its store first, check every
// item of `sources` as a node ("Source"), and search the store (a multigraph argument its
// least-weight projection) from all of them at once, each at 0, skipping tentative distances above
// the cutoff and ending as soon as `target` settles. A source is reported as the object the caller
// passed first for it. The search's state grows with what it reaches, not with the graph. With
// `check_rows` the expanded rows are verified first (multigraphs always refused); without it no
// trace is installed.
//
// single_source_dijkstra_path: on an undirected graph the name-keyed witnessed search; on a
// directed one a search over the store's CSR snapshot that reads every weight before it starts,
// so an unusable weight anywhere in the graph is refused, also where the search would not go.

#include <Python.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_named.hpp"
#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/dijkstra_cutoff.hpp"
#include "python/algorithms/path_dicts.hpp"
#include "python/algorithms/settled_dicts.hpp"
#include "python/algorithms/settled_search.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

struct MultiArgs {
  std::string_view weight = "weight";
  DijkstraCutoff cutoff;
  PyObject* target = nullptr;  // none: no target
  bool check_rows = false;
  bool nearest_sources = false;
};

// The items of `sources` by canonical key: every item in order (duplicates kept) and, per node,
// the object that first named it (the later ones are released).
struct SourceItems {
  std::vector<std::string> keys;
  std::vector<std::pair<std::string, py::Ref>> firsts;
};

SourceItems source_items(const GraphRef& g, PyObject* sources) {
  SourceItems out;
  py::Ref it = py::checked(PyObject_GetIter(sources));
  std::unordered_map<std::string, std::size_t> seen;
  while (py::Ref item = py::Ref::steal(PyIter_Next(it.get()))) {
    std::string key = node_key_to_string(item.get());
    require_node_in_store(g, key, "Source");
    if (seen.emplace(key, out.firsts.size()).second) out.firsts.emplace_back(key, std::move(item));
    out.keys.push_back(std::move(key));
  }
  if (PyErr_Occurred()) py::throw_already_set();
  return out;
}

// Dense indices of the keys the store holds, in order.
template <class Store>
std::vector<std::uint32_t> indices_in(const Store& s, const std::vector<std::string>& keys) {
  std::vector<std::uint32_t> out;
  out.reserve(keys.size());
  for (const std::string& k : keys)
    if (const auto i = s.node_table().index_of(k)) out.push_back(static_cast<std::uint32_t>(*i));
  return out;
}

enum class MultiAnswer : std::uint8_t { Lengths, LengthsAndPaths, NearestSources };

PyObject* multi_source_entry(PyObject* graph, PyObject* sources, const MultiArgs& a, MultiAnswer answer) {
  SourceItems items;
  auto prepare = [&](GraphRef& g) -> SettledKernel {
    std::optional<std::string> target;
    if (a.target != nullptr) target = node_key_to_string(a.target);
    const std::string_view w = a.weight;
    const std::optional<double> cutoff = a.cutoff.bound();
    auto kernel = settled_kernel(
        g, w,
        [&items, target, w, cutoff](const qvx_classes::Graph& s) {
          const auto t = target ? s.node_table().index_of(*target) : std::nullopt;
          return algo::multi_source_dijkstra_distances(s, indices_in(s, items.keys),
                                                       t ? std::optional(static_cast<std::uint32_t>(*t)) : std::nullopt,
                                                       cutoff, w);
        },
        [&items, target, w, cutoff](const qvx_classes::DiGraph& s) {
          const auto t = target ? s.node_table().index_of(*target) : std::nullopt;
          return algo::multi_source_dijkstra_distances_directed(
              s, indices_in(s, items.keys), t ? std::optional(static_cast<std::uint32_t>(*t)) : std::nullopt, cutoff,
              w);
        });
    items = source_items(g, sources);
    return kernel;
  };
  auto convert = [&](GraphRef& g, SettledSearch r) -> py::Ref {
    raise_if_refused(g, r, a.weight);
    return py::Ref::steal(build_settled(r, [&](const auto& searched, const algo::SingleSourceSettled& s) {
      std::vector<SettledSource> shown;
      shown.reserve(items.firsts.size());
      for (const auto& [key, object] : items.firsts)
        if (const auto i = searched.node_table().index_of(key))
          shown.push_back(SettledSource{static_cast<std::uint32_t>(*i), object.get()});
      if (answer == MultiAnswer::NearestSources) return emit_nearest_sources(g, searched, s, shown);
      if (answer == MultiAnswer::LengthsAndPaths) return multi_source_dijkstra_result_to_py(g, searched, s, shown);
      using Store = std::remove_cvref_t<decltype(searched)>;
      if constexpr (std::is_same_v<Store, qvx_classes::DiGraph>)
        return distances_to_py_dict_directed(g, searched, s, shown);
      else
        return distances_to_py_dict(g, searched, s, shown);
    }));
  };
  return run_weighted_entry(graph, WeightedCall{AttrSync::Edges, a.check_rows, a.weight, false}, prepare, convert)
      .release();
}

PyObject* multi_source_dijkstra(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("multi_source_dijkstra", {{"g", true},
                                                           {"sources", true},
                                                           {"weight", false},
                                                           {"cutoff", false},
                                                           {"target", false},
                                                           {"check_rows", false},
                                                           {"nearest_sources", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<7> a;
    py::bind(sig, args, nargs, kwnames, a);
    MultiArgs p;
    if (a[2] != nullptr) p.weight = py::arg_str(a[2], "weight");
    p.cutoff = read_dijkstra_cutoff(a[3]);
    if (a.has(4)) p.target = a[4];
    if (a[5] != nullptr) p.check_rows = py::arg_bool(a[5], "check_rows");
    if (a[6] != nullptr) p.nearest_sources = py::arg_bool(a[6], "nearest_sources");
    return multi_source_entry(a[0], a[1], p,
                              p.nearest_sources ? MultiAnswer::NearestSources : MultiAnswer::LengthsAndPaths);
  });
}

PyObject* multi_source_dijkstra_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(
      "multi_source_dijkstra_path_length",
      {{"g", true}, {"sources", true}, {"weight", false}, {"cutoff", false}, {"check_rows", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(sig, args, nargs, kwnames, a);
    MultiArgs p;
    if (a[2] != nullptr) p.weight = py::arg_str(a[2], "weight");
    p.cutoff = read_dijkstra_cutoff(a[3]);
    if (a[4] != nullptr) p.check_rows = py::arg_bool(a[4], "check_rows");
    return multi_source_entry(a[0], a[1], p, MultiAnswer::Lengths);
  });
}

// ---- single_source_dijkstra_path ----

// The undirected road keeps the witnessed search; both build the paths from the settled parents.
PyObject* single_source_dijkstra_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("single_source_dijkstra_path", {{"g", true}, {"source", true}, {"weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = a[2] != nullptr ? py::arg_str(a[2], "weight") : std::string_view("weight");
    std::string key;
    auto prepare = [&](GraphRef& g) -> SettledKernel {
      key = node_key_to_string(a[1]);
      require_node_in_store(g, key, "Source");
      return settled_kernel(
          g, weight,
          [key, weight](const qvx_classes::Graph& s) {
            return algo::single_source_dijkstra_settled_witnessed(s, key, weight);
          },
          [key, weight](const qvx_classes::DiGraph& s) {
            return algo::single_source_dijkstra_settled_directed(s, key, weight);
          });
    };
    auto convert = [&](GraphRef& g, SettledSearch r) -> py::Ref {
      raise_if_refused(g, r, weight);
      if (!r.value || r.value->entries.empty()) return py::checked(PyDict_New());
      const SettledSource source{r.value->source, a[1]};
      const std::span<const SettledSource> sources(&source, 1);
      return py::Ref::steal(build_settled(r, [&](const auto& searched, const algo::SingleSourceSettled& s) {
        return single_source_paths_to_py_dict(g, searched, s, sources);
      }));
    };
    return run_weighted_entry(a[0], WeightedCall{AttrSync::Edges, false, weight, false}, prepare, convert).release();
  });
}

// (end of single_source_dijkstra_path)

PyMethodDef kMultiSourceDijkstraFunctions[] = {
    {"multi_source_dijkstra", py::as_cfunction(&multi_source_dijkstra), METH_FASTCALL | METH_KEYWORDS,
     "multi_source_dijkstra(g, sources, weight='weight', cutoff=None, target=None, check_rows=False, "
     "nearest_sources=False)\n--\n\n"
     "(distances, paths) from the nearest of the sources, in settle order; with nearest_sources "
     "([(node, nearest source), ...], None)."},
    {"multi_source_dijkstra_path_length", py::as_cfunction(&multi_source_dijkstra_path_length),
     METH_FASTCALL | METH_KEYWORDS,
     "multi_source_dijkstra_path_length(g, sources, weight='weight', cutoff=None, check_rows=False)\n--\n\n"
     "{node: length from the nearest of the sources} in settle order."},
    {"single_source_dijkstra_path", py::as_cfunction(&single_source_dijkstra_path), METH_FASTCALL | METH_KEYWORDS,
     "single_source_dijkstra_path(g, source, weight='weight')\n--\n\n"
     "{node: least-weight path from source} in settle order. On a directed graph every edge weight is "
     "read before the search, so an unusable weight anywhere in the graph raises ValueError."},
};

const FunctionTableRegistration kRegisterMultiSourceDijkstraFunctions(kMultiSourceDijkstraFunctions);

}  // namespace

}  // namespace qvx::python
