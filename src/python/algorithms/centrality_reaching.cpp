// local_reaching_centrality(g, v) and global_reaching_centrality(g): reachability shares by
// breadth-first search, without weights. A multigraph is read through its simple projection.

#include <Python.h>

#include <string>

#include "algorithms/centrality/local_measures.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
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

// Answers both reaching questions through one template, reaching, which picks the kernel by the
// graph's direction, runs it unlocked and wraps the double as a Python float. Each entry binds its
// arguments, makes a GraphRef and passes two lambdas, one per store type. The local form also
// turns v into a string key and has the node's presence checked before any kernel starts.
const py::Signature kLocalSig("local_reaching_centrality", {{"g", true}, {"v", true}});
const py::Signature kGlobalSig("global_reaching_centrality", {{"g", true}});

// run_u(const Graph&) or run_d(const DiGraph&) without the lock, on the store the graph's kind
// reads; the float back.
template <class RunUndirected, class RunDirected>
PyObject* reaching(GraphRef& g, RunUndirected&& run_u, RunDirected&& run_d) {
  // Declared outside the branches so that the result outlives the unlocked scopes in which it is
  // computed.
  double value = 0.0;
  if (g.is_directed()) {
    const qvx_classes::DiGraph* d = g.directed();
    // The direction was tested just above, so a null here is a broken internal rule and not a
    // mistake of the caller.
    if (d == nullptr) qvx::internal_failure("a directed graph has its directed projection");
    // The store is fetched before this line, with the lock still held. The guard ends with the
    // branch, so the lock is back before the Python float is made.
    py::ReleaseGil unlocked;
    value = run_d(*d);
  } else {
    const qvx_classes::Graph& u = g.undirected();
    py::ReleaseGil unlocked;
    value = run_u(u);
  }
  return py::checked(PyFloat_FromDouble(value)).release();
}

PyObject* local_reaching_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kLocalSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const std::string key = node_key_to_string(a[1]);
    // Stands before reaching so that the error is raised while the lock is held and the kernel
    // gets a key that the graph has.
    require_node_in_graph_ref(g, key, a[1], "Node");
    // The lambdas hold key by reference; that works because reaching returns only after the kernel
    // has finished.
    return reaching(
        g, [&](const qvx_classes::Graph& s) { return algo::local_reaching_centrality_bfs_undirected(s, key); },
        [&](const qvx_classes::DiGraph& s) { return algo::local_reaching_centrality_bfs(s, key); });
  });
}

PyObject* global_reaching_centrality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kGlobalSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // There is no node to pass along, so these lambdas capture nothing.
    return reaching(
        g, [](const qvx_classes::Graph& s) { return algo::global_reaching_centrality_kernel(s); },
        [](const qvx_classes::DiGraph& s) { return algo::global_reaching_centrality_kernel_directed(s); });
  });
}

PyMethodDef kCentralityReachingFunctions[] = {
    {"local_reaching_centrality", py::as_cfunction(&local_reaching_centrality), METH_FASTCALL | METH_KEYWORDS,
     "local_reaching_centrality(g, v)\n--\n\nThe share of the other nodes that v reaches."},
    {"global_reaching_centrality", py::as_cfunction(&global_reaching_centrality), METH_FASTCALL | METH_KEYWORDS,
     "global_reaching_centrality(g)\n--\n\nThe mean shortfall of the local reaching centralities from the largest."},
};

// Registers both entries by being constructed at static initialisation; the table has to be
// defined above it.
const FunctionTableRegistration kRegisterCentralityReachingFunctions(kCentralityReachingFunctions);

}  // namespace

}  // namespace qvx::python
