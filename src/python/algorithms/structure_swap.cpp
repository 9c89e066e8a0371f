// Double edge swaps on a private copy of a Graph's store: only the count comes back.

#include <Python.h>

#include <cstdint>

#include "algorithms/structure/double_edge_swap.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/worded_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// Runs random double edge swaps on a clone of a Graph's store and returns how many were made. The
// numbers are converted first, then the graph is extracted and cloned with the GIL held. Only the
// clone reaches the kernel, so the caller's graph does not change.
const py::Signature kSwapSig("double_edge_swap_rust", {{"g", true}, {"nswap"}, {"max_tries"}, {"seed"}});

PyObject* double_edge_swap_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kSwapSig, args, nargs, kwnames, a);
    const std::uint64_t nswap = a[1] != nullptr ? py::arg_u64_named(a[1], "nswap") : 1;
    const std::uint64_t max_tries = a[2] != nullptr ? py::arg_u64_named(a[2], "max_tries") : 100;
    // Uses has() because None is a documented value for seed. Without a seed the kernel gets 0, so
    // repeated unseeded calls pass it the same one.
    const std::uint64_t seed = a.has(3) ? py::arg_u64_named(a[3], "seed") : 0;
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph* s = g.graph_store();
    if (s == nullptr) qvx::throw_error(ErrorKind::GraphError, "double_edge_swap requires undirected Graph");
    qvx_classes::Graph work = s->clone();
    // The copy gets its own clone of the runtime policy, set in a separate step.
    work.set_runtime_policy(s->runtime_policy().clone());
    // Declared outside the block because the GIL must be held again before the Python integer is
    // made.
    std::uint64_t swaps;
    {
      py::ReleaseGil nogil;
      swaps = algo::double_edge_swap_kernel(work, nswap, max_tries, seed);
    }
    return py::checked(PyLong_FromUnsignedLongLong(swaps)).release();
  });
}

PyMethodDef kStructureSwapFunctions[] = {
    {"double_edge_swap_rust", py::as_cfunction(&double_edge_swap_rust), METH_FASTCALL | METH_KEYWORDS,
     "double_edge_swap_rust(g, nswap=1, max_tries=100, seed=None)\n--\n\nThe number of degree-preserving double "
     "edge swaps made on a copy of a Graph (g itself is not changed)."},
};

const FunctionTableRegistration kRegisterStructureSwap(kStructureSwapFunctions);

}  // namespace

}  // namespace qvx::python
