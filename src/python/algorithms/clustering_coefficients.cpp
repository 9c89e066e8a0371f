// Clustering functions of the module: local clustering coefficients and their average (the
// directed formula for a DiGraph; the `_rust` forms answer for every class's undirected simple
// view), the transitivity, and the sampled average clustering.

#include <Python.h>

#include "algorithms/clustering/clustering.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace clustering;

// The functions fall into two groups over the same kernels. The plain ones check the class first
// and read the graph's own store, with a separate directed formula for a DiGraph's coefficients;
// the `_rust` ones refuse nothing and work on the undirected view. The sampled average sits
// between them: it refuses directed graphs but reads the undirected view. Small helpers run the
// kernels without the GIL and give it back on return, so the entry points can build floats and
// dicts directly.
const py::Signature kClusteringSig("clustering", {{"g", true}});
const py::Signature kClusteringRustSig("clustering_rust", {{"g", true}});
const py::Signature kAverageSig("average_clustering", {{"g", true}});
const py::Signature kAverageRustSig("average_clustering_rust", {{"g", true}});
const py::Signature kTransitivitySig("transitivity", {{"g", true}});
const py::Signature kTransitivityRustSig("transitivity_rust", {{"g", true}});
const py::Signature kApproxSig("approx_average_clustering", {{"g", true}, {"trials", true}, {"seed", true}});

// The coefficients of a Graph (undirected) or a DiGraph (directed); the multigraphs are refused.
algo::ClusteringOutput own_formula(GraphRef& g) {
  // This refusal has to come first: with multigraphs gone and a DiGraph answered by the branch
  // below, only a Graph is left, which is why graph_store() is later dereferenced without a null
  // test.
  refuse_multigraph(g);
  if (const auto* d = g.digraph_store()) {
    // The store pointer is obtained before the GIL is released, and the output is constructed
    // before this guard's destructor takes the GIL back.
    py::ReleaseGil nogil;
    return algo::clustering_coefficient_directed(*d);
  }
  const qvx_classes::Graph& s = *g.graph_store();
  py::ReleaseGil nogil;
  return algo::clustering_coefficient(s);
}

// The undirected coefficients of the graph's undirected simple view.
algo::ClusteringOutput undirected_view(GraphRef& g) {
  const qvx_classes::Graph& s = g.undirected();
  py::ReleaseGil nogil;
  return algo::clustering_coefficient(s);
}

// Position ties a score to its node: scores[i] becomes the value of the node that Shown gives for
// index i, so the vector must be in node index order.
PyObject* score_dict(const GraphRef& g, const std::vector<double>& scores) {
  const Shown shown(g);
  return dict_by_index(shown, scores.size(), [&](std::uint64_t i) { return py_f64(scores[i]); }).release();
}

// The C++ name differs from the Python name because `clustering` is already the namespace imported
// above; the method table maps one to the other.
PyObject* clustering_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kClusteringSig, args, nargs, kwnames);
    // The helper returns with the GIL held, so score_dict may allocate. The average computed along
    // with the scores is dropped.
    return score_dict(g, own_formula(g).scores);
  });
}

PyObject* clustering_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kClusteringRustSig, args, nargs, kwnames);
    return score_dict(g, undirected_view(g).scores);
  });
}

PyObject* average_clustering(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kAverageSig, args, nargs, kwnames);
    // own_formula repeats this check, but it is needed here too: the node count below takes the
    // digraph store whenever the graph store is null, which is only valid once multigraphs are
    // out.
    refuse_multigraph(g);
    const std::uint64_t n = g.graph_store() != nullptr ? g.graph_store()->node_count() : g.digraph_store()->node_count();
    // An empty graph raises ZeroDivisionError here, as a plain Python mean over no nodes would,
    // while average_clustering_rust returns a value for it.
    if (n == 0) qvx::throw_error(ErrorKind::ZeroDivision, "division by zero");
    return py_f64(own_formula(g).average).release();
  });
}

PyObject* average_clustering_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kAverageRustSig, args, nargs, kwnames);
    return py_f64(undirected_view(g).average).release();
  });
}

