// The classic and Erdős–Rényi generators: path, star, cycle, empty and complete graphs, G(n, m),
// G(n, p) and the fast G(n, p). Kernels run with the lock held: they are quick, and the stream may
// belong to a caller's random.Random.

#include <Python.h>

#include "generators/generators.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/generators/generator_road.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using gen::PythonRandom;
using qvx::runtime::RuntimePolicy;

using ClassicKernel = gen::GraphReport (*)(RuntimePolicy&, std::uint64_t);

// One body serves the five classic generators. Signature and kernel are template arguments, so
// each instantiation is a plain function with the fastcall shape and needs no data passed along at
// run time.
template <const py::Signature& Sig, ClassicKernel Kernel>
PyObject* classic_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(Sig, args, nargs, kwnames, a);
    // The null case arises only for empty_graph, whose signature alone leaves n optional:
    // empty_graph() builds with n = 0. The default shown in its docstring must agree with this
    // value.
    const std::uint64_t n = a[0] != nullptr ? py::arg_u64(a[0], "n") : 0;
    return run_generator<PyGraph>([&](RuntimePolicy& policy) { return Kernel(policy, n); });
  });
}

const py::Signature kPathSig("path_graph", {{"n", true}});
const py::Signature kStarSig("star_graph", {{"n", true}});
const py::Signature kCycleSig("cycle_graph", {{"n", true}});
// The false flag makes n optional; classic_entry supplies the default.
const py::Signature kEmptySig("empty_graph", {{"n", false}});
const py::Signature kCompleteSig("complete_graph", {{"n", true}});

// (n, m, seed) with the seed required.
template <class S, const py::Signature& Sig, auto Kernel>
PyObject* gnm_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(Sig, args, nargs, kwnames, a);
    // Both counts are converted before the seed is looked at, so a bad n or m raises without
    // touching the caller's random source.
    const std::uint64_t n = py::arg_u64(a[0], "n");
    const std::uint64_t m = py::arg_u64(a[1], "m");
    // The flag is false in the entries that require a seed and true in fast_gnp_random_graph,
    // where it may be left out.
    SeedStream seed = with_python_random(a[2], false);
    // The lambda captures n and m by reference, which holds because the generator runs to its end
    // before this entry returns.
    return run_seeded_generator<S>(seed, [&](RuntimePolicy& p, PythonRandom& rng) { return Kernel(p, n, m, rng); });
  });
}

// The order of the parameters here fixes the indices used in gnm_entry: a[0] is n, a[1] is m and
// a[2] is the seed.
const py::Signature kGnmSig("gnm_random_graph", {{"n", true}, {"m", true}, {"seed", true}});
const py::Signature kGnmDiSig("gnm_random_digraph", {{"n", true}, {"m", true}, {"seed", true}});

// (n, p, seed) with the seed required.
template <class S, const py::Signature& Sig, auto Kernel>
PyObject* gnp_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(Sig, args, nargs, kwnames, a);
    const std::uint64_t n = py::arg_u64(a[0], "n");
    const double p = py::arg_f64(a[1], "p");
    SeedStream seed = with_python_random(a[2], false);
    // The kernels called here take the random stream before the probability, unlike the G(n, m)
    // kernels, which take it last. The policy is called `pol` because `p` is already the
    // probability.
    return run_seeded_generator<S>(seed, [&](RuntimePolicy& pol, PythonRandom& rng) { return Kernel(pol, n, rng, p); });
  });
}

const py::Signature kGnpSig("gnp_random_graph", {{"n", true}, {"p", true}, {"seed", true}});
// Shares template and kernel with gnp_random_graph, so equal arguments take the same path through
// the code; only the name in the signature differs.
const py::Signature kErdosSig("erdos_renyi_graph", {{"n", true}, {"p", true}, {"seed", true}});
const py::Signature kGnpDiSig("gnp_random_digraph", {{"n", true}, {"p", true}, {"seed", true}});

// Only n and p are required. Optional parameters that the caller leaves out show up as null slots,
// which the entry must test before converting them.
const py::Signature kFastGnpSig("fast_gnp_random_graph",
                                {{"n", true}, {"p", true}, {"seed", false}, {"directed", false}, {"create_using", false}});

