// betweenness_centrality(g, k=None, normalized=True, weight=None, endpoints=False, seed=None): node
// betweenness with every node a source, {node: float} in node order. Only k=None and seed=None
// are served (the package's Python layer samples itself and calls the sampled entry). Without a
// weight the hops count, on the graph's store or a multigraph's simple projection; with one the
// attribute edits are pushed into the store first and the weights read once by the weighted
// searches' rule (a multigraph's pair weighs its lightest usable parallel edge). The kernel runs
// without the interpreter lock.

#include <Python.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/centrality/betweenness.hpp"
#include "python/algorithms/centrality_betweenness.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"
#include "runtime/log.hpp"

namespace qvx::python {

namespace {

void log_node_count(const GraphRef& g) {
  using qvx::runtime::LogLevel;
  if (!qvx::runtime::log_enabled(LogLevel::Info, "quorvex")) return;
  qvx::runtime::log_write(LogLevel::Info, "quorvex", "betweenness_centrality: nodes=" + std::to_string(own_node_count(g)));
}

PyObject* betweenness_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("betweenness_centrality",
                                 {{"g", true}, {"k"}, {"normalized"}, {"weight"}, {"endpoints"}, {"seed"}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<6> a;
    py::bind(sig, args, nargs, kwnames, a);
    const bool normalized = a[2] != nullptr ? py::arg_bool(a[2], "normalized") : true;
    const std::optional<std::string_view> weight =
        a.has(3) ? std::optional(py::arg_str(a[3], "weight")) : std::nullopt;
    const bool endpoints = a[4] != nullptr ? py::arg_bool(a[4], "endpoints") : false;
    if (a.has(1) || a.has(5))
      qvx::throw_error(ErrorKind::GraphNotImplemented,
                       "quorvex currently only supports k=None and seed=None for betweenness_centrality");
    if (weight) {
      return weighted_betweenness(a[0], *weight, normalized, endpoints,
                                  [](GraphRef& g) -> std::optional<std::vector<std::string>> {
                                    log_node_count(g);
                                    return std::nullopt;
                                  })
          .release();
    }
    GraphRef g = extract_graph_ref(a[0]);
    log_node_count(g);
    // Read with the lock held: os.environ writes change the environment under it.
    const bool spans = std::getenv("PERF_SPANS") != nullptr;
    return unweighted_betweenness(
               g,
               [&](const qvx_classes::Graph& st) {
                 return algo::brandes_betweenness_centrality(st, normalized, endpoints, spans);
               },
               [&](const qvx_classes::DiGraph& st) {
                 return algo::brandes_betweenness_centrality(st, normalized, endpoints, spans);
               })
        .release();
  });
}

PyMethodDef kBetweennessFunctions[] = {
    {"betweenness_centrality", py::as_cfunction(&betweenness_centrality), METH_FASTCALL | METH_KEYWORDS,
     "betweenness_centrality(g, k=None, normalized=True, weight=None, endpoints=False, seed=None)\n--\n\n"
     "Shortest-path betweenness of every node, every node a source."},
};

const FunctionTableRegistration kRegisterBetweennessFunctions(kBetweennessFunctions);

}  // namespace

}  // namespace qvx::python
