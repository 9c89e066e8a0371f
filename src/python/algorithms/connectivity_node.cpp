// Node connectivity of the module: one pair of nodes or the whole graph, for the four classes (the
// multigraphs answer as their collapsed simple projections).

#include <Python.h>

#include <cstdint>
#include <string>

#include "algorithms/connectivity/connectivity.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

const py::Signature kNodeConnectivitySig("node_connectivity", {{"g", true}, {"s"}, {"t"}});
const py::Signature kGlobalNodeConnectivitySig("global_node_connectivity", {{"g", true}});

// Returns a new reference that the caller passes on to Python. An unsigned long long has at least
// 64 bits, so no count is cut short.
PyObject* count_to_py(std::uint64_t v) { return py::checked(PyLong_FromUnsignedLongLong(v)).release(); }

// The whole-graph value `node_connectivity` without terminals gives (`global_form` false) or the one
// `global_node_connectivity` gives; the two differ only on directed graphs.
std::uint64_t whole_graph(GraphRef& g, bool global_form) {
  // global_form matters in this branch alone; undirected graphs use one kernel for both entry
  // points.
  if (g.is_directed()) {
    const qvx_classes::DiGraph& store = *g.directed();
    // The store is resolved before the lock is dropped, and the kernel gets only that store. The
    // lock returns as this scope ends, so callers can build the Python int straight away.
    py::ReleaseGil nogil;
    return global_form ? algo::global_node_connectivity_directed(store).value
                       : algo::node_connectivity_directed_global(store).value;
  }
  const qvx_classes::Graph& store = g.undirected();
  py::ReleaseGil nogil;
  return algo::global_node_connectivity_kernel(store).value;
}

PyObject* node_connectivity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kNodeConnectivitySig, args, nargs, kwnames, a);
    // The graph is taken before the terminals are checked, so an object that is not a graph is
    // reported ahead of a lone s or t. minimum_node_cut does it the other way round.
    GraphRef g = extract_graph_ref(a[0]);
    if (a.has(1) != a.has(2)) qvx::throw_error(ErrorKind::GraphError, "Both s and t must be specified, or neither.");
    // Only s needs testing: the line above has made sure that s and t are both given or both
    // absent.
    if (!a.has(1)) return count_to_py(whole_graph(g, false));
    // Both terminals are checked and turned into C++ values while the lock is held, because the
    // kernels below run without it.
    const auto [s, t] = check_flow_terminals(g, a[1], a[2]);
    // Lives outside the branches so that the count survives the ReleaseGil scopes and is converted
    // only after the lock is back.
    std::uint64_t value = 0;
    if (g.is_directed()) {
      const qvx_classes::DiGraph& store = *g.directed();
      py::ReleaseGil nogil;
      value = algo::node_connectivity_directed(store, s, t).value;
    } else {
      const qvx_classes::Graph& store = g.undirected();
      py::ReleaseGil nogil;
      value = algo::node_connectivity_kernel(store, s, t).value;
    }
    return count_to_py(value);
  });
}

PyObject* global_node_connectivity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kGlobalNodeConnectivitySig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Takes the global form, which on a directed graph uses a different kernel from
    // node_connectivity called without terminals.
    return count_to_py(whole_graph(g, true));
  });
}

// The signature line in each docstring is read by CPython for introspection and has to match the
// py::Signature of the same function.
PyMethodDef kNodeConnectivityFunctions[] = {
    {"node_connectivity", py::as_cfunction(&node_connectivity), METH_FASTCALL | METH_KEYWORDS,
     "node_connectivity(g, s=None, t=None)\n--\n\nThe number of paths between s and t that share no node but their "
     "ends, or the node connectivity of the whole graph when neither is given."},
    {"global_node_connectivity", py::as_cfunction(&global_node_connectivity), METH_FASTCALL | METH_KEYWORDS,
     "global_node_connectivity(g)\n--\n\nThe node connectivity of the whole graph (for a directed graph the least "
     "value over all ordered pairs)."},
};

// Registration happens in this object's constructor at static initialisation, so the table has to
// be defined first.
const FunctionTableRegistration kRegisterNodeConnectivity(kNodeConnectivityFunctions);

}  // namespace

}  // namespace qvx::python
