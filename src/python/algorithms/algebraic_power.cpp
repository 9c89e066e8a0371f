// hits(g, ...), katz_centrality(g) and eigenvector_centrality(g, ...): power iterations over the
// unweighted rows; a multigraph's adjacency counts its parallel edges (each pair of its simple form
// with its edge count). The gates run before the graph argument is looked at.

#include <Python.h>

#include <cmath>
#include <optional>

#include "algorithms/algebraic/power.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/centrality_betweenness.hpp"
#include "python/algorithms/pair_counts.hpp"
#include "python/algorithms/algebraic_common.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/worded_args.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Runs three centrality power iterations and returns their scores as dicts keyed by node. Each
// entry point checks its options, resolves the graph and hands `run_on_shape` an undirected
// kernel, a directed kernel and a converter. That helper picks the store and the edge counts with
// the lock held, runs the matching kernel without it, and converts with the lock back. The
// converters raise on missing convergence before they read any score.
const py::Signature kHitsSig("hits", {{"g", true}, {"max_iter"}, {"tol"}, {"nstart"}, {"normalized"}});
const py::Signature kKatzSig("katz_centrality", {{"g", true}});
const py::Signature kEigenSig("eigenvector_centrality",
                              {{"g", true}, {"max_iter"}, {"tol"}, {"nstart"}, {"weight"}});

// The kernel on the store the graph's shape asks for (a projection built now, with the lock
// held), run without the lock; `convert(store, result)` with the lock back. The kernels get the
// edge count of each pair of a multigraph's simple form, none where every pair has one edge.
template <class RunUndirected, class RunDirected, class Convert>
py::Ref run_on_shape(GraphRef& g, RunUndirected&& run_u, RunDirected&& run_d, Convert&& convert) {
  if (g.is_directed()) {
    // The directed projection keeps edge direction, so the directed kernel is handed a `DiGraph`
    // for a directed multigraph too.
    const qvx_classes::DiGraph* d = g.directed();
    if (d == nullptr) qvx::internal_failure("a directed graph has its directed projection");
    // Has to stay alive until the kernel returns, since the kernel gets a pointer into it. The
    // counts are fetched before the lock is released, because `g` belongs to the Python side.
    const std::optional<PairCounts> counts = directed_pair_counts(g);
    // `auto` lets each kernel keep its own result type; the katz kernels return an optional where
    // the others return a plain output.
    auto out = [&] {
      py::ReleaseGil unlocked;
      return run_d(*d, counts ? &*counts : nullptr);
    }();
    // The converter gets the store the kernel ran on, because the scores mean nothing without that
    // store's node order.
    return convert(*d, out);
  }
  const qvx_classes::Graph& u = g.undirected();
  const std::optional<PairCounts> counts = undirected_pair_counts(g);
  auto out = [&] {
    py::ReleaseGil unlocked;
    // The result is built while unlocked, so a kernel passed in here must return plain C++ data
    // and touch no Python object.
    return run_u(u, counts ? &*counts : nullptr);
  }();
  return convert(u, out);
}

PyObject* hits(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kHitsSig, args, nargs, kwnames, a);
    const std::uint64_t max_iter = a[1] != nullptr ? py::arg_u64(a[1], "max_iter") : 100;
    const double tol = a[2] != nullptr ? py::arg_f64(a[2], "tol") : 1.0e-8;
    const bool normalized = a[4] != nullptr ? py::arg_bool(a[4], "normalized") : true;
    // The tolerance may differ from 1e-8 by at most 2^-52, about 2.2e-16: 1.1e-8 is off by 1e-9
    // and is refused. NaN is refused as well, since its comparison is false.
    const bool defaults = max_iter == 100 && std::fabs(tol - 1.0e-8) <= 0x1p-52 && !a.has(3) && normalized;
    // This gate is needed because the hits kernels take neither `max_iter` nor `tol`; without it
    // other values would be ignored without a word.
    if (!defaults)
      qvx::throw_error(ErrorKind::GraphNotImplemented, "quorvex currently only supports default parameters for hits");
    GraphRef g = extract_graph_ref(a[0]);
    return run_on_shape(
               g, [](const qvx_classes::Graph& s, auto count) { return algo::hits_centrality_power_iteration(s, count); },
               [](const qvx_classes::DiGraph& s, auto count) {
                 return algo::hits_centrality_power_iteration_directed(s, count);
               },
               [&](const auto& store, const algo::KernelOutput<algo::HubsAuthorities>& out) {
                 // Names the kernel's own iteration limit, because the caller's `max_iter` never
                 // reaches it.
                 if (!out.value.converged) raise_power_iteration_failed_unsigned(algo::kHitsMaxIter);
                 py::Ref hubs = betweenness_scores_dict(g, store, out.value.hubs);
                 py::Ref authorities = betweenness_scores_dict(g, store, out.value.authorities);
                 // The tuple takes references of its own, and the two local ones are dropped on
                 // return.
                 return py::checked(PyTuple_Pack(2, hubs.get(), authorities.get()));
               })
        .release();
  });
}

