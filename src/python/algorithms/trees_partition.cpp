// `partition_spanning_tree`: a spanning forest with edges forced in or kept out by one of their
// attributes, returned as a new `Graph` carrying the source's attributes. Weights that are
// infinite, maps or texts that are no number are refused naming the edge before the kernel runs.

#include <Python.h>

#include <string>
#include <utility>
#include <vector>

#include "algorithms/trees/trees.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/trees_graph.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Runs one kernel call inside the weighted entry's three stages. The first callback refuses
// unsuitable graphs, checks the weights and returns a closure; the closure computes the forest;
// the last callback turns the result into a Python graph or raises for a NaN weight. The stages
// share the parsed arguments by reference, and the edges travel as pairs of node names until the
// new graph is made.
const py::Signature kPartitionSig("partition_spanning_tree",
                                  {{"g", true}, {"minimum"}, {"weight"}, {"partition"}, {"ignore_nan"}});

PyObject* partition_spanning_tree(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kPartitionSig, args, nargs, kwnames, a);
    // An argument left out arrives as a null slot, and the default is filled in here; these
    // defaults have to agree with the signature text in the function table.
    const bool minimum = a[1] ? py::arg_bool(a[1], "minimum") : true;
    const std::string weight(a[2] ? py::arg_str(a[2], "weight") : "weight");
    const std::string partition(a[3] ? py::arg_str(a[3], "partition") : "partition");
    const bool ignore_nan = a[4] ? py::arg_bool(a[4], "ignore_nan") : false;
    WeightedCall call;
    call.weight = weight;
    return run_weighted_entry(
               a[0], call,
               [&](GraphRef& g) {
                 // The graph's kind is settled before its simple store is dereferenced and before
                 // any weight is read, so a directed graph with bad weights is refused for being
                 // directed.
                 if (g.is_directed())
                   qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
                 if (g.is_multigraph())
                   qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
                 const qvx_classes::Graph& p = *g.graph_store();
                 check_edge_weights(g, p, weight, true);  // NaN is the kernel's to report
                 // The closure refers to the store, weight and partition instead of copying them,
                 // so it must run before this function returns.
                 return [&p, minimum, &weight, &partition, ignore_nan]() {
                   return algo::kruskal_partition_mst(p, minimum, weight, partition, ignore_nan);
                 };
               },
               [&](GraphRef& g, algo::PartitionForest&& out) {
                 // A reported NaN is raised before the forest is looked at, with the two ends the
                 // kernel recorded for the edge.
                 if (out.nan) raise_partition_nan(g, out.nan->u, out.nan->v);
                 std::vector<std::pair<std::string, std::string>> edges;
                 edges.reserve(out.forest.value.edges.size());
                 // The names are moved out of the kernel's result, which is not read again
                 // afterwards.
                 for (auto& e : out.forest.value.edges) edges.emplace_back(std::move(e.u), std::move(e.v));
                 return tree_graph_from_edges(g, edges);
               })
        .release();
  });
}

PyMethodDef kPartitionFunctions[] = {
    {"partition_spanning_tree", py::as_cfunction(&partition_spanning_tree), METH_FASTCALL | METH_KEYWORDS,
     "partition_spanning_tree(g, minimum=True, weight=\"weight\", partition=\"partition\", ignore_nan=False)\n--\n\n"
     "A minimum or maximum spanning forest taking the edges marked included first and never those marked excluded, "
     "as a new Graph with the source's attributes."},
};

const FunctionTableRegistration kRegisterPartition(kPartitionFunctions);

}  // namespace

}  // namespace qvx::python
