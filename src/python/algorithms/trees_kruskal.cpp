// Kruskal's forests for Python: the edge lists `minimum_spanning_edges` / `maximum_spanning_edges`
// and the graphs `minimum_spanning_tree` / `maximum_spanning_tree`. Every entry syncs the graph's
// attribute edits into its store first. A weight that is NaN (unless ignored), infinite, a map or a
// text that is not a number is refused naming its edge, before the kernel runs: reading it as 1.0
// would hand back a forest of weights nobody gave.

#include <Python.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "algorithms/trees/trees.hpp"
#include "classes/graph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/algorithms/trees_graph.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/path_items.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/registry.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Runs Kruskal's method for four Python functions, two returning edge lists and two returning
// graphs. Both shared bodies bind their arguments and give run_weighted_entry two callbacks: the
// first folds the graph to a simple undirected form, checks its weights and returns the kernel
// call, the second turns the forest into Python objects. The folded graph and the weight text are
// used by reference across these steps, so both must stay alive until the result is built. The
// bodies differ on NaN: edge lists refuse or drop it, while trees leave it to the kernel.
const py::Signature kEdgesSigs[] = {
    py::Signature("minimum_spanning_edges",
                  {{"g", true}, {"algorithm"}, {"weight"}, {"keys"}, {"data"}, {"ignore_nan"}}),
    py::Signature("maximum_spanning_edges",
                  {{"g", true}, {"algorithm"}, {"weight"}, {"keys"}, {"data"}, {"ignore_nan"}}),
};
// In both signature arrays index 0 is the minimum form and index 1 the maximum. The shared bodies
// pick with minimum ? 0 : 1, so a changed order would report errors under the wrong function name.
const py::Signature kTreeSigs[] = {
    py::Signature("minimum_spanning_tree", {{"g", true}, {"weight"}}),
    py::Signature("maximum_spanning_tree", {{"g", true}, {"weight"}}),
};

// Called for the edge lists only. spanning_tree has no such check and works on the undirected form
// of whatever graph it gets.
void refuse_directed(const GraphRef& g) {
  if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
}

// p without its NaN-weighted edges: nodes in node order, then edges in edge order holding only the
// weight, so each row lists the later neighbours in p's order; p's policy as it was.
std::unique_ptr<qvx_classes::Graph> copy_without_nan_weights(const qvx_classes::Graph& p, std::string_view weight) {
  // Set aside before the inserts and put back after them, so that filling the copy leaves no mark
  // in its policy.
  qvx::runtime::RuntimePolicy policy = p.runtime_policy().clone();
  auto out = std::make_unique<qvx_classes::Graph>(qvx_classes::Graph::with_policy(p.runtime_policy().clone()));
  // All nodes go in before any edge, so a node whose edges are all NaN still exists in the copy
  // and node order does not depend on which edges were dropped.
  for (std::string_view key : p.nodes()) out->add_node(key, {});
  for (const qvx_classes::EdgeTriple& e : p.edges_ordered()) {
    if (weight_fault(e.attrs, weight) == WeightFault::NaN) continue;
    qvx::runtime::AttrMap m;
    // An edge without the weight is kept with an empty map, so the kernel meets a missing weight
    // just as it would in p.
    if (e.attrs != nullptr)
      if (const qvx::runtime::CgseValue* v = e.attrs->get(weight)) m.insert(weight, *v);
    out->add_edge(e.u, e.v, std::move(m));
  }
  out->set_runtime_policy(std::move(policy));
  return out;
}

// Arguments are converted in signature order and the algorithm name is tested after all of them,
// so a wrongly typed later argument is reported before an unsupported algorithm. The graph is not
// touched until run_weighted_entry.
PyObject* spanning_edges(bool minimum, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<6> a;
  py::bind(kEdgesSigs[minimum ? 0 : 1], args, nargs, kwnames, a);
  const std::string_view algorithm = a[1] ? py::arg_str(a[1], "algorithm") : "kruskal";
  const std::string weight(a[2] ? py::arg_str(a[2], "weight") : "weight");
  // Checked for its type and then dropped: `keys` has no effect on the rows.
  if (a[3]) (void)py::arg_bool(a[3], "keys");
  const bool data = a[4] ? py::arg_bool(a[4], "data") : true;
  const bool ignore_nan = a[5] ? py::arg_bool(a[5], "ignore_nan") : false;
  if (algorithm != "kruskal")
    qvx::value_error("Only 'kruskal' is currently supported for spanning edge generation; got '" +
                     std::string(algorithm) + "'.");
  WeightedCall call;
  call.weight = weight;
  return run_weighted_entry(
             a[0], call,
             [&](GraphRef& g) {
               refuse_directed(g);
               // The fold mode must match the check that follows. With ignore_nan, a pair weighing
               // NaN and 2.0 is represented by the 2.0 edge; without it, the NaN edge is kept so
               // that check_edge_weights can name it.
               const qvx_classes::Graph& p =
                   g.undirected_folded(spanning_fold(minimum, weight, ignore_nan ? SpanningNan::Skip : SpanningNan::Refuse));
               check_edge_weights(g, p, weight, ignore_nan);
               // Made only for ignore_nan, and after the check, so infinite and non-numeric
               // weights are still refused in that mode.
               std::unique_ptr<qvx_classes::Graph> copy = ignore_nan ? copy_without_nan_weights(p, weight) : nullptr;
               // The shared_ptr lets the callable own the filtered copy and still be copyable
               // itself. p and weight are held by reference, which works because
               // run_weighted_entry returns before spanning_edges does.
               return [&p, copy = std::shared_ptr<qvx_classes::Graph>(std::move(copy)), &weight, minimum]() {
                 const qvx_classes::Graph& s = copy ? *copy : p;
                 return minimum ? algo::kruskal_mst(s, weight) : algo::kruskal_max_st(s, weight);
               };
             },
             [&](GraphRef& g, algo::KernelOutput<algo::SpanningForest>&& out) {
               const auto& edges = out.value.edges;
               py::GcPause pause;  // the items hold no cycles; a collection midway would only walk the heap
               // One cache for the whole list, since a node can be an end of many forest edges.
               KeyNameCache keys;
               // The slots start out null, and PyList_SET_ITEM takes over the reference given to
               // it, hence the release(). If a row throws, `list` drops the partly filled list.
               py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(edges.size())));
               for (std::size_t k = 0; k < edges.size(); ++k)
                 PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k),
                                 spanning_edge_to_py_tuple(g, edges[k].u, edges[k].v, data, &keys).release());
               return list;
             })
      .release();
}

