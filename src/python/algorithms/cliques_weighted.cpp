// The maximum-weight clique function of the module.

#include <Python.h>

#include <string>

#include "algorithms/cliques/max_weight_clique.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/covering_entry.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace clustering;

// Binds the graph and an optional attribute name, syncs the graph's attributes, and reads one
// weight per node into a plain vector while the GIL is held. The search then needs only the store
// and that vector, so it can run without the GIL. The result is a tuple of the member list and the
// total weight.
const py::Signature kMaxWeightCliqueSig("max_weight_clique", {{"g", true}, {"weight"}});

PyObject* max_weight_clique(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kMaxWeightCliqueSig, args, nargs, kwnames, a);
    // An omitted argument is bound as null and falls back to "weight". The text is copied into a
    // std::string, which stays valid through the calls below.
    const std::string weight(a[1] == nullptr ? "weight" : py::arg_str(a[1], "weight"));
    // The sync comes before the weights are read, so that they are taken from up-to-date
    // attributes.
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::NodesAndEdges);
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    // Weights that cannot be used are refused here, before the search starts and while a Python
    // error can still be raised.
    const std::vector<double> weights = covering::node_weights_or_refuse(g, store, weight);
    algo::WeightedClique best;
    {
      py::ReleaseGil nogil;
      best = algo::max_weight_clique_kernel(store, weights);
    }
    py::Ref members = covering::node_list(Shown(g), best.members);
    py::Ref total = py_f64(best.weight);
    return py::checked(PyTuple_Pack(2, members.get(), total.get())).release();
  });
}

PyMethodDef kWeightedCliqueFunctions[] = {
    {"max_weight_clique", py::as_cfunction(&max_weight_clique), METH_FASTCALL | METH_KEYWORDS,
     "max_weight_clique(g, weight='weight')\n--\n\n(clique in node order, its total node weight)."},
};

const FunctionTableRegistration kRegisterWeightedCliques(kWeightedCliqueFunctions);

}  // namespace

}  // namespace qvx::python
