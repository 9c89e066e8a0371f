// stoer_wagner and stoer_wagner_phases: the graph treated as undirected (a multigraph's parallel
// edges weigh together, their weights summed), attribute edits synced first, and an edge weight the
// method cannot use refused naming the edge.

#include <Python.h>

#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "algorithms/connectivity/cuts.hpp"
#include "classes/graph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/algorithms/connectivity_cuts_entry.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/graph_ref/dense_display.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Computes a minimum cut of a graph, or the record of phases that leads to it, and returns it as
// Python tuples. Both entries hand run_weighted_entry two callbacks: one folds the graph into an
// undirected store and returns the kernel call, the other converts the kernel's result or raises
// its failure. The folded store's address is kept in a local that both callbacks share, so the
// first must run before the second. Results name nodes by dense index, which the converters turn
// back into the objects the graph shows.
const py::Signature kStoerWagnerSig("stoer_wagner", {{"g", true}, {"weight"}});
const py::Signature kPhasesSig("stoer_wagner_phases", {{"g", true}, {"weight"}});

// A pair weighs the sum of its parallel edges; an edge the kernel refuses (for the phases also a
// negative one, which they report as such) is kept as it is so that the kernel meets it.
qvx_classes::ParallelFoldSpec cut_fold(std::string_view weight, bool phases) {
  // With weights 2 and 3 on two parallel edges, the pair weighs 5. The lambda returning nullopt
  // marks an edge that must not be summed. It holds only a view of the attribute name, so the
  // caller's string has to outlive the fold.
  return qvx_classes::weight_fold(qvx_classes::ParallelFold::Sum, weight,
                                  [weight, phases](const qvx::runtime::AttrMap* attrs) -> std::optional<double> {
                                    if (!phases) return qvx::algo::stoer_wagner_weight(attrs, weight);
                                    const std::optional<double> w = qvx::algo::stoer_wagner_phase_weight(attrs, weight);
                                    // Without this test, parallel weights -1 and 3 would fold to 2
                                    // and the negative edge would vanish before the kernel could
                                    // report it.
                                    if (w && *w < 0.0) return std::nullopt;
                                    return w;
                                  });
}

// A null pointer, meaning the argument was not given, selects the attribute name "weight".
std::string weight_arg(PyObject* o) { return o == nullptr ? std::string("weight") : cut_str_arg(o, "weight"); }

// Builds a list of display objects in the order of nodes. The pointer from shown is borrowed while
// PyList_SET_ITEM takes a reference over, so each object is given an extra one first.
py::Ref dense_list(const DenseDisplay& shown, const std::vector<std::uint64_t>& nodes) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(nodes.size())));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    PyObject* o = shown.at(nodes[i]);
    Py_INCREF(o);
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), o);
  }
  return out;
}

PyObject* stoer_wagner(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kStoerWagnerSig, args, nargs, kwnames, a);
    const std::string weight = weight_arg(a[1]);
    WeightedCall call;
    call.weight = weight;
    // Set by the first callback and read by the second, which needs the same store to name a
    // refused edge.
    const qvx_classes::Graph* store = nullptr;
    return run_weighted_entry(
               a[0], call,
               [&](GraphRef& g) {
                 store = &g.undirected_folded(cut_fold(weight, false));
                 // The kernel callable copies the store pointer but refers to weight, which is a
                 // local of this entry and so lasts until run_weighted_entry has returned.
                 return [s = store, &weight]() { return qvx::algo::stoer_wagner_kernel(*s, weight); };
               },
               [&](GraphRef& g, qvx::algo::StoerWagnerResult&& r) {
                 // A refused weight is looked for first, because std::get below throws if the
                 // variant holds the other alternative.
                 if (const auto* refused = std::get_if<qvx::algo::UnusableCutWeight>(&r))
                   raise_unusable_cut_weight(g, *store, *refused, weight);
                 const auto& cut = std::get<std::optional<qvx::algo::StoerWagnerCut>>(r);
                 // An empty optional is the kernel's answer for a graph with no cut to give,
                 // either disconnected or with fewer than two nodes.
                 if (!cut)
                   qvx::throw_error(ErrorKind::GraphError, "stoer_wagner requires a connected graph with >= 2 nodes");
                 py::GcPause pause;
                 const DenseDisplay shown(g);
                 py::Ref value = py::checked(PyFloat_FromDouble(cut->value));
                 py::Ref side_a = dense_list(shown, cut->side_a);
                 py::Ref side_b = dense_list(shown, cut->side_b);
                 // PyTuple_Pack takes references of its own, so the Refs still release theirs when
                 // the callback ends.
                 py::Ref sides = py::checked(PyTuple_Pack(2, side_a.get(), side_b.get()));
                 return py::checked(PyTuple_Pack(2, value.get(), sides.get()));
               })
        .release();
  });
}

// The object `row_owner`'s row shows for `key`, by the graph's class.
py::Ref row_shown(const GraphRef& g, std::string_view row_owner, std::string_view key) {
  // Undirected classes are asked for an adjacency row and directed ones for a successor row. Each
  // case returns, so the failure below is met only by a value outside the four kinds.
  switch (g.kind()) {
    case GraphKind::Graph:
      return g.graph_state()->adj_row_key_object(row_owner, key);
    case GraphKind::DiGraph:
      return g.digraph_state()->succ_row_key_object(row_owner, key);
    case GraphKind::MultiGraph:
      return g.multigraph_state()->adj_row_key_object(row_owner, key);
    case GraphKind::MultiDiGraph:
      return g.multidigraph_state()->succ_row_key_object(row_owner, key);
  }
  qvx::internal_failure("stoer_wagner_phases: unknown graph class");
}

