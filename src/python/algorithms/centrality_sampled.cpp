// betweenness_centrality_sampled_rust(g, sources, normalized=True, endpoints=False, weight=None):
// node betweenness from the given sources (keys that name no node skipped, repeats counted),
// rescaled for the sample's size, {node: float} in node order. With a weight only a Graph or
// DiGraph is taken; its attribute edits are pushed into the store first and the weights read once
// by the weighted searches' rule. The kernel runs without the interpreter lock.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/centrality/betweenness.hpp"
#include "python/algorithms/centrality_betweenness.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

std::vector<std::string> source_keys(const std::vector<py::Ref>& sources) {
  std::vector<std::string> keys;
  keys.reserve(sources.size());
  for (const py::Ref& s : sources) keys.push_back(node_key_to_string(s.get()));
  return keys;
}

PyObject* betweenness_centrality_sampled_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                              PyObject* kwnames) {
  static const py::Signature sig("betweenness_centrality_sampled_rust",
                                 {{"g", true}, {"sources", true}, {"normalized"}, {"endpoints"}, {"weight"}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::vector<py::Ref> sources = py::arg_sequence_items(a[1], "sources");
    const bool normalized = a[2] != nullptr ? py::arg_bool(a[2], "normalized") : true;
    const bool endpoints = a[3] != nullptr ? py::arg_bool(a[3], "endpoints") : false;
    const std::optional<std::string_view> weight =
        a.has(4) ? std::optional(py::arg_str(a[4], "weight")) : std::nullopt;
    if (weight) {
      return weighted_betweenness(a[0], *weight, normalized, endpoints,
                                  [&](GraphRef& g) -> std::optional<std::vector<std::string>> {
                                    std::vector<std::string> keys = source_keys(sources);
                                    if (g.is_multigraph())
                                      qvx::type_error("weighted sampled betweenness takes a Graph or DiGraph");
                                    return keys;
                                  })
          .release();
    }
    GraphRef g = extract_graph_ref(a[0]);
    const std::vector<std::string> keys = source_keys(sources);
    return unweighted_betweenness(
               g,
               [&](const qvx_classes::Graph& st) {
                 return algo::brandes_betweenness_centrality_sampled(st, keys, normalized, endpoints);
               },
               [&](const qvx_classes::DiGraph& st) {
                 return algo::brandes_betweenness_centrality_sampled(st, keys, normalized, endpoints);
               })
        .release();
  });
}

PyMethodDef kSampledBetweennessFunctions[] = {
    {"betweenness_centrality_sampled_rust", py::as_cfunction(&betweenness_centrality_sampled_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "betweenness_centrality_sampled_rust(g, sources, normalized=True, endpoints=False, weight=None)\n--\n\n"
     "Shortest-path node betweenness estimated from the given sources."},
};

const FunctionTableRegistration kRegisterSampledBetweennessFunctions(kSampledBetweennessFunctions);

}  // namespace

}  // namespace qvx::python
