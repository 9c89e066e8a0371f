// max_weight_matching, min_weight_matching and min_edge_cover: the undirected projection of any
// class, the graph's attribute edits synced first, a weight that is not a finite number refused
// naming its edge, and the pairs as a set of (low, high) tuples of the graph's node objects.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "algorithms/matching/matching.hpp"
#include "classes/graph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/algorithms/matching_entry.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// Translates the fault's two positions into node names, adds the stored value if there is one, and
// hands both to raise_unusable_weight. The positions belong to the store the kernel searched, so
// callers must pass that same store; another one could map them to different nodes.
[[noreturn]] void raise_matching_weight_fault(const GraphRef& g, const qvx_classes::Graph& store,
                                              const qvx::algo::MatchingWeightFault& fault, std::string_view weight) {
  const auto& nodes = store.node_table();
  UnusableWeightReport report{std::string(*nodes.name_at(fault.u)), std::string(*nodes.name_at(fault.v)),
                              std::nullopt};
  // report.stored stays nullopt when the pair has no attribute map or the map has no entry under
  // the weight key, so both lookups are tested before they are dereferenced.
  if (const auto* attrs = store.edge_attrs_at_positions(fault.u, fault.v))
    if (const auto* value = attrs->get(weight)) report.stored = *value;
  raise_unusable_weight(g, report, weight);
}

// Builds one two-element tuple per pair, keeping the order of its ends, and collects the tuples in
// a Python set. The order of the pairs themselves is lost, and an empty input gives an empty set.
py::Ref key_pairs_to_py_set(const GraphRef& g, const std::vector<qvx::algo::KeyPair>& pairs) {
  py::Ref set = py::checked(PySet_New(nullptr));
  for (const auto& [u, v] : pairs) {
    py::Ref a = g.node_display(u);
    py::Ref b = g.node_display(v);
    // PyTuple_Pack takes its own references to both ends, and PySet_Add does the same for the
    // tuple, so the local Refs can drop theirs at the end of each round.
    py::Ref t = py::checked(PyTuple_Pack(2, a.get(), b.get()));
    // Adding hashes the tuple and with it both node objects, which may run Python code and fail. A
    // negative result means the Python error is already set, so it is only passed on.
    if (PySet_Add(set.get(), t.get()) < 0) py::throw_already_set();
  }
  return set;
}

namespace {

// The order of the names fixes the slots the entry reads: a[0] is g, a[1] is maxcardinality and
// a[2] is weight. Reordering them means changing those indices too.
const py::Signature kMaxSig("max_weight_matching", {{"g", true}, {"maxcardinality"}, {"weight"}});
const py::Signature kMinSig("min_weight_matching", {{"g", true}, {"weight"}});
const py::Signature kCoverSig("min_edge_cover", {{"g", true}});

// The heaviest (or lightest) parallel edge of each pair, under the matchings' weight reading.
qvx_classes::ParallelFoldSpec matching_fold(qvx_classes::ParallelFold fold, std::string_view weight) {
  qvx_classes::ParallelFoldSpec spec;
  spec.fold = fold;
  spec.weight = weight;
  // The reader captures the view, not the characters, so the string behind weight must outlive the
  // spec and whatever still calls its reader.
  spec.read = [weight](const qvx::runtime::AttrMap* attrs) -> std::optional<double> {
    const qvx::runtime::WeightReading r = qvx::runtime::read_weight(attrs, weight);
    // An unusable weight becomes nullopt and raises nothing here. The Python error comes later,
    // when the kernel's result carries a fault and the finishing step names the edge.
    if (r.status == qvx::runtime::WeightStatus::Unusable) return std::nullopt;
    return r.value;
  };
  return spec;
}

template <class Kernel>
PyObject* weighted_matching_call(PyObject* graph, const std::string& weight, qvx_classes::ParallelFold fold,
                                 Kernel&& kernel) {
  // Shared road of the max and min entries: the first lambda fetches the folded store and returns
  // the search as a callable without arguments, the second turns the search's result into the
  // Python set.
  WeightedCall call;
  call.weight = weight;
  // Written by the first lambda and read by the second, because a fault can be named only through
  // the store that was searched. This relies on the first lambda having run before the second.
  const qvx_classes::Graph* store = nullptr;
  return run_weighted_entry(
             graph, call,
             [&](GraphRef& g) {
               // The fold settles which parallel edge speaks for a pair. With weights 2 and 5
               // between the same two nodes, Max leaves 5 and Min leaves 2.
               store = &g.undirected_folded(matching_fold(fold, weight));
               // The store pointer is copied because this lambda ends before the search runs. The
               // kernel can be held by reference, as it belongs to the caller of the enclosing
               // function.
               return [s = store, &kernel]() { return kernel(*s); };
             },
             [&](GraphRef& g, qvx::algo::WeightedMatchingResult&& r) {
               // The fault must be ruled out first: std::get on the other alternative of the
               // variant would throw std::bad_variant_access in place of the error naming the
               // edge.
               if (const auto* fault = std::get_if<qvx::algo::MatchingWeightFault>(&r))
                 raise_matching_weight_fault(g, *store, *fault, weight);
               return key_pairs_to_py_set(g, std::get<qvx::algo::WeightedMatching>(r).out.value);
             })
      .release();
}

PyObject* max_weight_matching(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kMaxSig, args, nargs, kwnames, a);
    const bool maxcardinality = a[1] ? py::arg_bool(a[1], "maxcardinality") : false;
    // The key is copied into a string of this call, since the call record, the fold and its reader
    // hold it by view or reference.
    const std::string weight(a[2] ? py::arg_str(a[2], "weight") : "weight");
    return weighted_matching_call(a[0], weight, qvx_classes::ParallelFold::Max, [&](const qvx_classes::Graph& s) {
      return qvx::algo::blossom_max_weight_matching(s, maxcardinality, weight);
    });
  });
}

