// `gomory_hu_tree_rust`: Gusfield's tree of the graph's undirected form (a multigraph's parallel
// capacities summed first, a directed pair's two directions merged as the undirected snapshot
// merges them), as a new `Graph` showing the user's node objects.

#include <Python.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/flow/flow.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/projections.hpp"
#include "python/algorithms/flow_entry.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

const py::Signature kTreeSig("gomory_hu_tree_rust", {{"g", true}, {"weight"}});

// Brings each graph kind to one undirected Graph store, so the kernel needs a single form. Simple
// kinds are borrowed and must stay alive through the conversion; the projections are new objects
// owned by the result.
ProjectedStore<qvx_classes::Graph> tree_input(GraphRef& g, std::string_view weight) {
  using P = ProjectedStore<qvx_classes::Graph>;
  switch (g.kind()) {
    case GraphKind::Graph:
      return P::borrowed(g.graph_store());
    case GraphKind::DiGraph:
      return P::borrowed(&g.undirected());
    case GraphKind::MultiGraph:
      return P::owned(std::make_unique<qvx_classes::Graph>(
          qvx_classes::project_multigraph_capacity_sum(*g.multigraph_store(), weight)));
    case GraphKind::MultiDiGraph:
      // Parallel edges are summed per direction before the directions are merged: two edges a->b
      // of 2 and 3 are already one a->b of 5 when to_undirected sees them.
      return P::owned(std::make_unique<qvx_classes::Graph>(
          qvx_classes::project_multidigraph_capacity_sum(*g.multidigraph_store(), weight).to_undirected()));
  }
  // Also closes the path on which no case matched, where there would be no store to return.
  qvx::internal_failure("a graph of one of the four classes");
}

PyObject* gomory_hu_tree_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    PyObject* a[2] = {};
    kTreeSig.bind(args, nargs, kwnames, a);
    // The closures below hold this string by reference, so it has to stay in this frame until
    // run_weighted_entry is done.
    const std::string weight = a[1] != nullptr ? std::string(py::arg_str(a[1], "weight")) : std::string("weight");
    WeightedCall call;
    call.weight = weight;
    // The store travels with the outcome because the conversion still reads node names from it
    // after the kernel has finished.
    struct Ran {
      ProjectedStore<qvx_classes::Graph> store;
      algo::GomoryHuOutcome outcome;
    };
    return run_weighted_entry(
               a[0], call,
               [&](GraphRef& g) {
                 // The input store is built in the capture, that is, while the graph is being
                 // prepared. The closure body, run later, touches only that store and the weight
                 // name, not the GraphRef.
                 return [store = tree_input(g, weight), &weight]() mutable {
                   algo::GomoryHuOutcome o = algo::gomory_hu_tree_kernel(*store, weight);
                   // The store may be moved only now, since the kernel above was reading it.
                   return Ran{std::move(store), std::move(o)};
                 };
               },
               [&](GraphRef& g, Ran&& ran) {
                 // This call does not return, so the tree below is dereferenced only for an
                 // outcome without an unusable value.
                 if (ran.outcome.unusable) flow::raise_unusable_capacity(g, *ran.outcome.unusable, weight);
                 // The objects are listed in the node order of the input store and handed over
                 // together with the tree, so no node has to be looked up by name again.
                 std::vector<py::Ref> shown = flow::shown_nodes(g, *ran.store);
                 return py_graph_from_shown_store(std::move(*ran.outcome.tree), std::move(shown));
               })
        .release();
  });
}

PyMethodDef kGomoryHuFunctions[] = {
    {"gomory_hu_tree_rust", py::as_cfunction(&gomory_hu_tree_rust), METH_FASTCALL | METH_KEYWORDS,
     "gomory_hu_tree_rust(g, weight=\"weight\")\n--\n\nGusfield's Gomory-Hu tree of the graph: n - 1 maximum "
     "flows, each tree edge weighted by its flow value."},
};

// Constructed during static initialization, so the table is handed over without any call from this
// file's functions.
const FunctionTableRegistration kRegisterGomoryHu(kGomoryHuFunctions);

}  // namespace

}  // namespace qvx::python
