// The random growth generators of undirected graphs and digraphs: the stochastic block model, the
// random lobster, GN / GNC / GNR and Barabási–Albert. Kernels run with the lock held, as the
// stream may belong to a caller's random.Random.

#include <Python.h>

#include <vector>

#include "generators/growth_models.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/generators/generator_road.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using gen::PythonRandom;
using qvx::runtime::RuntimePolicy;

// A sequence other than a str, as a tuple of its items (a copy: converting an item may run code that
// changes the original).
py::Ref sequence_items(PyObject* o, const char* name) {
  // A str passes PySequence_Check, so it is refused by name; otherwise "12" would be split into
  // the items "1" and "2".
  if (PyUnicode_Check(o) || !PySequence_Check(o)) py::argument_error(name, py::cannot_convert(o, "Sequence"));
  // A tuple argument comes back as itself with a new reference, which is as good as a copy because
  // its length and items cannot change.
  py::Ref t = py::Ref::steal(PySequence_Tuple(o));
  if (!t) py::argument_failed(name);
  return t;
}

const py::Signature kSbmSig("stochastic_block_model", {{"sizes", true}, {"p", true}, {"seed", false}});

// Unlike the other entries here this one does not use run_seeded_generator: the seed is a plain
// integer, so there is no stream to write back and no report whose warnings need raising.
PyObject* stochastic_block_model(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kSbmSig, args, nargs, kwnames, a);
    std::vector<std::uint64_t> sizes;
    {
      py::Ref items = sequence_items(a[0], "sizes");
      // The tuple owns its items, so the borrowed reference stays valid even if the conversion
      // runs Python code.
      for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i)
        sizes.push_back(py::arg_u64(PyTuple_GET_ITEM(items.get(), i), "sizes"));
    }
    std::vector<std::vector<double>> p;
    {
      // Each row is copied into its own tuple when its turn comes, and rows may differ in length
      // at this point.
      py::Ref rows = sequence_items(a[1], "p");
      for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(rows.get()); ++i) {
        py::Ref row = sequence_items(PyTuple_GET_ITEM(rows.get(), i), "p");
        // The reference stays valid while the row is filled, since p grows again only at the next
        // row.
        std::vector<double>& out = p.emplace_back();
        for (Py_ssize_t j = 0; j < PyTuple_GET_SIZE(row.get()); ++j)
          out.push_back(py::arg_f64(PyTuple_GET_ITEM(row.get(), j), "p"));
      }
    }
    // Leaving the seed out means seed 0, so repeated calls without one pass the kernel the same
    // seed.
    const std::uint64_t seed = a.has(2) ? py::arg_u64(a[2], "seed") : 0;
    // The matrix is checked against the number of blocks before the kernel gets to index it.
    gen::validate_block_matrix(sizes.size(), p);
    return generated_store_to_py<PyGraph>(gen::stochastic_block_model_kernel(sizes, p, seed)).release();
  });
}

const py::Signature kLobsterSig("random_lobster_graph_lazy_int",
                                {{"n", true}, {"p1", true}, {"p2", true}, {"seed", true}});

// The kernel returns a node count and index edges, not a store, so the callback builds the store
// itself. This happens inside run_seeded_generator, so a failure while building still hands a
// taken-over stream back.
PyObject* random_lobster_graph_lazy_int(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kLobsterSig, args, nargs, kwnames, a);
    const std::uint64_t n = py::arg_u64(a[0], "n");
    const double p1 = py::arg_f64(a[1], "p1");
    const double p2 = py::arg_f64(a[2], "p2");
    // With false, None is not read as seed 0 but treated like any other object and fails at
    // getstate.
    SeedStream seed = with_python_random(a[3], false);
    // No report of its own: the store's batch records are the graph's log.
    return run_seeded_generator<PyGraph>(seed, [&](RuntimePolicy& policy, PythonRandom& rng) {
      gen::LobsterGraph built = gen::random_lobster_graph_kernel(n, rng, p1, p2);
      // The lazy node range keeps its stop as a signed 64-bit number, so 2^63 - 1 is the largest
      // count that fits and 2^63 is refused before any node is added.
      if (built.nodes >= (std::uint64_t{1} << 63))
        qvx::throw_error(qvx::ErrorKind::Value, "node count " + std::to_string(built.nodes) + " exceeds i64");
      qvx_classes::Graph g(policy.mode());
      // The nodes go in before the edges because the edges name their ends by node index.
      gen::insert_or_memory_error([&] { g.extend_nodes_unrecorded(built.nodes); }, "the nodes");
      g.extend_index_edges_unrecorded(built.edges);
      // The empty braces leave the report without warnings, so the conversion goes straight on to
      // moving the graph.
      return gen::GeneratorReport<qvx_classes::Graph>{std::move(g), {}};
    });
  });
}

