// edge_betweenness_centrality(g, sources=None, weight=None, normalized=True) and the subset
// entries edge_betweenness_centrality_subset_rust(g, sources, targets, normalized=False) and
// edge_betweenness_centrality_subset_weighted_rust(g, sources, targets, weight, normalized=False):
// {(u, v): float}, one entry per edge, the smaller canonical key first on an undirected graph,
// sorted by the two keys. Source and target keys that name no node are skipped. Without a weight
// the hops count; with one the attribute edits are pushed into the store first and the weights read
// once by the weighted searches' rule. Multigraphs are refused: a dict keyed by node pairs cannot
// give each parallel edge its own share, and the paths through parallel edges count apart. The
// kernel runs without the interpreter lock.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/algorithms/centrality_edge_betweenness.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Scores edges by the shortest paths that run through them and returns {(u, v): float}. Each entry
// reads its arguments, refuses a multigraph, and only then turns the given nodes into string keys.
// Unweighted calls go through unweighted_edge_betweenness, weighted ones through
// weighted_centrality_road; both choose between a Graph and a DiGraph runner and drop the lock
// around it. The key vectors live in the entry's own frame and are reached by reference, so they
// must be filled before a runner starts and outlive it.
void refuse_multigraph(const GraphRef& g) {
  if (g.is_multigraph()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
}

using Keys = std::optional<std::span<const std::string>>;

// The last step of the weighted road, reached only after an unusable weight has been raised. store
// must be the one the kernel searched, since the scores name their edges by its indices; auto lets
// it be a Graph or a DiGraph.
py::Ref build_edges(const GraphRef& g, const auto& store, const algo::WeightedEdgeBetweenness& found) {
  return edge_scores_dict(g, store, found.output.value);
}

// Betweenness from every node or from chosen sources, by hops or by weight. The arguments are
// converted before the graph is resolved, so a bad sources or weight is reported ahead of a bad
// graph.
PyObject* edge_betweenness_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("edge_betweenness_centrality",
                                 {{"g", true}, {"sources"}, {"weight"}, {"normalized"}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::optional<std::vector<py::Ref>> sources;
    // Only the items are collected here; they become node keys after the multigraph check, so a
    // refused graph costs no key conversion.
    if (a.has(1)) sources = py::arg_sequence_items(a[1], "sources");
    const std::optional<std::string_view> weight =
        a.has(2) ? std::optional(py::arg_str(a[2], "weight")) : std::nullopt;
    // An omitted normalized leaves a null slot and means True, unlike the subset entries, where it
    // means False.
    const bool normalized = a[3] != nullptr ? py::arg_bool(a[3], "normalized") : true;
    std::optional<std::vector<std::string>> keys;
    // Reads keys at the moment it is called, which is why the runners call it themselves: called
    // before the keys are filled, it would report no sources and the search would start from every
    // node. An empty sources list is different from none, since it gives an empty span and not
    // nullopt.
    auto key_span = [&keys]() -> Keys {
      if (keys) return std::span<const std::string>(*keys);
      return std::nullopt;
    };
    if (weight) {
      const std::string_view w = *weight;
      // The callbacks run in the order given: the first with the lock held, then one of the two
      // runners without it, then the conversion to a dict. The weight is also passed on its own,
      // because the road needs it to sync the edge attributes and to word its refusal.
      return weighted_centrality_road<algo::WeightedEdgeBetweenness>(
                 a[0], w,
                 [&](GraphRef& g) {
                   refuse_multigraph(g);
                   if (sources) keys = node_keys_of(*sources);
                 },
                 [&, w](const qvx_classes::Graph& st) {
                   return algo::weighted_edge_betweenness_kernel(st, w, key_span(), normalized);
                 },
                 [&, w](const qvx_classes::DiGraph& st) {
                   return algo::weighted_edge_betweenness_kernel(st, w, key_span(), normalized);
                 },
                 [](const GraphRef& g, const auto& store, const algo::WeightedEdgeBetweenness& found) {
                   return build_edges(g, store, found);
                 })
          .release();
    }
    GraphRef g = extract_graph_ref(a[0]);
    refuse_multigraph(g);
    // Must precede the call below, whose runners ask key_span for the sources.
    if (sources) keys = node_keys_of(*sources);
    // Only the runner that fits the graph's direction is called, and it runs without the lock, so
    // neither lambda may touch a Python object.
    return unweighted_edge_betweenness(
               g, [&](const qvx_classes::Graph& st) { return algo::edge_betweenness_kernel(st, key_span(), normalized); },
               [&](const qvx_classes::DiGraph& st) { return algo::edge_betweenness_kernel(st, key_span(), normalized); })
        .release();
  });
}

