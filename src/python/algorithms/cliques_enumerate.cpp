// Clique lists in the other two orders: the recursive form's maximal cliques and every clique.

#include <Python.h>

#include <vector>

#include "algorithms/cliques/cliques.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/cliques_entry.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace clustering;

// Both functions share one template that refuses directed graphs, runs a kernel over the
// undirected store without the GIL, and converts the index lists to lists of node objects once the
// GIL is back. They differ only in the signature and the kernel they pass, so the order of cliques
// and members is whatever the kernel produced; the conversion keeps it.
const py::Signature kRecursiveSig("find_cliques_recursive", {{"g", true}});
const py::Signature kAllSig("enumerate_all_cliques", {{"g", true}});

template <class Kernel>
PyObject* clique_entry(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       Kernel&& kernel) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(sig, args, nargs, kwnames);
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    // The type follows the kernel's return type, so the two kernels need not share one. It has to
    // be default-constructible and assignable, and offer the size and indexing that clique_lists
    // uses.
    decltype(kernel(store)) found;
    {
      py::ReleaseGil nogil;
      found = kernel(store);
    }
    return cliques::clique_lists(Shown(g), found).release();
  });
}

PyObject* find_cliques_recursive(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return clique_entry(kRecursiveSig, args, nargs, kwnames,
                      [](const qvx_classes::Graph& s) { return algo::find_cliques_recursive_kernel(s); });
}

// The whole result is built before it is returned, and it can be exponential in size: a triangle
// gives 3 single nodes, 3 pairs and 1 triple, 7 in all, and n mutually joined nodes give 2^n - 1.
PyObject* enumerate_all_cliques(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return clique_entry(kAllSig, args, nargs, kwnames,
                      [](const qvx_classes::Graph& s) { return algo::enumerate_all_cliques_kernel(s); });
}

PyMethodDef kCliqueEnumerationFunctions[] = {
    {"find_cliques_recursive", py::as_cfunction(&find_cliques_recursive), METH_FASTCALL | METH_KEYWORDS,
     "find_cliques_recursive(g)\n--\n\nEvery maximal clique, members in node order, cliques ordered by their "
     "members' keys."},
    {"enumerate_all_cliques", py::as_cfunction(&enumerate_all_cliques), METH_FASTCALL | METH_KEYWORDS,
     "enumerate_all_cliques(g)\n--\n\nEvery clique, members in node order, by size and then in node order."},
};

const FunctionTableRegistration kRegisterCliqueEnumeration(kCliqueEnumerationFunctions);

}  // namespace

}  // namespace qvx::python
