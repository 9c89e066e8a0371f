// voterank(g, number_of_nodes=None): the elected spreaders in election order. A node votes for its
// neighbours, so a multigraph votes through its simple form; the average degree that sets the
// weakening counts every parallel edge.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Runs the VoteRank election and returns the chosen nodes as a list. The entry reads the limit,
// takes the true edge count from a multigraph's own store, and runs the kernel for the graph's
// direction without the lock. The kernel answers with node indices, which are then turned back
// into the caller's node objects.
const py::Signature kVoterankSig("voterank", {{"g", true}, {"number_of_nodes"}});

PyObject* voterank(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kVoterankSig, args, nargs, kwnames, a);
    // Stays empty when no number was given, so the kernel can tell "no limit" from a limit of 0.
    std::optional<std::uint64_t> limit;
    if (a.has(1)) limit = py::arg_u64(a[1], "number_of_nodes");
    GraphRef g = extract_graph_ref(a[0]);
    algo::KernelOutput<std::vector<std::uint64_t>> out;
    // Filled only for the two multigraph kinds, because the simple form that the kernel reads has
    // merged the parallel edges. Two nodes joined by three edges give 3 here, while the simple
    // form holds 1.
    std::optional<std::uint64_t> edges;
    if (const auto* m = g.multigraph_store()) edges = m->edge_count();
    if (const auto* m = g.multidigraph_store()) edges = m->edge_count();
    if (g.is_directed()) {
      const qvx_classes::DiGraph* d = g.directed();
      if (d == nullptr) qvx::internal_failure("a directed graph has its directed projection");
      py::ReleaseGil unlocked;
      out = algo::voterank_kernel_directed(*d, limit, edges);
    } else {
      const qvx_classes::Graph& u = g.undirected();
      py::ReleaseGil unlocked;
      out = algo::voterank_kernel(u, limit, edges);
    }
    const clustering::Shown shown(g);
    // PyList_New leaves its slots null, so the loop must fill each one before the list is handed
    // out.
    py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(out.value.size())));
    // PyList_SET_ITEM takes over a reference, and Py_NewRef makes the one it takes.
    for (std::size_t k = 0; k < out.value.size(); ++k)
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), Py_NewRef(shown.at(out.value[k])));
    return list.release();
  });
}

PyMethodDef kCentralityVoterankFunctions[] = {
    {"voterank", py::as_cfunction(&voterank), METH_FASTCALL | METH_KEYWORDS,
     "voterank(g, number_of_nodes=None)\n--\n\nInfluential spreaders elected by VoteRank, in election order."},
};

const FunctionTableRegistration kRegisterCentralityVoterankFunctions(kCentralityVoterankFunctions);

}  // namespace

}  // namespace qvx::python