PyObject* fast_gnp_random_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kFastGnpSig, args, nargs, kwnames, a);
    const std::uint64_t n = py::arg_u64(a[0], "n");
    const double p = py::arg_f64(a[1], "p");
    // An omitted seed is replaced by None, so leaving it out and passing None take the same path.
    SeedStream seed = with_python_random(a[2] != nullptr ? a[2] : Py_None, true);
    // The null test comes first, so arg_bool never sees a missing argument and an omitted
    // `directed` means false.
    const bool directed = a[3] != nullptr && py::arg_bool(a[3], "directed");
    // The graph class is a template argument and cannot depend on a run-time value, hence one call
    // for each class, with the matching kernel.
    if (directed)
      return run_seeded_generator<PyDiGraph>(
          seed, [&](RuntimePolicy& pol, PythonRandom& rng) { return gen::fast_gnp_random_digraph_kernel(pol, n, rng, p); });
    return run_seeded_generator<PyGraph>(
        seed, [&](RuntimePolicy& pol, PythonRandom& rng) { return gen::fast_gnp_random_graph_kernel(pol, n, rng, p); });
  });
}

// Template entries are passed in parentheses, because the preprocessor would otherwise split them
// at the comma between their template arguments and count too many macro arguments.
#define QVX_FN(name, fn, doc) {name, py::as_cfunction(fn), METH_FASTCALL | METH_KEYWORDS, doc}

// Each row joins a Python name to the instantiation whose signature carries the same name; keep
// the two in step when adding a row, along with the parameter list in the docstring. Two rows may
// share a kernel, as gnp_random_graph and erdos_renyi_graph do.
PyMethodDef g_defs[] = {
    QVX_FN("path_graph", (&classic_entry<kPathSig, &gen::path_graph_kernel>),
           "path_graph(n)\n--\n\nThe path 0-1-2-...-(n-1)."),
    QVX_FN("star_graph", (&classic_entry<kStarSig, &gen::star_graph_kernel>),
           "star_graph(n)\n--\n\nA star with n outer nodes: hub 0, spokes 1..n."),
    QVX_FN("cycle_graph", (&classic_entry<kCycleSig, &gen::cycle_graph_kernel>),
           "cycle_graph(n)\n--\n\nThe cycle 0-1-...-(n-1)-0."),
    QVX_FN("empty_graph", (&classic_entry<kEmptySig, &gen::empty_graph_kernel>),
           "empty_graph(n=0)\n--\n\nn nodes and zero edges."),
    QVX_FN("complete_graph", (&classic_entry<kCompleteSig, &gen::complete_graph_kernel>),
           "complete_graph(n)\n--\n\nThe complete graph K_n."),
    QVX_FN("gnm_random_graph", (&gnm_entry<PyGraph, kGnmSig, &gen::gnm_random_graph_kernel>),
           "gnm_random_graph(n, m, seed)\n--\n\nA G(n, m) random graph."),
    QVX_FN("gnm_random_digraph", (&gnm_entry<PyDiGraph, kGnmDiSig, &gen::gnm_random_digraph_kernel>),
           "gnm_random_digraph(n, m, seed)\n--\n\nA G(n, m) random directed graph."),
    QVX_FN("gnp_random_graph", (&gnp_entry<PyGraph, kGnpSig, &gen::gnp_random_graph_kernel>),
           "gnp_random_graph(n, p, seed)\n--\n\nA G(n, p) random graph, one draw per pair."),
    QVX_FN("erdos_renyi_graph", (&gnp_entry<PyGraph, kErdosSig, &gen::gnp_random_graph_kernel>),
           "erdos_renyi_graph(n, p, seed)\n--\n\nA G(n, p) random graph, one draw per pair."),
    QVX_FN("gnp_random_digraph", (&gnp_entry<PyDiGraph, kGnpDiSig, &gen::gnp_random_digraph_kernel>),
           "gnp_random_digraph(n, p, seed)\n--\n\nA G(n, p) random directed graph, one draw per pair."),
    QVX_FN("fast_gnp_random_graph", &fast_gnp_random_graph,
           "fast_gnp_random_graph(n, p, seed=None, directed=False, create_using=None)\n--\n\n"
           "A G(n, p) random graph drawn gap by gap."),
};
#undef QVX_FN

// Defined last on purpose of order: objects in one source file are initialised from top to bottom,
// so the signatures and the table exist before the registration is constructed.
const FunctionTableRegistration g_registration(g_defs);

}  // namespace

}  // namespace qvx::python