// Same two steps as spanning_edges, but the second builds a Graph, and it needs the folded form
// again to copy nodes and stored attributes from it.
PyObject* spanning_tree(bool minimum, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<2> a;
  py::bind(kTreeSigs[minimum ? 0 : 1], args, nargs, kwnames, a);
  const std::string weight(a[1] ? py::arg_str(a[1], "weight") : "weight");
  WeightedCall call;
  call.weight = weight;
  // Carries the folded graph from the first callback to the second. It is set before the kernel
  // call is returned, so it is never null when the result is built.
  const qvx_classes::Graph* projected = nullptr;
  return run_weighted_entry(
             a[0], call,
             [&](GraphRef& g) {
               // AsOne makes a NaN count as 1.0 among parallel edges: for a minimum tree, a pair
               // weighing NaN and 2.0 keeps the NaN edge.
               const qvx_classes::Graph& p = g.undirected_folded(spanning_fold(minimum, weight, SpanningNan::AsOne));
               // The trees refuse what the edge lists refuse; they take no `ignore_nan`, and a NaN
               // weight stays the kernel's to order.
               check_edge_weights(g, p, weight, true);
               projected = &p;
               return [&p, &weight, minimum]() {
                 return minimum ? algo::kruskal_mst(p, weight) : algo::kruskal_max_st(p, weight);
               };
             },
             [&](GraphRef& g, algo::KernelOutput<algo::SpanningForest>&& out) {
               return spanning_tree_graph(g, *projected, out.value, weight);
             })
      .release();
}

// The whole body runs inside guarded_object, because a C++ exception must not pass into the
// interpreter's C code.
PyObject* minimum_spanning_edges(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] { return spanning_edges(true, args, nargs, kwnames); });
}
PyObject* maximum_spanning_edges(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] { return spanning_edges(false, args, nargs, kwnames); });
}
PyObject* minimum_spanning_tree(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] { return spanning_tree(true, args, nargs, kwnames); });
}
PyObject* maximum_spanning_tree(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] { return spanning_tree(false, args, nargs, kwnames); });
}

// CPython takes the part of each text before the -- line as the function's __text_signature__. It
// is plain text, so a changed parameter or default must be edited here as well as in the
// signatures and the bodies above.
PyMethodDef kKruskalFunctions[] = {
    {"minimum_spanning_edges", py::as_cfunction(&minimum_spanning_edges), METH_FASTCALL | METH_KEYWORDS,
     "minimum_spanning_edges(g, algorithm=\"kruskal\", weight=\"weight\", keys=True, data=True, ignore_nan=False)\n--"
     "\n\nThe edges of a minimum spanning forest by Kruskal's method, in acceptance order."},
    {"maximum_spanning_edges", py::as_cfunction(&maximum_spanning_edges), METH_FASTCALL | METH_KEYWORDS,
     "maximum_spanning_edges(g, algorithm=\"kruskal\", weight=\"weight\", keys=True, data=True, ignore_nan=False)\n--"
     "\n\nThe edges of a maximum spanning forest by Kruskal's method, in acceptance order."},
    {"minimum_spanning_tree", py::as_cfunction(&minimum_spanning_tree), METH_FASTCALL | METH_KEYWORDS,
     "minimum_spanning_tree(g, weight=\"weight\")\n--\n\nA minimum spanning forest as a new Graph."},
    {"maximum_spanning_tree", py::as_cfunction(&maximum_spanning_tree), METH_FASTCALL | METH_KEYWORDS,
     "maximum_spanning_tree(g, weight=\"weight\")\n--\n\nA maximum spanning forest as a new Graph."},
};

// A static object, so the table is handed over while the module's statics are initialised, with no
// explicit call.
const FunctionTableRegistration kRegisterKruskal(kKruskalFunctions);

}  // namespace

}  // namespace qvx::python
