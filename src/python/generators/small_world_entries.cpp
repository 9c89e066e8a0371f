// The powerlaw cluster, random regular and small-world generators, and the two random regular
// entries whose edges come back as (or are inserted in the order of) a real interpreter set.
// Kernels run with the lock held, as the stream may belong to a caller's random.Random.

#include <Python.h>

#include <string>
#include <utility>
#include <vector>

#include "generators/small_world.hpp"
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

const py::Signature kPowerlawSig("powerlaw_cluster_graph", {{"n", true}, {"m", true}, {"p", true}, {"seed", true}});

PyObject* powerlaw_cluster_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kPowerlawSig, args, nargs, kwnames, a);
    const std::uint64_t n = py::arg_u64(a[0], "n");
    const std::uint64_t m = py::arg_u64(a[1], "m");
    const double p = py::arg_f64(a[2], "p");
    // The seed is looked at last, so a bad n, m or p is refused before the caller's random stream
    // is involved.
    SeedStream seed = with_python_random(a[3], false);
    return run_seeded_generator<PyGraph>(
        seed, [&](RuntimePolicy& pol, PythonRandom& rng) { return gen::powerlaw_cluster_graph_kernel(pol, n, m, rng, p); });
  });
}

const py::Signature kRegularSig("random_regular_graph", {{"d", true}, {"n", true}, {"seed", true}});

PyObject* random_regular_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kRegularSig, args, nargs, kwnames, a);
    const std::uint64_t d = py::arg_u64(a[0], "d");
    const std::uint64_t n = py::arg_u64(a[1], "n");
    SeedStream seed = with_python_random(a[2], false);
    // The kernel takes n before d, the reverse of the Python order. Both are 64-bit integers, so a
    // swap would still compile.
    return run_seeded_generator<PyGraph>(
        seed, [&](RuntimePolicy& pol, PythonRandom& rng) { return gen::random_regular_graph_kernel(pol, n, d, rng); });
  });
}

// The edge set of the interpreter-ordered variant as a new set of (u, v) int tuples. Input with no
// regular graph is refused before the seed is read: the attempt loop has no limit.
py::Ref build_regular_edge_pyset(std::uint64_t d, std::uint64_t n, PyObject* seed_arg) {
  // The product serves only the overflow and parity tests. For n=5, d=3 it is 15, odd, and
  // refused; for n=4, d=4 it is 16 and passes parity, but d >= n then refuses it.
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(n, d, &product)) py::raise_value_error("n * d is too large");
  // With n = 0 the test d >= n would hold for every d, so a zero n or d skips both checks and goes
  // on to the kernel.
  if (n != 0 && d != 0) {
    const std::string shown = "n=" + std::to_string(n) + ", d=" + std::to_string(d);
    if ((product & 1) != 0) py::raise_value_error("n*d must be even, got " + shown);
    if (d >= n) py::raise_value_error("d must be < n, got " + shown);
  }
  SeedStream seed = with_python_random(seed_arg, false);
  const gen::EdgePairs edges = gen::random_regular_edges_kernel(n, d, seed.rng);
  // The kernel is called directly here, so this function hands the stream back itself. It does so
  // before any Python object is built, so a later allocation failure does not skip it.
  if (seed.source) write_back(seed);
  // Each node's int made once: a node ends d pairs.
  std::vector<py::Ref> ints(edges.empty() ? 0 : static_cast<std::size_t>(n));
  // Returns a new reference, since PyTuple_SET_ITEM steals one while `ints` keeps its own. The
  // index is unchecked: v must be below n, and an empty edge list leaves `ints` empty but never
  // gets here.
  auto int_of = [&](std::uint64_t v) -> PyObject* {
    py::Ref& r = ints[static_cast<std::size_t>(v)];
    if (!r) r = py::checked(PyLong_FromUnsignedLongLong(v));
    return Py_NewRef(r.get());
  };
  // Pairs go in in the kernel's order. A set's iteration order can depend on insertion order as
  // well as on hashes, and random_regular_graph_pyset_order inserts its edges by that iteration,
  // so reordering this loop could change its graph.
  py::Ref out = py::checked(PySet_New(nullptr));
  for (const auto& [u, v] : edges) {
    py::Ref pair = py::checked(PyTuple_New(2));
    PyTuple_SET_ITEM(pair.get(), 0, int_of(u));
    PyTuple_SET_ITEM(pair.get(), 1, int_of(v));
    if (PySet_Add(out.get(), pair.get()) < 0) py::throw_already_set();
  }
  return out;
}

