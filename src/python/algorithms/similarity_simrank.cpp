// simrank_similarity_rust: one similarity for a (source, target) pair, or all pairs as a dict of
// dicts in node order at both levels.

#include <Python.h>

#include <string>
#include <vector>

#include "algorithms/similarity/simrank.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

namespace sim = qvx::algo::similarity;

const py::Signature kSimRankSig("simrank_similarity_rust", {{"g", true},
                                                            {"source"},
                                                            {"target"},
                                                            {"importance_factor"},
                                                            {"max_iterations"},
                                                            {"tolerance"}});

PyObject* simrank_similarity_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<6> a;
    py::bind(kSimRankSig, args, nargs, kwnames, a);
    // Starts from the defaults of SimRankParams; a parameter that was not passed keeps its
    // default.
    sim::SimRankParams params;
    if (a[3] != nullptr) params.importance_factor = py::arg_f64(a[3], "importance_factor");
    if (a[4] != nullptr) params.max_iterations = py::arg_u64(a[4], "max_iterations");
    if (a[5] != nullptr) params.tolerance = py::arg_f64(a[5], "tolerance");
    GraphRef g = extract_graph_ref(a[0]);
    // One endpoint alone does not select the pair form: the call then goes on to the full dict and
    // the lone endpoint is neither converted nor checked.
    const bool pair_form = a.has(1) && a.has(2);
    std::string source, target;
    if (pair_form) {
      source = node_key_to_string(a[1]);
      target = node_key_to_string(a[2]);
      // A missing node is an error, not a similarity of 0.0.
      require_node_in_graph_ref(g, source, a[1], "Source");
      require_node_in_graph_ref(g, target, a[2], "Target");
    }
    // Exactly one of the two pointers is meant to be set, and the choices below test undirected
    // alone, so directed is dereferenced just when undirected is null.
    const qvx_classes::Graph* undirected = g.is_directed() ? nullptr : &g.undirected();
    const qvx_classes::DiGraph* directed = g.is_directed() ? g.directed() : nullptr;
    const auto& nodes = undirected ? undirected->node_table() : directed->node_table();
    const std::uint64_t n = nodes.live_count();
    if (pair_form) {
      // Both names passed the node checks above, which is what allows the lookups to be
      // dereferenced without a test.
      const std::uint64_t s = *nodes.index_of(source), t = *nodes.index_of(target);
      double value;
      {
        // The inner block ends the release before py_float makes an object. The undirected kernel
        // computes the one pair, while the directed one computes the whole matrix and a single
        // cell is taken from it: with n = 4, s = 1 and t = 2 that is cell 1 * 4 + 2 = 6.
        py::ReleaseGil nogil;
        value = undirected ? sim::simrank_pair_similarity(*undirected, s, t, params)
                           : sim::simrank_similarity_kernel_directed(*directed, params)[s * n + t];
      }
      return structure::py_float(value);
    }
    std::vector<double> m;
    {
      py::ReleaseGil nogil;
      m = undirected ? sim::simrank_similarity_kernel(*undirected, params)
                     : sim::simrank_similarity_kernel_directed(*directed, params);
    }
    // Made after the release has ended, since the display objects of the nodes are Python objects.
    const DenseDisplay shown(g);
    // Stays in force until the function returns, over the making of n + 1 dicts and n * n floats;
    // 1000 nodes already mean a million floats.
    py::GcPause pause;
    py::Ref out = py::checked(PyDict_New());
    for (std::uint64_t p = 0; p < n; ++p) {
      py::Ref inner = py::checked(PyDict_New());
      for (std::uint64_t q = 0; q < n; ++q) {
        // m is row-major: p picks the row and the outer key, q the column and the inner key.
        // PyDict_SetItem takes its own reference, so v drops this one at the end of the step.
        py::Ref v = py::checked(PyFloat_FromDouble(m[p * n + q]));
        if (PyDict_SetItem(inner.get(), shown.at(q), v.get()) < 0) py::throw_already_set();
      }
      if (PyDict_SetItem(out.get(), shown.at(p), inner.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

PyMethodDef kSimRankFunctions[] = {
    {"simrank_similarity_rust", py::as_cfunction(&simrank_similarity_rust), METH_FASTCALL | METH_KEYWORDS,
     "simrank_similarity_rust(g, source=None, target=None, importance_factor=0.9, max_iterations=100, "
     "tolerance=1e-4)\n--\n\nSimRank similarity of (source, target) when both are given, else of every pair as a "
     "dict of dicts in node order."},
};

const FunctionTableRegistration kRegisterSimRank(kSimRankFunctions);

}  // namespace

}  // namespace qvx::python
