// Algebraic measures of a graph: subgraph centrality (every class, read undirected, the lock
// released), and the two fast paths for a plain `Graph` that keep the lock: the Laplacian spectrum
// of a small unweighted graph and the Fiedler vector by Lanczos. A fast path that cannot answer
// returns None, and the package's Python layer takes its exact path.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/algorithms/pair_counts.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/result_lists.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/worded_args.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

namespace algebraic = qvx::algo::algebraic;

// Resolves a graph argument to a native store, runs one spectral kernel on it and returns Python
// floats. Subgraph centrality accepts directed graphs and multigraphs through the undirected
// projection and gives a dict keyed by node. The spectrum and Fiedler calls go on only for the
// `Graph` kind and give plain lists. In the spectrum call the weight name has to be read first,
// because it decides whether edge edits are synced before the store is used.
const py::Signature kSubgraphSig("subgraph_centrality_expdiag_rust", {{"g", true}});
const py::Signature kSpectrumSig("unweighted_laplacian_spectrum_rust", {{"g", true}, {"weight_attr"}, {"max_n"}});
const py::Signature kFiedlerSig("fiedler_vector_unweighted_lanczos_rust", {{"g", true}, {"max_iter"}, {"tolerance"}});

py::Ref float_list(const std::vector<double>& values) {
  // Element i of the vector lands in slot i, so values in node order stay in node order.
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(values.size())));
  for (std::size_t i = 0; i < values.size(); ++i)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), py::checked(PyFloat_FromDouble(values[i])).release());
  return out;
}

PyObject* subgraph_centrality_expdiag_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kSubgraphSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // A reference to a store reached through `g`, so `g` has to outlive both the unlocked block
    // and the conversion to a dict.
    const qvx_classes::Graph& store = g.undirected();
    // A multigraph's closed walks go along each of its parallel edges.
    const std::optional<PairCounts> count = undirected_pair_counts(g);
    std::vector<std::pair<std::string, double>> found;
    {
      py::ReleaseGil nogil;
      // The counts are passed as a pointer into the local optional, which outlives the call; null
      // means that there are no counts to apply.
      found = algebraic::subgraph_centrality_kernel(store, count ? &*count : nullptr);
    }
    std::vector<CentralityScore> scores;
    scores.reserve(found.size());
    // The names are moved out, so `found` must not be read after this loop.
    for (auto& [name, value] : found) scores.push_back(CentralityScore{std::move(name), value});
    return centrality_to_dict(g, scores).release();
  });
}

// Whether a live edge dict holds `key`, by the dicts' own membership test (its error raised).
bool live_edge_dict_holds(const GraphRef& g, std::string_view key) {
  PyGraph* s = g.graph_state();
  // Without live dicts there is nothing to search here, and the answer for the key is left to the
  // kernel's look at the store.
  if (s == nullptr || s->edge_dicts.size() == 0) return false;
  py::Ref name = py::checked(PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size())));
  for (const auto& [pos, d] : s->edge_dicts.held()) {
    // Tests the keys and not the values: {"weight": 1} holds "weight" although its value is 1. The
    // call gives -1 for an error, 0 for absent and 1 for present, so the error has to be told
    // apart before the result is read as yes or no.
    const int found = PySequence_Contains(d.get(), name.get());
    if (found < 0) py::throw_already_set();
    if (found == 1) return true;
  }
  return false;
}

PyObject* unweighted_laplacian_spectrum_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kSpectrumSig, args, nargs, kwnames, a);
    std::optional<std::string> weight_attr;
    // Copied into a string because `key` below is a view into it; it must stay unchanged until the
    // kernel returns.
    if (a.has(1)) weight_attr = std::string(py::arg_str_worded(a[1], "weight_attr"));
    // The limit is handed on to the kernel and not compared with the node count here.
    const std::uint64_t max_n = a[2] != nullptr ? py::arg_u64(a[2], "max_n") : 64;
    // The weight test reads the live dicts and the store: pending edits are pushed first so that
    // both say the same.
    GraphRef g = weight_attr ? extract_synced_graph_ref(a[0], AttrSync::Edges) : extract_graph_ref(a[0]);
    // Has to precede the dereference of `graph_store()` below, which is done without a null test.
    if (g.kind() != GraphKind::Graph) Py_RETURN_NONE;
    // A hit in the live dicts ends the call at once. Without one the kernel still gets the key,
    // because the store's own attributes have to be looked at too.
    if (weight_attr && live_edge_dict_holds(g, *weight_attr)) Py_RETURN_NONE;
    std::optional<std::string_view> key;
    if (weight_attr) key = *weight_attr;
    // The lock stays held here, so other Python threads wait for the whole solve; a caller who
    // raises `max_n` lengthens that wait.
    const std::optional<std::vector<double>> eig =
        algebraic::unweighted_laplacian_spectrum_kernel(*g.graph_store(), key, max_n);
    if (!eig) Py_RETURN_NONE;
    return float_list(*eig).release();
  });
}

PyObject* fiedler_vector_unweighted_lanczos_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                 PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kFiedlerSig, args, nargs, kwnames, a);
    // The defaults 96 and 1e-8 are repeated in the signature text of the function table. Only the
    // values here take effect, so both places have to change together.
    const std::uint64_t max_iter = a[1] != nullptr ? py::arg_u64(a[1], "max_iter") : 96;
    const double tolerance = a[2] != nullptr ? py::arg_f64(a[2], "tolerance") : 1e-8;
    GraphRef g = extract_graph_ref(a[0]);
    // Other classes leave before the `Graph` store is dereferenced, and the caller sees the same
    // None as when the kernel declines.
    if (g.kind() != GraphKind::Graph) Py_RETURN_NONE;
    const std::optional<std::vector<double>> v =
        algebraic::fiedler_vector_lanczos_kernel(*g.graph_store(), max_iter, tolerance);
    if (!v) Py_RETURN_NONE;
    return float_list(*v).release();
  });
}

// The part of each text up to `--` follows CPython's convention for a signature line, from which
// `inspect.signature` reads the parameters and defaults.
PyMethodDef kAlgebraicGraphFunctions[] = {
    {"subgraph_centrality_expdiag_rust", py::as_cfunction(&subgraph_centrality_expdiag_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "subgraph_centrality_expdiag_rust(g)\n--\n\n{node: exp(A)[node][node]} in node order, A the 0/1 adjacency "
     "matrix of the graph read as undirected and simple."},
    {"fiedler_vector_unweighted_lanczos_rust", py::as_cfunction(&fiedler_vector_unweighted_lanczos_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "fiedler_vector_unweighted_lanczos_rust(g, max_iter=96, tolerance=1e-8)\n--\n\nA unit Fiedler vector of the "
     "unweighted Laplacian of a Graph, in node order; None when the Lanczos path declines."},
    {"unweighted_laplacian_spectrum_rust", py::as_cfunction(&unweighted_laplacian_spectrum_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "unweighted_laplacian_spectrum_rust(g, weight_attr=None, max_n=64)\n--\n\nAscending eigenvalues of L = D - A "
     "of a Graph of at most max_n nodes; None for another class, an edge carrying weight_attr, or no answer."},
};

// Defined after the table it takes, and both have static storage, so the entries stay valid for
// the life of the module.
const FunctionTableRegistration kRegisterAlgebraicGraph(kAlgebraicGraphFunctions);

}  // namespace

}  // namespace qvx::python
