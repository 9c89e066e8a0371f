// Second-order centrality and communicability betweenness: every class read as its undirected
// graph (a multigraph's pairs with their edge counts), no attribute read, the kernel without the
// lock and {node: float} in node order.

#include <Python.h>

#include <vector>

#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/centrality_betweenness.hpp"
#include "python/algorithms/pair_counts.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

namespace algebraic = qvx::algo::algebraic;

// Computes two walk-based node scores that differ only in their kernel. Each entry point binds its
// arguments and passes a small lambda to `node_scores_call`, which does the rest: it resolves the
// graph, fetches the store and edge counts under the lock, runs the lambda unlocked and builds the
// dict.
const py::Signature kSecondOrderSig("second_order_centrality_rust", {{"g", true}});
const py::Signature kCommunicabilitySig("communicability_betweenness_centrality_rust", {{"g", true}, {"normalized"}});

// `kernel` is called once, without the lock, so it must not touch Python objects. It gets the
// store and either the pair counts or null, and returns one score per node of that store.
template <class Kernel>
PyObject* node_scores_call(PyObject* graph, Kernel&& kernel) {
  // Lives until the return below; `store` refers to data reached through it.
  GraphRef g = extract_graph_ref(graph);
  const qvx_classes::Graph& store = g.undirected();
  // A multigraph's walks go along each of its parallel edges.
  const std::optional<PairCounts> count = undirected_pair_counts(g);
  // Declared outside the block so that the scores outlive the unlocked stretch, while the dict is
  // built only once the lock is back.
  std::vector<double> scores;
  {
    py::ReleaseGil nogil;
    scores = kernel(store, count ? &*count : nullptr);
  }
  // Scores are matched to nodes through `store`, so it must be the one the kernel was given.
  return betweenness_scores_dict(g, store, scores).release();
}

PyObject* second_order_centrality_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kSecondOrderSig, args, nargs, kwnames, a);
    // The lambda captures nothing and serves to fix the kernel's argument types.
    return node_scores_call(a[0],
                            [](const qvx_classes::Graph& s, const PairCounts* c) {
                              return algebraic::second_order_centrality_kernel(s, c);
                            });
  });
}

PyObject* communicability_betweenness_centrality_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                      PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kCommunicabilitySig, args, nargs, kwnames, a);
    // Converted before the graph is resolved, so a bad flag is reported ahead of a bad graph.
    const bool normalized = a[1] != nullptr ? py::arg_bool(a[1], "normalized") : true;
    // The flag is captured by value, so the unlocked kernel reads a plain C++ bool and no Python
    // object.
    return node_scores_call(a[0], [normalized](const qvx_classes::Graph& s, const PairCounts* c) {
      return algebraic::communicability_betweenness_kernel(s, normalized, c);
    });
  });
}

PyMethodDef kAlgebraicWalkFunctions[] = {
    {"second_order_centrality_rust", py::as_cfunction(&second_order_centrality_rust), METH_FASTCALL | METH_KEYWORDS,
     "second_order_centrality_rust(g)\n--\n\n{node: second-order centrality} in node order, from the lazy regular "
     "random walk of the graph read as undirected."},
    {"communicability_betweenness_centrality_rust", py::as_cfunction(&communicability_betweenness_centrality_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "communicability_betweenness_centrality_rust(g, normalized=True)\n--\n\n{node: communicability betweenness} "
     "in node order."},
};

// Runs at static initialisation and makes both table entries known to the registry.
const FunctionTableRegistration kRegisterAlgebraicWalks(kAlgebraicWalkFunctions);

}  // namespace

}  // namespace qvx::python
