// Cycle enumeration and measures of the module: simple_cycles (directed circuits), girth and
// cycle_basis (undirected). Kernels run without the interpreter lock; cycles come back as lists of
// the graph's own node objects.

#include <Python.h>

#include "algorithms/cycles/cycles.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/algorithms/cycles_entry.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using clustering::Shown;

const py::Signature kSimpleCyclesSig("simple_cycles", {{"g", true}});
const py::Signature kGirthSig("girth", {{"g", true}});
const py::Signature kCycleBasisSig("cycle_basis", {{"g", true}, {"root"}});

PyObject* simple_cycles(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = clustering::graph_of(kSimpleCyclesSig, args, nargs, kwnames);
    if (!g.is_directed())
      qvx::throw_error(ErrorKind::GraphError,
                       "simple_cycles is not defined for undirected graphs. Use cycle_basis instead.");
    const qvx_classes::DiGraph& d = *g.directed();
    algo::CycleList cycles;
    {
      py::ReleaseGil nogil;
      cycles = algo::simple_cycles_kernel(d);
    }
    return shown_cycles(g, cycles).release();
  });
}

PyObject* girth(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = clustering::graph_of(kGirthSig, args, nargs, kwnames);
    clustering::refuse_directed(g);
    clustering::refuse_multigraph(g);
    const qvx_classes::Graph& s = *g.graph_store();
    std::optional<std::uint64_t> found;
    {
      py::ReleaseGil nogil;
      found = algo::girth_kernel(s);
    }
    if (!found) Py_RETURN_NONE;
    return clustering::py_u64(*found).release();
  });
}

PyObject* cycle_basis(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kCycleBasisSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    clustering::refuse_directed(g);
    // Parallel edges are cycles, but a cycle given as a node list cannot say which parallel edges it
    // takes: the two independent cycles of a pair joined three times would be one list twice.
    clustering::refuse_multigraph(g);
    std::optional<std::string> root;
    if (a[1] != nullptr && a[1] != Py_None) {
      // An unhashable root can name no node: refuse it as a dict lookup would.
      if (PyObject_Hash(a[1]) == -1) py::throw_already_set();
      root = node_key_to_string(a[1]);
    }
    const qvx_classes::Graph& s = *g.graph_store();
    algo::CycleList cycles;
    {
      py::ReleaseGil nogil;
      cycles = algo::cycle_basis_kernel(s, root ? std::optional<std::string_view>(*root) : std::nullopt);
    }
    return shown_cycles(g, cycles).release();
  });
}

PyMethodDef kCycleEnumerateFunctions[] = {
    {"simple_cycles", py::as_cfunction(&simple_cycles), METH_FASTCALL | METH_KEYWORDS,
     "simple_cycles(g)\n--\n\nEvery elementary circuit of a directed graph, each from its earliest node, sorted by "
     "node keys."},
    {"girth", py::as_cfunction(&girth), METH_FASTCALL | METH_KEYWORDS,
     "girth(g)\n--\n\nThe length of a shortest cycle of a Graph, or None."},
    {"cycle_basis", py::as_cfunction(&cycle_basis), METH_FASTCALL | METH_KEYWORDS,
     "cycle_basis(g, root=None)\n--\n\nA basis of the cycle space of an undirected graph by depth-first spanning "
     "trees."},
};

const FunctionTableRegistration kRegisterCycleEnumerate(kCycleEnumerateFunctions);

}  // namespace

}  // namespace qvx::python
