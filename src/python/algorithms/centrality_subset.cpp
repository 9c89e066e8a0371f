// betweenness_centrality_subset_rust(g, sources, targets, normalized=False) and
// betweenness_centrality_subset_weighted_rust(g, sources, targets, weight, normalized=False): node
// betweenness of the shortest paths from the given sources to the given targets only, {node: float}
// in node order. Keys that name no node are skipped. The weighted entry pushes the attribute edits
// into the store first and reads the weights once by the weighted searches' rule (a multigraph's
// pair weighs its lightest usable parallel edge). The kernel runs without the interpreter lock.

#include <Python.h>

#include <string>
#include <string_view>
#include <vector>

#include "python/algorithms/centrality_edge_betweenness.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

PyObject* betweenness_centrality_subset_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("betweenness_centrality_subset_rust",
                                 {{"g", true}, {"sources", true}, {"targets", true}, {"normalized"}});
  return py::guarded_object([&]() -> PyObject* {
    const SubsetArgs in = subset_args<4>(sig, args, nargs, kwnames);
    const bool normalized = in.normalized;
    GraphRef g = extract_graph_ref(in.graph);
    const std::vector<std::string> s = node_keys_of(in.sources);
    const std::vector<std::string> t = node_keys_of(in.targets);
    return unweighted_betweenness(
               g, [&](const qvx_classes::Graph& st) { return algo::subset_betweenness_kernel(st, s, t, normalized); },
               [&](const qvx_classes::DiGraph& st) { return algo::subset_betweenness_kernel(st, s, t, normalized); })
        .release();
  });
}

PyObject* betweenness_centrality_subset_weighted_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                      PyObject* kwnames) {
  static const py::Signature sig("betweenness_centrality_subset_weighted_rust",
                                 {{"g", true}, {"sources", true}, {"targets", true}, {"weight", true}, {"normalized"}});
  return py::guarded_object([&]() -> PyObject* {
    const SubsetArgs in = subset_args<5>(sig, args, nargs, kwnames);
    const std::string_view w = in.weight;
    const bool normalized = in.normalized;
    std::vector<std::string> s, t;
    return weighted_centrality_road<algo::WeightedBetweenness>(
               in.graph, w,
               [&](GraphRef&) {
                 s = node_keys_of(in.sources);
                 t = node_keys_of(in.targets);
               },
               [&, w](const qvx_classes::Graph& st) {
                 return algo::weighted_subset_betweenness_kernel(st, s, t, w, normalized);
               },
               [&, w](const qvx_classes::DiGraph& st) {
                 return algo::weighted_subset_betweenness_kernel(st, s, t, w, normalized);
               },
               [](const GraphRef& g, const auto& store, const algo::WeightedBetweenness& found) {
                 return betweenness_scores_dict(g, store, found.output.value);
               })
        .release();
  });
}

PyMethodDef kSubsetBetweennessFunctions[] = {
    {"betweenness_centrality_subset_rust", py::as_cfunction(&betweenness_centrality_subset_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "betweenness_centrality_subset_rust(g, sources, targets, normalized=False)\n--\n\n"
     "Node betweenness of the shortest paths from the given sources to the given targets."},
    {"betweenness_centrality_subset_weighted_rust", py::as_cfunction(&betweenness_centrality_subset_weighted_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "betweenness_centrality_subset_weighted_rust(g, sources, targets, weight, normalized=False)\n--\n\n"
     "Weighted node betweenness of the shortest paths from the given sources to the given targets."},
};

const FunctionTableRegistration kRegisterSubsetBetweennessFunctions(kSubsetBetweennessFunctions);

}  // namespace

}  // namespace qvx::python
