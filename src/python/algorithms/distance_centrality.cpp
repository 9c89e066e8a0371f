// closeness_centrality(g, wf_improved=True), harmonic_centrality(g) and their measuring entries
// _closeness_centrality_arm(g, arm) and _harmonic_centrality_arm(g, arm), which pin the route and
// return the number of scores instead of a dict. Hop distances; attributes are never read. A
// multigraph is read through its simple projection.

#include <Python.h>

#include <string_view>
#include <unordered_map>
#include <vector>

#include "algorithms/centrality/closeness.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/centrality_betweenness.hpp"
#include "python/convert/result_values.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Binds Python calls to the closeness and harmonic kernels and turns their scores into Python
// values. Each entry runs inside py::guarded_object: it binds the arguments to a signature,
// extracts a GraphRef, picks the directed or undirected store, runs the kernel with the
// interpreter lock released, and builds the result after the lock is back. The two public entries
// return a dict through betweenness_scores_dict. The two arm entries share score_count, accept
// undirected graphs only and return a plain count. The method table and its registration object at
// the end make the four functions known to the module.
const py::Signature kClosenessSig("closeness_centrality", {{"g", true}, {"wf_improved"}});
const py::Signature kHarmonicSig("harmonic_centrality", {{"g", true}});
const py::Signature kClosenessArmSig("_closeness_centrality_arm", {{"g", true}, {"arm", true}});
const py::Signature kHarmonicArmSig("_harmonic_centrality_arm", {{"g", true}, {"arm", true}});

PyObject* closeness_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kClosenessSig, args, nargs, kwnames, a);
    // A null slot means the caller left the argument out, so the default of true is applied here
    // and not by the signature.
    const bool wf_improved = a[1] != nullptr ? py::arg_bool(a[1], "wf_improved") : true;
    GraphRef g = extract_graph_ref(a[0]);
    algo::CentralityOutput out;
    if (g.is_directed()) {
      const qvx_classes::DiGraph* d = g.directed();
      // The pointer is dereferenced from here on, so a null one stops as an internal failure.
      if (d == nullptr) qvx::internal_failure("a directed graph has its directed projection");
      // With no edges the kernel is skipped and each live node scores 0.0: three isolated nodes
      // get a vector of three zeros, and an empty graph gets an empty vector.
      if (d->edge_count() == 0)
        return betweenness_scores_dict(g, *d, std::vector<double>(d->node_table().live_count(), 0.0)).release();
      {
        // The inner scope ends before the dict is built, because creating Python objects needs the
        // lock that this guard gives up.
        py::ReleaseGil nogil;
        out = algo::closeness_centrality_kernel(*d, wf_improved);
      }
      return betweenness_scores_dict(g, *d, out.value).release();
    }
    const qvx_classes::Graph& u = g.undirected();
    // The same edgeless shortcut as in the directed branch, here on the undirected store.
    if (u.edge_count() == 0)
      return betweenness_scores_dict(g, u, std::vector<double>(u.node_table().live_count(), 0.0)).release();
    {
      py::ReleaseGil nogil;
      // Auto leaves the route unpinned; closeness_centrality_arm passes the arm its caller named
      // instead.
      out = algo::closeness_centrality_kernel(u, algo::ParallelArm::Auto, wf_improved);
    }
    return betweenness_scores_dict(g, u, out.value).release();
  });
}

// The dense indices of the nodes in the iteration order of a set built, one by one, of their
// display objects: the order in which every harmonic score adds its terms. The set holds the
// objects themselves, so each member maps back to its node by identity.
template <class Store>
std::vector<std::uint64_t> set_ordered_sources(const GraphRef& g, const Store& store) {
  // The position of a name in this vector is the dense index that the returned order refers to.
  const std::vector<std::string_view> names = store.node_table().live_names();
  // Owns a reference to each display object for the whole function, so the raw pointers used as
  // keys in the index stay valid and no address is reused.
  std::vector<py::Ref> shown;
  shown.reserve(names.size());
  std::unordered_map<PyObject*, std::uint64_t> index;
  index.reserve(names.size());
  py::Ref set = py::checked(PySet_New(nullptr));
  for (std::size_t i = 0; i < names.size(); ++i) {
    shown.push_back(g.node_display(names[i]));
    index.emplace(shown.back().get(), i);
    // Adding hashes the object, which can run Python code and fail; the pending Python error is
    // then passed on.
    if (PySet_Add(set.get(), shown.back().get()) < 0) py::throw_already_set();
  }
  std::vector<std::uint64_t> order;
  order.reserve(names.size());
  // For names a, b, c whose set iterates as c, a, b, the loop yields the order 2, 0, 1.
  py::Ref it = py::checked(PyObject_GetIter(set.get()));
  while (PyObject* item = PyIter_Next(it.get())) {
    // PyIter_Next hands over a new reference, so it is taken into a Ref that drops it at the end
    // of each pass, even when the lookup fails.
    py::Ref held = py::Ref::steal(item);
    const auto found = index.find(item);
    if (found == index.end()) qvx::internal_failure("a set member is one of the node objects");
    order.push_back(found->second);
  }
  // PyIter_Next returns null both at the end and on an error, so only this test tells a finished
  // walk from a broken one.
  if (PyErr_Occurred()) py::throw_already_set();
  return order;
}