PyObject* katz_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kKatzSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // There are no options to check, so the graph is resolved straight after binding and both
    // kernels run on their built-in settings.
    return run_on_shape(
               g, [](const qvx_classes::Graph& s, auto count) { return algo::katz_centrality_converged(s, count); },
               [](const qvx_classes::DiGraph& s, auto count) { return algo::katz_centrality_converged_directed(s, count); },
               [&](const auto& store, const std::optional<algo::KernelOutput<algo::PowerScores>>& out) {
                 // Here an empty optional, and not a `converged` flag, reports failure, so it must
                 // be tested before `out->value` is read.
                 if (!out) raise_power_iteration_failed_unsigned(algo::kKatzMaxIter);
                 return betweenness_scores_dict(g, store, out->value.scores);
               })
        .release();
  });
}

PyObject* eigenvector_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kEigenSig, args, nargs, kwnames, a);
    // Unlike in `hits`, the iteration limit and tolerance are the caller's to choose and go
    // through to the kernel.
    const std::uint64_t max_iter = a[1] != nullptr ? py::arg_u64(a[1], "max_iter") : 100;
    const double tol = a[2] != nullptr ? py::arg_f64(a[2], "tol") : 1.0e-6;
    // Converted only for its error: a `weight` of the wrong type is reported as such, and a proper
    // string then falls to the refusal below. The order of these two steps decides which error the
    // caller sees.
    if (a.has(4)) (void)py::arg_str_worded(a[4], "weight");
    if (a.has(3) || a.has(4))
      qvx::throw_error(ErrorKind::GraphNotImplemented,
                       "quorvex currently only supports nstart=None and weight=None for eigenvector_centrality");
    GraphRef g = extract_graph_ref(a[0]);
    return run_on_shape(
               g,
               [&](const qvx_classes::Graph& s, auto count) {
                 return algo::eigenvector_centrality_power_iteration(s, max_iter, tol, count);
               },
               [&](const qvx_classes::DiGraph& s, auto count) {
                 return algo::eigenvector_centrality_power_iteration_directed(s, max_iter, tol, count);
               },
               [&](const auto& store, const algo::KernelOutput<algo::PowerScores>& out) {
                 // Reports the limit the caller gave, which is the one the kernel ran with.
                 if (!out.value.converged) raise_power_iteration_failed_unsigned(max_iter);
                 return betweenness_scores_dict(g, store, out.value.scores);
               })
        .release();
  });
}

PyMethodDef kAlgebraicPowerFunctions[] = {
    {"hits", py::as_cfunction(&hits), METH_FASTCALL | METH_KEYWORDS,
     "hits(g, max_iter=100, tol=1e-08, nstart=None, normalized=True)\n--\n\n"
     "Hub and authority scores, (hubs, authorities); default parameters only. PowerIterationFailedConvergence "
     "when the hubs have not settled within 100 iterations."},
    {"katz_centrality", py::as_cfunction(&katz_centrality), METH_FASTCALL | METH_KEYWORDS,
     "katz_centrality(g)\n--\n\nKatz centrality (alpha 0.1, beta 1.0), normalised, {node: float}."},
    {"eigenvector_centrality", py::as_cfunction(&eigenvector_centrality), METH_FASTCALL | METH_KEYWORDS,
     "eigenvector_centrality(g, max_iter=100, tol=1e-06, nstart=None, weight=None)\n--\n\n"
     "Eigenvector centrality by power iteration, {node: float}."},
};

// Takes the table at static initialisation; a function added to this file becomes visible to
// Python through its entry in that table.
const FunctionTableRegistration kRegisterAlgebraicPowerFunctions(kAlgebraicPowerFunctions);

}  // namespace

}  // namespace qvx::python
