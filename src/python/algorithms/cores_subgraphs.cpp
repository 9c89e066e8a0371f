// The k-core family of the module: the subgraphs induced by the nodes chosen by core numbers.

#include <Python.h>

#include <optional>

#include "algorithms/cores/cores.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python {

namespace {

// Builds the subgraphs that core numbers select: core, crust, shell and corona. Four thin entries
// pass their signature and rule to one shared body, which syncs attributes, runs the kernel
// without the GIL and builds a new graph from the selection. The sync has to come before the store
// is read, because the result takes its attributes from that store.
const py::Signature kCoreSig("k_core_rust", {{"g", true}, {"k", false}});
const py::Signature kCrustSig("k_crust_rust", {{"g", true}, {"k", false}});
const py::Signature kShellSig("k_shell_rust", {{"g", true}, {"k", false}});
const py::Signature kCoronaSig("k_corona_rust", {{"g", true}, {"k", true}});

// Body shared by the four entries; rule tells the kernel which core numbers to keep and also
// decides here whether k may be left out.
PyObject* subgraph_entry(const py::Signature& sig, algo::CoreRule rule, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::optional<std::uint64_t> k;
    // Corona reads k in every case, as its signature requires it. For the other rules an omitted k
    // leaves the optional empty, so the kernel picks its own default: k_core_rust(g) then gives
    // the main core, while k_core_rust(g, 2) keeps the nodes with core number at least 2.
    if (rule == algo::CoreRule::Corona || a.has(1)) k = py::arg_u64(a[1], "k");
    // The result copies the store's attributes: the live dicts' edits go in first.
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::NodesAndEdges);
    // Core numbers refuse multigraphs; the subgraphs chosen by them do as well, rather than peel
    // the one-edge-per-pair projection whose degrees are not the multigraph's.
    clustering::refuse_multigraph(g);
    const qvx_classes::Graph& store = g.undirected();
    // Copied while the GIL is held and before the kernel starts, then passed on to the code that
    // builds the result graph.
    const qvx::runtime::RuntimePolicy policy = store.runtime_policy().clone();
    algo::SubgraphSelection kept;
    {
      py::ReleaseGil nogil;
      // Only the selection is computed without the GIL; no Python object is made until the guard's
      // scope has closed.
      kept = algo::k_core_family_kernel(store, rule, k).value;
    }
    // The selection is meaningful only together with the store it was computed from, so both are
    // passed on together.
    return py_graph_from_subgraph_selection(g, store, policy, kept).release();
  });
}

PyObject* k_core_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return subgraph_entry(kCoreSig, algo::CoreRule::Core, args, nargs, kwnames);
}
PyObject* k_crust_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return subgraph_entry(kCrustSig, algo::CoreRule::Crust, args, nargs, kwnames);
}
PyObject* k_shell_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return subgraph_entry(kShellSig, algo::CoreRule::Shell, args, nargs, kwnames);
}
// The one entry whose signature makes k required, in step with the Corona test in the shared body.
PyObject* k_corona_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return subgraph_entry(kCoronaSig, algo::CoreRule::Corona, args, nargs, kwnames);
}

// The text in brackets at the end of the first three docstrings tells what an omitted k selects.
PyMethodDef kCoreSubgraphFunctions[] = {
    {"k_core_rust", py::as_cfunction(&k_core_rust), METH_FASTCALL | METH_KEYWORDS,
     "k_core_rust(g, k=None)\n--\n\nThe subgraph of the nodes with core number at least k (the main core)."},
    {"k_crust_rust", py::as_cfunction(&k_crust_rust), METH_FASTCALL | METH_KEYWORDS,
     "k_crust_rust(g, k=None)\n--\n\nThe subgraph of the nodes with core number at most k (the largest less one)."},
    {"k_shell_rust", py::as_cfunction(&k_shell_rust), METH_FASTCALL | METH_KEYWORDS,
     "k_shell_rust(g, k=None)\n--\n\nThe subgraph of the nodes with core number k (the largest)."},
    {"k_corona_rust", py::as_cfunction(&k_corona_rust), METH_FASTCALL | METH_KEYWORDS,
     "k_corona_rust(g, k)\n--\n\nThe nodes of the k-core with exactly k neighbours in it, and their edges."},
};

// Registers the four functions during static initialisation.
const FunctionTableRegistration kRegisterCoreSubgraphs(kCoreSubgraphFunctions);

}  // namespace

}  // namespace qvx::python