// (n, seed=None, create_using=None), create_using never read.
template <const py::Signature& Sig, auto Kernel>
PyObject* growing_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // One body serves GN and GNC, whose arguments are the same; the signature and the kernel are
  // template arguments, so each pair gets a plain function whose address fits the method table.
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(Sig, args, nargs, kwnames, a);
    const std::uint64_t n = py::arg_u64(a[0], "n");
    // An omitted argument is a null slot, which is turned into None so that with_python_random
    // maps both to seed 0. The result is therefore repeatable by default, not freshly random.
    SeedStream seed = with_python_random(a[1] != nullptr ? a[1] : Py_None, true);
    return run_seeded_generator<PyDiGraph>(seed, [&](RuntimePolicy& p, PythonRandom& rng) { return Kernel(p, n, rng); });
  });
}

const py::Signature kGnSig("gn_graph", {{"n", true}, {"seed", false}, {"create_using", false}});
const py::Signature kGncSig("gnc_graph", {{"n", true}, {"seed", false}, {"create_using", false}});
// p sits between n and seed, which moves the seed to slot 2 and keeps this signature out of
// growing_entry, where slot 1 is read as the seed.
const py::Signature kGnrSig("gnr_graph", {{"n", true}, {"p", true}, {"seed", false}, {"create_using", false}});

PyObject* gnr_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kGnrSig, args, nargs, kwnames, a);
    const std::uint64_t n = py::arg_u64(a[0], "n");
    const double p = py::arg_f64(a[1], "p");
    SeedStream seed = with_python_random(a[2] != nullptr ? a[2] : Py_None, true);
    // The kernel takes p after the stream, unlike the argument order seen from Python.
    return run_seeded_generator<PyDiGraph>(
        seed, [&](RuntimePolicy& pol, PythonRandom& rng) { return gen::gnr_graph_kernel(pol, n, rng, p); });
  });
}

const py::Signature kBaSig("barabasi_albert_graph", {{"n", true}, {"m", true}, {"seed", true}});

PyObject* barabasi_albert_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kBaSig, args, nargs, kwnames, a);
    const std::uint64_t n = py::arg_u64(a[0], "n");
    const std::uint64_t m = py::arg_u64(a[1], "m");
    // The seed is required, and passing None for it fails instead of meaning seed 0.
    SeedStream seed = with_python_random(a[2], false);
    // n and m go to the kernel unchecked against each other; if it refuses them with FailClosed,
    // the stream is written back first and the ValueError follows.
    return run_seeded_generator<PyGraph>(
        seed, [&](RuntimePolicy& pol, PythonRandom& rng) { return gen::barabasi_albert_graph_kernel(pol, n, m, rng); });
  });
}

#define QVX_FN(name, fn, doc) {name, py::as_cfunction(fn), METH_FASTCALL | METH_KEYWORDS, doc}

// The template entries stand in parentheses because the comma between their arguments would
// otherwise split the macro call. Function objects made from a PyMethodDef keep pointing at it, so
// the table has to live as long as the module.
PyMethodDef g_defs[] = {
    QVX_FN("barabasi_albert_graph", &barabasi_albert_graph,
           "barabasi_albert_graph(n, m, seed)\n--\n\n"
           "Return a random graph using Barabasi-Albert preferential attachment.\n\n"
           "n: Number of nodes.\n"
           "m: Number of edges to attach from a new node to existing nodes.\n"
           "seed: Seed for the random number generator."),
    QVX_FN("random_lobster_graph_lazy_int", &random_lobster_graph_lazy_int,
           "random_lobster_graph_lazy_int(n, p1, p2, seed)\n--\n\n"
           "A random lobster: a backbone path with legs and leaves, nodes as lazy ints."),
    QVX_FN("stochastic_block_model", &stochastic_block_model,
           "stochastic_block_model(sizes, p, seed=None)\n--\n\n"
           "A random graph whose blocks join with the probabilities of the matrix p."),
    QVX_FN("gn_graph", (&growing_entry<kGnSig, &gen::gn_graph_kernel>),
           "gn_graph(n, seed=None, create_using=None)\n--\n\nReturn a growing network digraph (GN model)."),
    QVX_FN("gnr_graph", &gnr_graph,
           "gnr_graph(n, p, seed=None, create_using=None)\n--\n\n"
           "Return a growing network with redirection digraph (GNR model)."),
    QVX_FN("gnc_graph", (&growing_entry<kGncSig, &gen::gnc_graph_kernel>),
           "gnc_graph(n, seed=None, create_using=None)\n--\n\n"
           "Return a growing network with copying digraph (GNC model)."),
};
#undef QVX_FN

// Defined after the table because objects in one source file are initialised in order of
// definition, so the entries are filled in before they are registered.
const FunctionTableRegistration g_registration(g_defs);

}  // namespace

}  // namespace qvx::python
