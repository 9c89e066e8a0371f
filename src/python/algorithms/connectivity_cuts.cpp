// Minimum node cuts of the module: the s-t form and the whole-graph form, for Graph and DiGraph.

#include <Python.h>

#include <cstdint>
#include <string>

#include "algorithms/connectivity/connectivity.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/component_prechecks.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// flow_func is accepted by name only so that passing one can be refused with its own message.
const py::Signature kMinimumNodeCutSig("minimum_node_cut", {{"g", true}, {"s"}, {"t"}, {"flow_func"}});

constexpr const char* kBothOrNeither = "Both s and t must be specified, or neither.";

PyObject* cut_to_list(const GraphRef& g, const algo::NodeCut& cut) {
  py::GcPause pause;
  // The list starts with null slots, and PyList_SET_ITEM takes over the reference it is given,
  // hence the release. If an exception leaves the loop, the list's own Ref frees the part filled
  // so far. The order of the cut is kept.
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(cut.size())));
  for (std::size_t i = 0; i < cut.size(); ++i) {
    py::Ref shown = g.node_display(cut[i]);
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), shown.release());
  }
  return out.release();
}

// The graph must be connected before the cut is searched for, weakly connected if directed. The
// check comes before the lock is released, so the error is thrown with the lock held.
algo::NodeCut whole_graph_cut(GraphRef& g) {
  if (g.is_directed()) {
    const qvx_classes::DiGraph& store = *g.directed();
    if (!is_weakly_connected_nogil(store)) qvx::throw_error(ErrorKind::GraphError, "Input graph is not connected");
    // The store reference is obtained first and the lock dropped only for the search; it is held
    // again once the function has returned.
    py::ReleaseGil nogil;
    return algo::global_minimum_node_cut_directed(store).value;
  }
  const qvx_classes::Graph& store = g.undirected();
  if (!bfs_is_connected_nogil(store)) qvx::throw_error(ErrorKind::GraphError, "Input graph is not connected");
  py::ReleaseGil nogil;
  return algo::global_minimum_node_cut(store).value;
}

PyObject* minimum_node_cut(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kMinimumNodeCutSig, args, nargs, kwnames, a);
    // The argument rules come before the graph is looked at, so they hold whatever g is.
    const bool one_terminal = a.has(1) != a.has(2);
    if (one_terminal) qvx::throw_error(ErrorKind::GraphError, kBothOrNeither);
    if (a.has(3))
      qvx::throw_error(ErrorKind::GraphNotImplemented,
                       "quorvex currently only supports the default flow_func for minimum_node_cut");
    GraphRef g = extract_graph_ref(a[0]);
    if (g.is_multigraph()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
    // The both-or-neither rule has been checked, so the presence of s alone decides between the
    // two forms.
    if (!a.has(1)) {
      const algo::NodeCut cut = whole_graph_cut(g);
      return cut_to_list(g, cut);
    }
    const auto [s, t] = check_flow_terminals(g, a[1], a[2]);
    // Declared outside the branches so that each ReleaseGil ends with its branch. cut_to_list
    // creates Python objects and needs the lock back.
    algo::NodeCut cut;
    if (g.is_directed()) {
      const qvx_classes::DiGraph& store = *g.directed();
      py::ReleaseGil nogil;
      cut = algo::minimum_node_cut_directed(store, s, t).value;
    } else {
      const qvx_classes::Graph& store = g.undirected();
      py::ReleaseGil nogil;
      cut = algo::minimum_node_cut_kernel(store, s, t).value;
    }
    return cut_to_list(g, cut);
  });
}

PyMethodDef kNodeCutFunctions[] = {
    {"minimum_node_cut", py::as_cfunction(&minimum_node_cut), METH_FASTCALL | METH_KEYWORDS,
     "minimum_node_cut(g, s=None, t=None, flow_func=None)\n--\n\nA smallest set of nodes whose removal separates s "
     "from t, or disconnects the graph when neither is given; sorted by node key."},
};

// Registers the table while static objects are initialised; it must follow the table's definition.
const FunctionTableRegistration kRegisterNodeCuts(kNodeCutFunctions);

}  // namespace

}  // namespace qvx::python