PyObject* min_weight_matching(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kMinSig, args, nargs, kwnames, a);
    const std::string weight(a[1] ? py::arg_str(a[1], "weight") : "weight");
    return weighted_matching_call(
        a[0], weight, qvx_classes::ParallelFold::Min, [&](const qvx_classes::Graph& s) { return qvx::algo::blossom_min_weight_matching(s, weight); });
  });
}

PyObject* min_edge_cover(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kCoverSig, args, nargs, kwnames, a);
    WeightedCall call;
    // The signature takes only g, so the key is fixed. The same literal appears in the fold and in
    // the fault report, and the three must agree.
    call.weight = "weight";
    const qvx_classes::Graph* store = nullptr;
    return run_weighted_entry(
               a[0], call,
               [&](GraphRef& g) {
                 // The cover's matching is a heaviest one among the largest, so a pair weighs its
                 // heaviest parallel edge.
                 store = &g.undirected_folded(matching_fold(qvx_classes::ParallelFold::Max, "weight"));
                 return [s = store]() { return qvx::algo::min_edge_cover_kernel(*s); };
               },
               [&](GraphRef& g, qvx::algo::EdgeCoverResult&& r) {
                 // A missing cover is tested before a faulty weight, so a graph that reports both
                 // raises the GraphError about the uncovered node.
                 if (r.no_cover)
                   qvx::throw_error(ErrorKind::GraphError,
                                    "Graph has a node with no edge incident on it, so no edge cover exists.");
                 if (r.fault) raise_matching_weight_fault(g, *store, *r.fault, "weight");
                 return key_pairs_to_py_set(g, r.out.value);
               })
        .release();
  });
}

PyMethodDef g_max{"max_weight_matching", py::as_cfunction(&max_weight_matching), METH_FASTCALL | METH_KEYWORDS,
                  "max_weight_matching(g, maxcardinality=False, weight='weight')\n--\n\n"
                  "A maximum-weight matching as a set of node pairs."};
PyMethodDef g_min{"min_weight_matching", py::as_cfunction(&min_weight_matching), METH_FASTCALL | METH_KEYWORDS,
                  "min_weight_matching(g, weight='weight')\n--\n\n"
                  "A maximum-cardinality matching of least total weight as a set of node pairs."};
PyMethodDef g_cover{"min_edge_cover", py::as_cfunction(&min_edge_cover), METH_FASTCALL | METH_KEYWORDS,
                    "min_edge_cover(g)\n--\n\n"
                    "A smallest set of edges touching every node."};
QVX_REGISTER_FUNCTION(g_max);
QVX_REGISTER_FUNCTION(g_min);
QVX_REGISTER_FUNCTION(g_cover);

}  // namespace

}  // namespace qvx::python