// For a triangle a, b, c with a further node d joined to c, there is 1 triangle and 3 + 1 + 1 = 5
// connected triples, so the result is 3 / 5 = 0.6. The mean of the local coefficients 1, 1, 1/3
// and 0 is about 0.583, so the two measures are not interchangeable.
double transitivity_of(const qvx_classes::Graph& s) {
  py::ReleaseGil nogil;
  return algo::transitivity_kernel(s);
}

PyObject* transitivity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kTransitivitySig, args, nargs, kwnames);
    // Both refusals are needed before graph_store() is dereferenced: together they leave only the
    // simple undirected class. A directed multigraph meets the directed refusal first.
    refuse_directed(g);
    refuse_multigraph(g);
    return py_f64(transitivity_of(*g.graph_store())).release();
  });
}

PyObject* transitivity_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kTransitivityRustSig, args, nargs, kwnames);
    // The undirected view exists for every class, so neither of the refusals in transitivity is
    // needed.
    return py_f64(transitivity_of(g.undirected())).release();
  });
}

PyObject* approx_average_clustering(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kApproxSig, args, nargs, kwnames, a);
    // The numbers are converted before the graph is looked at, so a bad trials or seed is reported
    // ahead of an unsupported graph.
    const std::uint64_t trials = py::arg_u64(a[1], "trials");
    const std::uint64_t seed = py::arg_u64(a[2], "seed");
    GraphRef g = extract_graph_ref(a[0]);
    refuse_directed(g);
    // Undirected multigraphs are not refused here; they are sampled through their simple view.
    const qvx_classes::Graph& s = g.undirected();
    // Left unset because the kernel call assigns it; if the kernel throws, control leaves the
    // function before it is read.
    double value;
    {
      py::ReleaseGil nogil;
      value = algo::approx_average_clustering_kernel(s, trials, seed);
    }
    return py_f64(value).release();
  });
}

// Each Python name is bound here to its C++ function, and the text before the "--" line gives
// CPython the signature. These parameter names are written separately from the py::Signature
// constants above, so a renamed parameter has to change in both places.
PyMethodDef kClusteringCoefficientFunctions[] = {
    {"clustering", py::as_cfunction(&clustering_fn), METH_FASTCALL | METH_KEYWORDS,
     "clustering(g)\n--\n\nThe local clustering coefficient of every node of a Graph (directed formula for a "
     "DiGraph), in node order."},
    {"average_clustering", py::as_cfunction(&average_clustering), METH_FASTCALL | METH_KEYWORDS,
     "average_clustering(g)\n--\n\nThe mean local clustering coefficient of a Graph or DiGraph."},
    {"transitivity", py::as_cfunction(&transitivity), METH_FASTCALL | METH_KEYWORDS,
     "transitivity(g)\n--\n\n3 * triangles / connected triples of a Graph."},
    {"approx_average_clustering", py::as_cfunction(&approx_average_clustering), METH_FASTCALL | METH_KEYWORDS,
     "approx_average_clustering(g, trials, seed)\n--\n\nThe average clustering estimated from `trials` random "
     "draws, as random.Random(seed) would draw them."},
    {"clustering_rust", py::as_cfunction(&clustering_rust), METH_FASTCALL | METH_KEYWORDS,
     "clustering_rust(g)\n--\n\nThe local clustering coefficients of the graph's undirected simple view."},
    {"average_clustering_rust", py::as_cfunction(&average_clustering_rust), METH_FASTCALL | METH_KEYWORDS,
     "average_clustering_rust(g)\n--\n\nThe mean coefficient of the graph's undirected simple view; 0.0 when empty."},
    {"transitivity_rust", py::as_cfunction(&transitivity_rust), METH_FASTCALL | METH_KEYWORDS,
     "transitivity_rust(g)\n--\n\nThe transitivity of the graph's undirected simple view."},
};

const FunctionTableRegistration kRegisterClusteringCoefficients(kClusteringCoefficientFunctions);

}  // namespace

}  // namespace qvx::python