// Builds the copy nodes first, because the contractions refer to them by position.
py::Ref phases_to_py(const GraphRef& g, const qvx_classes::Graph& store, const qvx::algo::StoerWagnerPhases& r) {
  py::GcPause pause;
  const auto& nodes = store.node_table();
  // Maps a dense index to the node's name in the folded store. An index without a name means that
  // the result does not belong to this store.
  auto name = [&](std::uint64_t dense) {
    const auto n = nodes.name_at(dense);
    if (!n) qvx::internal_failure("stoer_wagner_phases: copy node outside the store");
    return *n;
  };
  py::Ref copies = py::checked(PyList_New(static_cast<Py_ssize_t>(r.copy_nodes.size())));
  for (std::size_t i = 0; i < r.copy_nodes.size(); ++i) {
    const qvx::algo::CopyNode& c = r.copy_nodes[i];
    // A copy with a row is shown as that row's own key object; one without a row is shown as the
    // node's usual display object.
    py::Ref shown = c.row ? row_shown(g, name(*c.row), name(c.node)) : g.node_display(name(c.node));
    PyList_SET_ITEM(copies.get(), static_cast<Py_ssize_t>(i), shown.release());
  }
  py::Ref contractions = py::checked(PyList_New(static_cast<Py_ssize_t>(r.contractions.size())));
  for (std::size_t i = 0; i < r.contractions.size(); ++i) {
    // Here u and v are positions in copies, not dense node indices: a contraction (0, 2) becomes
    // the pair of copies[0] and copies[2]. The list reads are unchecked and borrowed, so the
    // positions must be in range, and the tuple holds the very objects that copies holds.
    const auto [u, v] = r.contractions[i];
    PyObject* pair = PyTuple_Pack(2, PyList_GET_ITEM(copies.get(), u), PyList_GET_ITEM(copies.get(), v));
    PyList_SET_ITEM(contractions.get(), static_cast<Py_ssize_t>(i), py::checked(pair).release());
  }
  py::Ref value = py::checked(PyFloat_FromDouble(r.cut_value));
  py::Ref best = py::checked(PyLong_FromUnsignedLongLong(r.best_phase));
  // The order is fixed by the documented result: value, contractions, best phase, copy nodes.
  return py::checked(PyTuple_Pack(4, value.get(), contractions.get(), best.get(), copies.get()));
}

PyObject* stoer_wagner_phases(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kPhasesSig, args, nargs, kwnames, a);
    const std::string weight = weight_arg(a[1]);
    WeightedCall call;
    call.weight = weight;
    const qvx_classes::Graph* store = nullptr;
    return run_weighted_entry(
               a[0], call,
               [&](GraphRef& g) {
                 // Passing true makes the fold leave negative edges unsummed, unlike the call in
                 // stoer_wagner.
                 store = &g.undirected_folded(cut_fold(weight, true));
                 return [s = store, &weight]() { return qvx::algo::stoer_wagner_phases_kernel(*s, weight); };
               },
               [&](GraphRef& g, qvx::algo::StoerWagnerPhasesResult&& r) -> py::Ref {
                 if (const auto* refused = std::get_if<qvx::algo::UnusableCutWeight>(&r))
                   raise_unusable_cut_weight(g, *store, *refused, weight);
                 if (const auto* failure = std::get_if<qvx::algo::PhasesFailure>(&r)) {
                   // Each case throws, so control reaches the conversion below only when the
                   // variant holds neither a refused weight nor a failure.
                   switch (*failure) {
                     case qvx::algo::PhasesFailure::Negative:
                       qvx::throw_error(ErrorKind::GraphError, "graph has a negative-weighted edge.");
                     case qvx::algo::PhasesFailure::TooSmall:
                       qvx::throw_error(ErrorKind::GraphError, "graph has less than two nodes.");
                     case qvx::algo::PhasesFailure::Disconnected:
                       qvx::throw_error(ErrorKind::GraphError, "graph is not connected.");
                   }
                 }
                 return phases_to_py(g, *store, std::get<qvx::algo::StoerWagnerPhases>(r));
               })
        .release();
  });
}

// The signature in each docstring repeats the default that weight_arg supplies, so the two have to
// change together.
PyMethodDef kStoerWagnerFunctions[] = {
    {"stoer_wagner", py::as_cfunction(&stoer_wagner), METH_FASTCALL | METH_KEYWORDS,
     "stoer_wagner(g, weight='weight')\n--\n\nThe weight of a minimum cut of the graph taken as undirected, "
     "with its two sides: (cut_value, (side_a, side_b))."},
    {"stoer_wagner_phases", py::as_cfunction(&stoer_wagner_phases), METH_FASTCALL | METH_KEYWORDS,
     "stoer_wagner_phases(g, weight='weight')\n--\n\nThe phase record of the Stoer-Wagner method: "
     "(cut_value, contractions, best_phase, copy_nodes)."},
};

// Hands over the table when the static objects are initialised.
const FunctionTableRegistration kRegisterStoerWagner(kStoerWagnerFunctions);

}  // namespace

}  // namespace qvx::python
