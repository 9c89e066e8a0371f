// Burt's structural holes: constraint_rust, local_constraint_rust and effective_size_rust read any
// graph as undirected; constraint_directed_rust and effective_size_directed_rust keep the direction
// and refuse an undirected graph as a type error of the user's. A multigraph's ties are as strong as
// their parallel edges are many. Dicts come in node order.

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/algorithms/pair_counts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Computes structural-hole scores for whole graphs and for a single tie. The four whole-graph
// entries only pair a signature with a kernel; undirected_scores or directed_scores does the rest,
// from binding the arguments to the dict. local_constraint_rust goes through the same steps by
// itself, because it takes two nodes and returns one float. Along with the store a kernel gets a
// pointer to the pair counts, null when the graph yields none.
const py::Signature kConstraintSig("constraint_rust", {{"g", true}});
const py::Signature kLocalConstraintSig("local_constraint_rust", {{"g", true}, {"u", true}, {"v", true}});
const py::Signature kEffectiveSizeSig("effective_size_rust", {{"g", true}});
const py::Signature kConstraintDirectedSig("constraint_directed_rust", {{"g", true}});
const py::Signature kEffectiveSizeDirectedSig("effective_size_directed_rust", {{"g", true}});

// Pairs score i with the node shown at index i, so the kernel must return its scores in node
// order. It creates Python objects and may therefore be called only with the lock held, after the
// callers' unlocked scope has closed.
py::Ref scores_dict(const GraphRef& g, const std::vector<double>& scores) {
  const clustering::Shown shown(g);
  // The dict is built for scores.size() entries: a shorter vector would leave nodes out, and a
  // longer one would ask for nodes that do not exist. A mismatch is a fault of the program, hence
  // an internal failure.
  if (shown.size() != scores.size()) qvx::internal_failure("one score per node");
  return clustering::dict_by_index(shown, scores.size(), [&](std::uint64_t i) { return clustering::py_f64(scores[i]); });
}

// Shared body of the whole-graph entries that ignore direction; kernel is called as kernel(const
// Graph&, const PairCounts*) and returns one double per node. Binding and extraction sit inside
// the guarded lambda too, since a C++ exception must not unwind into the interpreter's C frames.
template <class Kernel>
PyObject* undirected_scores(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Kernel&& kernel) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Direction is not tested here: a directed graph goes on with its undirected form.
    const qvx_classes::Graph& u = g.undirected();
    // Gathered from g before the lock is dropped, and kept outside the inner scope because the
    // kernel receives a pointer into it.
    const std::optional<PairCounts> ties = undirected_pair_counts(g);
    std::vector<double> scores;
    {
      // The braces end the unlocked stretch right after the kernel; scores_dict below needs the
      // lock again.
      py::ReleaseGil unlocked;
      scores = kernel(u, ties ? &*ties : nullptr);
    }
    return scores_dict(g, scores).release();
  });
}

// The directed counterpart of undirected_scores: the same steps, with a direction test in front
// and a kernel that takes a DiGraph.
template <class Kernel>
PyObject* directed_scores(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          Kernel&& kernel) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Tested before directed() is asked for, so that an undirected graph gets this error and a
    // null projection afterwards can only be an internal fault.
    if (!g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for undirected type");
    const qvx_classes::DiGraph* d = g.directed();
    if (d == nullptr) qvx::internal_failure("a directed graph has its directed projection");
    const std::optional<PairCounts> ties = directed_pair_counts(g);
    std::vector<double> scores;
    {
      py::ReleaseGil unlocked;
      scores = kernel(*d, ties ? &*ties : nullptr);
    }
    return scores_dict(g, scores).release();
  });
}

// A further score of this kind needs a signature, a lambda like this one and a row in the method
// table; the template deduces the lambda's type.
PyObject* constraint_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return undirected_scores(kConstraintSig, args, nargs, kwnames,
                           [](const qvx_classes::Graph& s, const PairCounts* t) { return algo::constraint_kernel(s, t); });
}

PyObject* effective_size_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return undirected_scores(kEffectiveSizeSig, args, nargs, kwnames,
                           [](const qvx_classes::Graph& s, const PairCounts* t) { return algo::effective_size_kernel(s, t); });
}

PyObject* constraint_directed_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return directed_scores(kConstraintDirectedSig, args, nargs, kwnames,
                         [](const qvx_classes::DiGraph& s, const PairCounts* t) { return algo::constraint_directed_kernel(s, t); });
}

PyObject* effective_size_directed_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return directed_scores(kEffectiveSizeDirectedSig, args, nargs, kwnames,
                         [](const qvx_classes::DiGraph& s, const PairCounts* t) { return algo::effective_size_directed_kernel(s, t); });
}

// Has its own body because the result is one float and the two node keys must be converted as
// well.
PyObject* local_constraint_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kLocalConstraintSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& s = g.undirected();
    const std::optional<PairCounts> ties = undirected_pair_counts(g);
    // Both conversions read Python objects and so must be done before the lock is released.
    const std::string u = node_key_to_string(a[1]);
    const std::string v = node_key_to_string(a[2]);
    double value = 0.0;
    {
      py::ReleaseGil unlocked;
      // The order of the keys matters, as the measure is not symmetric: u is the node under
      // constraint and v the neighbour that causes it.
      value = algo::local_constraint_kernel(s, u, v, ties ? &*ties : nullptr);
    }
    return py::checked(PyFloat_FromDouble(value)).release();
  });
}

// Each row's name repeats the one in its py::Signature above; rename them together.
PyMethodDef kCentralityStructuralHolesFunctions[] = {
    {"constraint_rust", py::as_cfunction(&constraint_rust), METH_FASTCALL | METH_KEYWORDS,
     "constraint_rust(g)\n--\n\nBurt's constraint of every node of the undirected graph, {node: float}."},
    {"local_constraint_rust", py::as_cfunction(&local_constraint_rust), METH_FASTCALL | METH_KEYWORDS,
     "local_constraint_rust(g, u, v)\n--\n\nThe constraint that the tie to v puts on u."},
    {"effective_size_rust", py::as_cfunction(&effective_size_rust), METH_FASTCALL | METH_KEYWORDS,
     "effective_size_rust(g)\n--\n\nBurt's effective size of every node of the undirected graph."},
    {"constraint_directed_rust", py::as_cfunction(&constraint_directed_rust), METH_FASTCALL | METH_KEYWORDS,
     "constraint_directed_rust(g)\n--\n\nBurt's constraint of every node of a directed graph; NaN without successors."},
    {"effective_size_directed_rust", py::as_cfunction(&effective_size_directed_rust), METH_FASTCALL | METH_KEYWORDS,
     "effective_size_directed_rust(g)\n--\n\nBurt's effective size of every node of a directed graph."},
};

const FunctionTableRegistration kRegisterCentralityStructuralHolesFunctions(kCentralityStructuralHolesFunctions);

}  // namespace

}  // namespace qvx::python
