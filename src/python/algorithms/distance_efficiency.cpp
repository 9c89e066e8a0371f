// efficiency(g, u, v), global_efficiency(g) and local_efficiency(g): hop-distance measures of an
// undirected graph (the last two on the undirected simple view of any graph). Attributes are never
// read; each kernel runs without the interpreter lock.

#include <Python.h>

#include <string>

#include "algorithms/distance/efficiency.hpp"
#include "algorithms/shortest_paths/pair_lengths.hpp"
#include "classes/graph_store.hpp"
#include "python/convert/node_keys.hpp"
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

// Computes inverse hop distances, for one pair of nodes or averaged over a graph. The pair entry
// checks both nodes, searches once and inverts the hop count itself. The two whole-graph entries
// pass a kernel to the shared `measure`, which returns the kernel's double unchanged. In both
// paths the argument work and the result conversion happen with the interpreter lock held, and
// only the search runs without it.
const py::Signature kEfficiencySig("efficiency", {{"g", true}, {"u", true}, {"v", true}});
const py::Signature kGlobalSig("global_efficiency", {{"g", true}});
const py::Signature kLocalSig("local_efficiency", {{"g", true}});

// Turns one breadth-first search into 1/d. The checks run in a fixed order: directed graph,
// missing u, missing v, then equal nodes.
PyObject* efficiency(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kEfficiencySig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
    // Both nodes become C++ strings here, so the search below touches no Python object while the
    // lock is released.
    const std::string u = node_key_to_string(a[1]);
    const std::string v = node_key_to_string(a[2]);
    require_node_in_graph_ref(g, u, a[1], "Node");
    require_node_in_graph_ref(g, v, a[2], "Node");
    // Two equal nodes are 0 hops apart and 1/0 has no value. As this follows the membership tests,
    // a missing node given twice is reported as missing and not as a division by zero.
    if (u == v) qvx::throw_error(ErrorKind::ZeroDivision, "division by zero");
    const qvx_classes::Graph& store = g.undirected();
    std::optional<std::uint64_t> hops;
    {
      py::ReleaseGil nogil;
      hops = algo::bfs_shortest_path_length(store, u, v).value;
    }
    // Three hops give 1/3 and one hop gives 1.0. An empty optional means v was not reached and
    // gives 0.0. The count is not zero here, since u and v differ.
    return py::checked(PyFloat_FromDouble(hops ? 1.0 / static_cast<double>(*hops) : 0.0)).release();
  });
}

// Shared body of the two whole-graph entries. It makes no directed test, so a directed graph is
// measured through its undirected view, where efficiency refuses it.
template <class Kernel>
PyObject* measure(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  Kernel&& kernel) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& store = g.undirected();
    double value = 0.0;
    {
      py::ReleaseGil nogil;
      // The kernel callable runs without the lock, so a new one passed in must not touch Python
      // objects.
      value = kernel(store).value;
    }
    return py::checked(PyFloat_FromDouble(value)).release();
  });
}

// The lambda only selects the kernel; binding, lock handling and conversion stay in measure.
PyObject* global_efficiency(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return measure(kGlobalSig, args, nargs, kwnames,
                 [](const qvx_classes::Graph& s) { return algo::global_efficiency_kernel(s); });
}

PyObject* local_efficiency(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return measure(kLocalSig, args, nargs, kwnames,
                 [](const qvx_classes::Graph& s) { return algo::local_efficiency_kernel(s); });
}

// The table order has no effect on lookup, but each name should agree with its signature object
// above, which holds the name given for argument binding.
PyMethodDef kEfficiencyFunctions[] = {
    {"efficiency", py::as_cfunction(&efficiency), METH_FASTCALL | METH_KEYWORDS,
     "efficiency(g, u, v)\n--\n\n1/d(u, v) by hop count, 0.0 when v is not reached."},
    {"global_efficiency", py::as_cfunction(&global_efficiency), METH_FASTCALL | METH_KEYWORDS,
     "global_efficiency(g)\n--\n\nThe mean of 1/d over ordered pairs of distinct nodes."},
    {"local_efficiency", py::as_cfunction(&local_efficiency), METH_FASTCALL | METH_KEYWORDS,
     "local_efficiency(g)\n--\n\nThe mean global efficiency of the nodes' neighbourhoods."},
};

// Hands the table over at load time; a row added above needs no further wiring in this file.
const FunctionTableRegistration kRegisterEfficiencyFunctions(kEfficiencyFunctions);

}  // namespace

}  // namespace qvx::python
