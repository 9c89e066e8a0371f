// Greedy colouring functions of the module: {node: colour} in colouring order.

#include <Python.h>

#include <string>

#include "algorithms/covering/covering.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/covering_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace clustering;

// strategy lacks the `true`, so it may be left out; its slot is then null and greedy_color fills
// in the default.
const py::Signature kGreedyColorSig("greedy_color", {{"g", true}, {"strategy"}});
const py::Signature kDirectedSig("greedy_color_directed_rust", {{"g", true}});

// Used by both entry points. c.order lists (dense index, colour) pairs as they were coloured, and
// inserting in that order makes the dict iterate the same way: {(2, 0), (0, 1)} gives node 2 first
// with colour 0, then node 0 with colour 1.
py::Ref coloring_dict(const GraphRef& g, const algo::Coloring& c) {
  const Shown shown(g);
  py::GcPause pause;
  py::Ref out = py::checked(PyDict_New());
  // The temporary int lives until the end of the full expression, and the dict takes its own
  // reference.
  for (const auto& [node, color] : c.order)
    if (PyDict_SetItem(out.get(), shown.at(node), py_u64(color).get()) < 0) py::throw_already_set();
  return out;
}

PyObject* greedy_color(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kGreedyColorSig, args, nargs, kwnames, a);
    // Copied into a std::string, so the kernel reads its own text while the lock is released. The
    // name is not checked here.
    const std::string strategy(a[1] == nullptr ? "largest_first" : py::arg_str(a[1], "strategy"));
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& store = g.undirected();
    algo::Coloring c;
    {
      py::ReleaseGil nogil;
      c = algo::greedy_color_kernel(store, strategy).value;
    }
    return coloring_dict(g, c).release();
  });
}

PyObject* greedy_color_directed_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kDirectedSig, args, nargs, kwnames);
    const qvx_classes::DiGraph* store = g.directed();
    // Unlike the entry points that answer None for a class they do not handle, this one raises.
    if (store == nullptr) qvx::throw_error(ErrorKind::GraphNotImplemented, "directed graph expected");
    algo::Coloring c;
    {
      py::ReleaseGil nogil;
      c = algo::greedy_color_directed_kernel(*store).value;
    }
    return coloring_dict(g, c).release();
  });
}

PyMethodDef kColoringFunctions[] = {
    {"greedy_color", py::as_cfunction(&greedy_color), METH_FASTCALL | METH_KEYWORDS,
     "greedy_color(g, strategy='largest_first')\n--\n\n{node: colour} of a greedy colouring, in colouring order."},
    {"greedy_color_directed_rust", py::as_cfunction(&greedy_color_directed_rust), METH_FASTCALL | METH_KEYWORDS,
     "greedy_color_directed_rust(g)\n--\n\n{node: colour}, descending total degree, successors only."},
};

// Has to follow the table, as it reads it when constructed.
const FunctionTableRegistration kRegisterColoring(kColoringFunctions);

}  // namespace

}  // namespace qvx::python