// Counts only paths from the given sources to the given targets, by hops.
PyObject* edge_betweenness_centrality_subset_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                  PyObject* kwnames) {
  static const py::Signature sig("edge_betweenness_centrality_subset_rust",
                                 {{"g", true}, {"sources", true}, {"targets", true}, {"normalized"}});
  return py::guarded_object([&]() -> PyObject* {
    // The 4 must match the signature's length: subset_args takes normalized from the last slot,
    // a[3] here. With 5 it would read a[3] as the weight and a[4] as normalized.
    const SubsetArgs in = subset_args<4>(sig, args, nargs, kwnames);
    const bool normalized = in.normalized;
    GraphRef g = extract_graph_ref(in.graph);
    refuse_multigraph(g);
    // Converted with the lock held and after the refusal. The runners below read the two vectors
    // by reference, and they stay alive until the dict has been returned.
    const std::vector<std::string> s = node_keys_of(in.sources);
    const std::vector<std::string> t = node_keys_of(in.targets);
    return unweighted_edge_betweenness(
               g,
               [&](const qvx_classes::Graph& st) { return algo::subset_edge_betweenness_kernel(st, s, t, normalized); },
               [&](const qvx_classes::DiGraph& st) {
                 return algo::subset_edge_betweenness_kernel(st, s, t, normalized);
               })
        .release();
  });
}

// The weighted subset form. weight is a required argument here, so there is no fall back to hops.
PyObject* edge_betweenness_centrality_subset_weighted_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                           PyObject* kwnames) {
  static const py::Signature sig("edge_betweenness_centrality_subset_weighted_rust",
                                 {{"g", true}, {"sources", true}, {"targets", true}, {"weight", true}, {"normalized"}});
  return py::guarded_object([&]() -> PyObject* {
    // Five slots: a[3] is the weight and a[4] normalized, which is False when omitted.
    const SubsetArgs in = subset_args<5>(sig, args, nargs, kwnames);
    const std::string_view w = in.weight;
    const bool normalized = in.normalized;
    // Still empty when the lambdas are created, and filled by the first callback. The runners must
    // therefore capture them by reference; a copy would keep the empty lists.
    std::vector<std::string> s, t;
    // The graph is passed unresolved, because the road syncs the attribute edits before it
    // extracts the GraphRef that the first callback receives.
    return weighted_centrality_road<algo::WeightedEdgeBetweenness>(
               in.graph, w,
               [&](GraphRef& g) {
                 refuse_multigraph(g);
                 s = node_keys_of(in.sources);
                 t = node_keys_of(in.targets);
               },
               [&, w](const qvx_classes::Graph& st) {
                 return algo::weighted_subset_edge_betweenness_kernel(st, s, t, w, normalized);
               },
               [&, w](const qvx_classes::DiGraph& st) {
                 return algo::weighted_subset_edge_betweenness_kernel(st, s, t, w, normalized);
               },
               [](const GraphRef& g, const auto& store, const algo::WeightedEdgeBetweenness& found) {
                 return build_edges(g, store, found);
               })
        .release();
  });
}

// The defaults in the signature text repeat what the code does with an omitted argument:
// normalized is True for the full form and False for the two subset forms. Change both together.
PyMethodDef kEdgeBetweennessFunctions[] = {
    {"edge_betweenness_centrality", py::as_cfunction(&edge_betweenness_centrality), METH_FASTCALL | METH_KEYWORDS,
     "edge_betweenness_centrality(g, sources=None, weight=None, normalized=True)\n--\n\n"
     "Shortest-path betweenness of every edge, from every node or from the given sources."},
    {"edge_betweenness_centrality_subset_rust", py::as_cfunction(&edge_betweenness_centrality_subset_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "edge_betweenness_centrality_subset_rust(g, sources, targets, normalized=False)\n--\n\n"
     "Edge betweenness of the shortest paths from the given sources to the given targets."},
    {"edge_betweenness_centrality_subset_weighted_rust",
     py::as_cfunction(&edge_betweenness_centrality_subset_weighted_rust), METH_FASTCALL | METH_KEYWORDS,
     "edge_betweenness_centrality_subset_weighted_rust(g, sources, targets, weight, normalized=False)\n--\n\n"
     "Weighted edge betweenness of the shortest paths from the given sources to the given targets."},
};

// Passes the table on at load time; it follows the table so that the rows are ready when the
// constructor runs.
const FunctionTableRegistration kRegisterEdgeBetweennessFunctions(kEdgeBetweennessFunctions);

}  // namespace

}  // namespace qvx::python