// Works like closeness_centrality but has no shortcut for edgeless graphs, and it gives the kernel
// an explicit source order. Floating-point addition is not associative, so another order of the
// terms can change the last bits of a score.
PyObject* harmonic_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kHarmonicSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    algo::CentralityOutput out;
    if (g.is_directed()) {
      const qvx_classes::DiGraph* d = g.directed();
      if (d == nullptr) qvx::internal_failure("a directed graph has its directed projection");
      // Computed before the lock is released, since it creates and walks a Python set.
      const std::vector<std::uint64_t> sources = set_ordered_sources(g, *d);
      {
        py::ReleaseGil nogil;
        out = algo::harmonic_centrality_kernel(*d, sources);
      }
      return betweenness_scores_dict(g, *d, out.value).release();
    }
    const qvx_classes::Graph& u = g.undirected();
    const std::vector<std::uint64_t> sources = set_ordered_sources(g, u);
    {
      py::ReleaseGil nogil;
      out = algo::harmonic_centrality_kernel(u, sources);
    }
    return betweenness_scores_dict(g, u, out.value).release();
  });
}

// Common body of the two arm entries. The caller supplies `run`, which takes the undirected store
// and the parsed arm and returns an output with a `value` vector. Only the length of that vector
// goes back to Python, so no score dict is built.
template <class Run>
PyObject* score_count(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      Run&& run) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view arm_text = py::arg_str(a[1], "arm");
    GraphRef g = extract_graph_ref(a[0]);
    // Tested before the arm text is parsed, so a directed graph with an unknown arm reports the
    // directed error.
    if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
    const qvx_classes::Graph& u = g.undirected();
    const algo::ParallelArm arm = parse_parallel_mode(arm_text);
    std::size_t count = 0;
    {
      py::ReleaseGil nogil;
      // The output is a temporary that is destroyed here, still without the lock; just its size is
      // kept.
      count = run(u, arm).value.size();
    }
    return py::checked(PyLong_FromSize_t(count)).release();
  });
}

// The Wasserman-Faust flag is fixed to true, the same as the public default, so only the route
// varies between calls.
PyObject* closeness_centrality_arm(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return score_count(kClosenessArmSig, args, nargs, kwnames, [](const qvx_classes::Graph& u, algo::ParallelArm arm) {
    return algo::closeness_centrality_kernel(u, arm, true);
  });
}

// Calls a separate kernel that takes an arm but no source order, so set_ordered_sources plays no
// part here.
PyObject* harmonic_centrality_arm(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return score_count(kHarmonicArmSig, args, nargs, kwnames, [](const qvx_classes::Graph& u, algo::ParallelArm arm) {
    return algo::harmonic_centrality_arm_kernel(u, arm);
  });
}

// METH_FASTCALL with METH_KEYWORDS selects the calling form with an argument array, a count and a
// tuple of keyword names, which the functions above must match. CPython splits each doc string at
// the "--" line and offers the first part as the text signature.
PyMethodDef kDistanceCentralityFunctions[] = {
    {"closeness_centrality", py::as_cfunction(&closeness_centrality), METH_FASTCALL | METH_KEYWORDS,
     "closeness_centrality(g, wf_improved=True)\n--\n\nCloseness of every node by hop distances, {node: float}."},
    {"harmonic_centrality", py::as_cfunction(&harmonic_centrality), METH_FASTCALL | METH_KEYWORDS,
     "harmonic_centrality(g)\n--\n\nThe sum of 1/d over the nodes reaching each node, {node: float}."},
    {"_closeness_centrality_arm", py::as_cfunction(&closeness_centrality_arm), METH_FASTCALL | METH_KEYWORDS,
     "_closeness_centrality_arm(g, arm)\n--\n\nCloseness by a pinned route; the number of scores."},
    {"_harmonic_centrality_arm", py::as_cfunction(&harmonic_centrality_arm), METH_FASTCALL | METH_KEYWORDS,
     "_harmonic_centrality_arm(g, arm)\n--\n\nHarmonic centrality by a pinned route; the number of scores."},
};

// Constructed during static initialization, so the table is handed over before any call can reach
// these functions.
const FunctionTableRegistration kRegisterDistanceCentralityFunctions(kDistanceCentralityFunctions);

}  // namespace

}  // namespace qvx::python