PyObject* random_regular_edges_pyset(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("random_regular_edges_pyset", {{"d", true}, {"n", true}, {"seed", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::uint64_t d = py::arg_u64(a[0], "d");
    const std::uint64_t n = py::arg_u64(a[1], "n");
    return build_regular_edge_pyset(d, n, a[2]).release();
  });
}

// All ones is both a possible value and the error return, so PyErr_Occurred tells them apart; a
// negative or non-integer item ends there with Python's own exception. The upper bound is
// exclusive: for n = 4, 3 passes and 4 is refused.
std::uint64_t set_member_endpoint(PyObject* item, std::uint64_t n) {
  const unsigned long long x = PyLong_AsUnsignedLongLong(item);
  if (x == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
  if (x >= n)
    py::raise_value_error("random_regular_graph edge endpoint " + std::to_string(x) + " is outside 0.." +
                          std::to_string(n));
  return x;
}

PyObject* random_regular_graph_pyset_order(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("random_regular_graph_pyset_order", {{"d", true}, {"n", true}, {"seed", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::uint64_t d = py::arg_u64(a[0], "d");
    const std::uint64_t n = py::arg_u64(a[1], "n");
    // Refused before the set is built, so neither the seed nor the kernel is touched; 2^63 - 1 is
    // the largest n let through.
    if (n >= (std::uint64_t{1} << 63)) py::raise_value_error("n " + std::to_string(n) + " exceeds i64");
    py::Ref edges = build_regular_edge_pyset(d, n, a[2]);
    qvx_classes::Graph g(new_generator_policy().mode());
    // The nodes go in before the edges because the edges are added by index and need them present.
    // It also gives the graph its n nodes when d = 0 and the set is empty.
    gen::insert_or_memory_error([&] { g.extend_nodes_unrecorded(n); }, "the nodes");
    // Endpoints checked below n are the nodes "0".."n-1": inserted by index, as by name.
    gen::EdgePairs pairs;
    pairs.reserve(static_cast<std::size_t>(PySet_GET_SIZE(edges.get())));
    py::Ref it = py::checked(PyObject_GetIter(edges.get()));
    // The set is read out in its iteration order into native pairs. PyIter_Next returns null both
    // at the end and on failure, so the check after the loop is needed to keep an error from
    // passing as a shorter edge list.
    while (py::Ref item = py::Ref::steal(PyIter_Next(it.get()))) {
      if (!PyTuple_Check(item.get()) || PyTuple_GET_SIZE(item.get()) < 2)
        py::raise_type_error(py::cannot_convert(item.get(), "PyTuple"));
      const std::uint64_t u = set_member_endpoint(PyTuple_GET_ITEM(item.get(), 0), n);
      const std::uint64_t v = set_member_endpoint(PyTuple_GET_ITEM(item.get(), 1), n);
      pairs.emplace_back(u, v);
    }
    if (PyErr_Occurred()) py::throw_already_set();
    // The pairs hold all that is needed, so the set is let go before the store grows by the edges.
    edges = py::Ref();
    g.extend_index_edges_unrecorded(pairs);
    return generated_store_to_py<PyGraph>(std::move(g)).release();
  });
}

// Both signatures sit at namespace scope because small_world_entry takes them as reference
// template arguments, which need static storage, and the method table has to name them too.
const py::Signature kWsSig("watts_strogatz_graph", {{"n", true}, {"k", true}, {"p", true}, {"seed", true}});
const py::Signature kNwsSig("newman_watts_strogatz_graph", {{"n", true}, {"k", true}, {"p", true}, {"seed", true}});

// (n, k, p, seed), all required.
template <const py::Signature& Sig, auto Kernel>
PyObject* small_world_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // One body serves both models: Sig gives the parameter names and Kernel the builder. Any kernel
  // used here must accept (policy, n, k, rng, p), with the stream ahead of the probability. Each
  // instantiation is a distinct function that the method table can point to.
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(Sig, args, nargs, kwnames, a);
    const std::uint64_t n = py::arg_u64(a[0], "n");
    const std::uint64_t k = py::arg_u64(a[1], "k");
    const double p = py::arg_f64(a[2], "p");
    SeedStream seed = with_python_random(a[3], false);
    return run_seeded_generator<PyGraph>(seed, [&](RuntimePolicy& pol, PythonRandom& rng) { return Kernel(pol, n, k, rng, p); });
  });
}

