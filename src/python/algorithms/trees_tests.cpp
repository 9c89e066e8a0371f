// The tree shape tests of the module: `is_tree` and `is_forest` over the graph's undirected simple
// form, `is_branching` and `is_arborescence` over its directed simple form. The projection is made
// with the interpreter lock held; the kernel runs without it.

#include <Python.h>

#include "algorithms/trees/trees.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Answers four yes-or-no questions about a graph's shape through two shared templates, one for the
// undirected and one for the directed reading. Each exported function passes its template an index
// that selects the signature and a small lambda that calls the kernel. The template parses the
// argument, projects the graph, refuses an empty one, answers False for parallel edges, and only
// then runs the kernel. The result is returned as a new reference to True or False.
const py::Signature kTreeSigs[] = {
    py::Signature("is_tree", {{"g", true}}),
    py::Signature("is_forest", {{"g", true}}),
    py::Signature("is_branching", {{"g", true}}),
    py::Signature("is_arborescence", {{"g", true}}),
};
// These values index kTreeSigs, so both lists must keep the same order; otherwise an argument
// error would name the wrong function.
enum SigIndex { kTree, kForest, kBranching, kArborescence };

// Parses with the signature chosen by which. The callers run it inside guarded_object, so that a
// bad argument ends up as a Python exception.
GraphRef graph_argument(SigIndex which, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<1> a;
  py::bind(kTreeSigs[which], args, nargs, kwnames, a);
  return extract_graph_ref(a[0]);
}

[[noreturn]] void no_nodes() { qvx::throw_error(ErrorKind::GraphPointlessConcept, "G has no nodes."); }

// The path shared by is_tree and is_forest. The kernel is any callable that takes the simple graph
// and returns a bool; it runs without the interpreter lock and so must not touch Python objects.
template <class Kernel>
PyObject* undirected_test(SigIndex which, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Kernel kernel) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_argument(which, args, nargs, kwnames);
    const qvx_classes::Graph& s = g.undirected();
    // Comes before the other tests, so a graph without nodes raises instead of getting an answer.
    if (s.node_count() == 0) no_nodes();
    // Two parallel edges are a cycle, and two parallel arcs give their head two parents: neither a
    // forest nor a branching has them.
    if (g.has_parallel_edges()) return Py_NewRef(Py_False);
    // Declared outside the block so that it outlives it: the lock is back when the block ends, and
    // only then is the Python object made.
    bool answer = false;
    {
      py::ReleaseGil nogil;
      answer = kernel(s);
    }
    return Py_NewRef(answer ? Py_True : Py_False);
  });
}

// The path shared by is_branching and is_arborescence. It differs from the undirected one in
// refusing undirected graphs and in working on a directed projection, which is handed over as a
// pointer.
template <class Kernel>
PyObject* directed_test(SigIndex which, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Kernel kernel) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_argument(which, args, nargs, kwnames);
    // The kind is tested first, so an empty undirected graph is refused for its type and not for
    // having no nodes.
    if (!g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for undirected type");
    const qvx_classes::DiGraph* s = g.directed();
    if (s == nullptr) qvx::internal_failure("a directed graph has a directed form");
    if (s->node_count() == 0) no_nodes();
    // The answer has to be given here: a simple form holds at most one arc from one node to
    // another, so the kernel could not see the doubled one.
    if (g.has_parallel_edges()) return Py_NewRef(Py_False);
    bool answer = false;
    {
      py::ReleaseGil nogil;
      answer = kernel(*s);
    }
    return Py_NewRef(answer ? Py_True : Py_False);
  });
}

PyObject* is_tree(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The undirected kernels return a result structure, from which the lambda takes the bool; the
  // directed ones below give it directly.
  return undirected_test(kTree, args, nargs, kwnames,
                         [](const qvx_classes::Graph& s) { return algo::is_tree_kernel(s).value; });
}

PyObject* is_forest(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return undirected_test(kForest, args, nargs, kwnames,
                         [](const qvx_classes::Graph& s) { return algo::is_forest_kernel(s).value; });
}

PyObject* is_branching(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return directed_test(kBranching, args, nargs, kwnames,
                       [](const qvx_classes::DiGraph& s) { return algo::is_branching_kernel(s); });
}

PyObject* is_arborescence(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return directed_test(kArborescence, args, nargs, kwnames,
                       [](const qvx_classes::DiGraph& s) { return algo::is_arborescence_kernel(s); });
}

// METH_FASTCALL with METH_KEYWORDS must match the functions' parameters: an argument array, its
// positional count and a tuple of keyword names.
PyMethodDef kTreeTestFunctions[] = {
    {"is_tree", py::as_cfunction(&is_tree), METH_FASTCALL | METH_KEYWORDS,
     "is_tree(g)\n--\n\nWhether the graph read as undirected is a tree (parallel edges make a cycle)."},
    {"is_forest", py::as_cfunction(&is_forest), METH_FASTCALL | METH_KEYWORDS,
     "is_forest(g)\n--\n\nWhether the graph read as undirected is a forest (parallel edges make a cycle)."},
    {"is_branching", py::as_cfunction(&is_branching), METH_FASTCALL | METH_KEYWORDS,
     "is_branching(g)\n--\n\nWhether a directed graph is a forest in which no node has two parents."},
    {"is_arborescence", py::as_cfunction(&is_arborescence), METH_FASTCALL | METH_KEYWORDS,
     "is_arborescence(g)\n--\n\nWhether a directed graph is a branching with one root that reaches every node."},
};

// Constructed when the extension is loaded, which is how the table gets registered without a call
// from this code.
const FunctionTableRegistration kRegisterTreeTests(kTreeTestFunctions);

}  // namespace

}  // namespace qvx::python
