// The order functions of the module: the acyclicity test, the lexicographic topological sort and
// every topological order. A MultiDiGraph is tested on its compressed snapshot and sorted on its
// directed projection; the orders show the graph's own node objects.

#include <Python.h>

#include <optional>
#include <vector>

#include "algorithms/dag/dag.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "python/algorithms/dag_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

const py::Signature kIsDagSig("is_directed_acyclic_graph", {{"g", true}});
const py::Signature kLexSig("lexicographic_topological_sort", {{"g", true}});
const py::Signature kAllSig("all_topological_sorts_rust", {{"g", true}});

// An undirected graph is answered False before a store is looked at. A DiGraph is tested on its
// own store and a MultiDiGraph on its snapshot, and both roads leave only a bool behind, so the
// Python result is made once the GIL is held again.
PyObject* is_directed_acyclic_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = dag::graph_of(kIsDagSig, args, nargs, kwnames);
    if (!g.is_directed()) Py_RETURN_FALSE;
    bool acyclic = true;
    if (const auto* s = g.digraph_store()) {
      py::ReleaseGil nogil;
      acyclic = algo::is_directed_acyclic_graph_kernel(*s);
    } else {
      const auto& m = *g.multidigraph_store();
      py::ReleaseGil nogil;
      const std::uint64_t n = m.node_count();
      // An empty graph skips the snapshot and keeps the initial true, so a MultiDiGraph with no
      // nodes is reported acyclic.
      if (n != 0) acyclic = algo::is_directed_acyclic_graph_kernel(*m.csr_snapshot(), n);
    }
    return Py_NewRef(acyclic ? Py_True : Py_False);
  });
}

PyObject* lexicographic_topological_sort(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = dag::graph_of(kLexSig, args, nargs, kwnames);
    dag::require_directed(g, ErrorKind::GraphError, "Lexicographic topological sort not defined on undirected graphs.");
    const qvx_classes::DiGraph& s = dag::simple_store(g);
    // An empty optional means the sort met a cycle, which keeps it apart from the empty order of a
    // graph without nodes.
    std::optional<algo::Positions> order;
    {
      // The scope ends the GIL release before the error or the list is made, since building Python
      // objects needs the GIL.
      py::ReleaseGil nogil;
      order = algo::lexicographic_topological_sort_kernel(s);
    }
    if (!order) qvx::throw_error(ErrorKind::HasACycle, "Graph contains a cycle, topological sort is not possible.");
    return dag::shown_list(dag::Shown(g), *order).release();
  });
}

// A cycle is no error here, unlike in lexicographic_topological_sort: the kernel gives no orders
// and the caller gets an empty list. With edges 0->1 and 0->2 there are two orders, [0, 1, 2] and
// [0, 2, 1], so the outer list has two items.
PyObject* all_topological_sorts_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = dag::graph_of(kAllSig, args, nargs, kwnames);
    dag::require_directed(g, ErrorKind::GraphError, "all_topological_sorts requires a DiGraph");
    const qvx_classes::DiGraph& s = dag::simple_store(g);
    std::vector<algo::Positions> orders;
    {
      py::ReleaseGil nogil;
      orders = algo::all_topological_sorts_kernel(s);
    }
    // One Shown serves every order, so it is set up once and not again for each list.
    const dag::Shown shown(g);
    py::GcPause pause;  // one list per order, none of them garbage
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(orders.size())));
    // PyList_SET_ITEM takes over the reference that release() gives up, so each inner list ends up
    // owned by the outer one alone. If building one throws, `out` frees the partly filled list,
    // whose remaining slots are still null.
    for (std::size_t k = 0; k < orders.size(); ++k)
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), dag::shown_list(shown, orders[k]).release());
    return out.release();
  });
}

PyMethodDef kDagOrderFunctions[] = {
    {"is_directed_acyclic_graph", py::as_cfunction(&is_directed_acyclic_graph), METH_FASTCALL | METH_KEYWORDS,
     "is_directed_acyclic_graph(g)\n--\n\nWhether a directed graph has no cycle; False for undirected graphs."},
    {"lexicographic_topological_sort", py::as_cfunction(&lexicographic_topological_sort),
     METH_FASTCALL | METH_KEYWORDS,
     "lexicographic_topological_sort(g)\n--\n\nA topological order that takes, among the free nodes, the one "
     "with the smallest node key first."},
    {"all_topological_sorts_rust", py::as_cfunction(&all_topological_sorts_rust), METH_FASTCALL | METH_KEYWORDS,
     "all_topological_sorts_rust(g)\n--\n\nEvery topological order, in lexicographic order of node positions; "
     "[] for a graph with a cycle."},
};

// Objects at namespace scope are initialised in the order they are defined, so the table has to
// stay above the registration that receives it.
const FunctionTableRegistration kRegisterDagOrders(kDagOrderFunctions);

}  // namespace

}  // namespace qvx::python