const py::Signature kCwsSig("connected_watts_strogatz_graph",
                            {{"n", true}, {"k", true}, {"p", true}, {"tries", false}, {"seed", false}});

PyObject* connected_watts_strogatz_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kCwsSig, args, nargs, kwnames, a);
    const std::uint64_t n = py::arg_u64(a[0], "n");
    const std::uint64_t k = py::arg_u64(a[1], "k");
    const double p = py::arg_f64(a[2], "p");
    // tries=None is refused like any other non-integer; only a missing tries is 100.
    const std::uint64_t tries = a[3] != nullptr ? py::arg_u64(a[3], "tries") : 100;
    // A missing seed is treated as None. The flag is true here, where seed may be left out, and
    // false in the entries that require it.
    SeedStream seed = with_python_random(a[4] != nullptr ? a[4] : Py_None, true);
    return run_seeded_generator<PyGraph>(seed, [&](RuntimePolicy& pol, PythonRandom& rng) {
      return gen::connected_watts_strogatz_graph_kernel(pol, n, k, tries, rng, p);
    });
  });
}

// The flags match the (self, args, nargs, kwnames) shape of the entries. A template instantiation
// must be passed in parentheses, or the comma inside its angle brackets would split it into two
// macro arguments.
#define QVX_FN(name, fn, doc) {name, py::as_cfunction(fn), METH_FASTCALL | METH_KEYWORDS, doc}

// In each doc text, the part before the "--" line is what CPython shows as the signature, so it
// has to be kept in step with the py::Signature that does the binding.
PyMethodDef g_defs[] = {
    QVX_FN("powerlaw_cluster_graph", &powerlaw_cluster_graph,
           "powerlaw_cluster_graph(n, m, p, seed)\n--\n\n"
           "Return a Holme-Kim powerlaw cluster graph.\n\n"
           "Like Barabási-Albert with an additional triangle-closing step."),
    QVX_FN("random_regular_graph", &random_regular_graph,
           "random_regular_graph(d, n, seed)\n--\n\nReturn a random d-regular graph on n nodes."),
    QVX_FN("random_regular_edges_pyset", &random_regular_edges_pyset,
           "random_regular_edges_pyset(d, n, seed)\n--\n\n"
           "The edges of a random d-regular graph on n nodes as a set of (u, v) tuples, u < v."),
    QVX_FN("random_regular_graph_pyset_order", &random_regular_graph_pyset_order,
           "random_regular_graph_pyset_order(d, n, seed)\n--\n\n"
           "A random d-regular graph whose edges go in in the iteration order of their set."),
    QVX_FN("watts_strogatz_graph", (&small_world_entry<kWsSig, &gen::watts_strogatz_graph_kernel>),
           "watts_strogatz_graph(n, k, p, seed)\n--\n\nReturn a Watts-Strogatz small-world graph."),
    QVX_FN("newman_watts_strogatz_graph", (&small_world_entry<kNwsSig, &gen::newman_watts_strogatz_graph_kernel>),
           "newman_watts_strogatz_graph(n, k, p, seed)\n--\n\nReturn a Newman-Watts-Strogatz small-world graph."),
    QVX_FN("connected_watts_strogatz_graph", &connected_watts_strogatz_graph,
           "connected_watts_strogatz_graph(n, k, p, tries=100, seed=None)\n--\n\n"
           "Return a connected Watts-Strogatz small-world graph."),
};
#undef QVX_FN

// Must stay below g_defs: objects in one source file are initialised in order of definition, so
// the table is ready when it is handed over.
const FunctionTableRegistration g_registration(g_defs);

}  // namespace

}  // namespace qvx::python
