// `edge_connectivity` and `is_k_edge_connected`: Edmonds-Karp flows over the graph's store, a
// multigraph's pairs carrying the sums of their parallel capacities. Both read edge attributes, so
// pending Python-side edits reach the store first.

#include <Python.h>

#include <cstdint>
#include <string>
#include <utility>

#include "algorithms/connectivity/edge_connectivity.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/flow_entry.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

const py::Signature kEdgeConnectivitySig("edge_connectivity", {{"g", true}, {"s"}, {"t"}, {"cutoff"}});
const py::Signature kIsKEdgeConnectedSig("is_k_edge_connected", {{"g", true}, {"k", true}});

// One constant serves as the synced attribute, the one flow_store builds from and the one named to
// flow_output. If these differed, the flow could run on values that were never synced.
constexpr std::string_view kCapacity = "capacity";
constexpr std::string_view kWeight = "weight";

PyObject* edge_connectivity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kEdgeConnectivitySig, args, nargs, kwnames, a);
    // The converted number is thrown away; the call only makes a cutoff of the wrong type fail as
    // a bad argument. A proper number is still refused below as not supported.
    if (a.has(3)) (void)py::arg_f64(a[3], "cutoff");
    WeightedCall call;
    call.weight = kCapacity;
    // The kernel returns its outcome together with the store it ran on, so the store lives on
    // until the conversion step has finished with the outcome.
    struct Ran {
      flow::FlowStore store;
      algo::FlowOutcome<double> outcome;
    };
    return run_weighted_entry(
               a[0], call,
               [&](GraphRef& g) {
                 // These rules are checked once the graph has been taken, whereas minimum_node_cut
                 // checks its own before looking at g.
                 if (a.has(1) != a.has(2))
                   qvx::throw_error(ErrorKind::GraphError, "Both s and t must be specified, or neither.");
                 if (a.has(3))
                   qvx::throw_error(ErrorKind::GraphNotImplemented,
                                    "quorvex currently does not support the cutoff parameter for edge_connectivity");
                 std::pair<std::string, std::string> st;
                 // This flag, not the contents of st, tells the kernel which form was asked for;
                 // without terminals st is left as constructed.
                 const bool pair = a.has(1);
                 if (pair) st = check_flow_terminals(g, a[1], a[2]);
                 // flow_store is called while the callable is being made, in the prepare step, so
                 // the flow itself works on a finished store. The lambda is mutable because its
                 // body moves the store out, which also means it can run only once.
                 return [store = flow::flow_store(g, kCapacity), st = std::move(st), pair]() mutable {
                   algo::FlowOutcome<double> o;
                   // A store is either undirected or directed. The undirected side is tested
                   // first, and the directed one is dereferenced only when that test fails.
                   if (store.undirected)
                     o = pair ? algo::edmonds_karp_edge_connectivity(*store.undirected, st.first, st.second, kCapacity)
                              : algo::edmonds_karp_global_edge_connectivity(*store.undirected, kCapacity);
                   else
                     o = pair ? algo::edmonds_karp_edge_connectivity_digraph(*store.directed, st.first, st.second,
                                                                             kCapacity)
                              : algo::edmonds_karp_global_edge_connectivity_directed(*store.directed, kCapacity);
                   // The flow has to be finished before the store is moved, since the kernels
                   // above read it through the captured variable.
                   return Ran{std::move(store), std::move(o)};
                 };
               },
               [&](GraphRef& g, Ran&& ran) {
                 const double value = flow::flow_output(g, ran.outcome, kCapacity).value;
                 return py::checked(PyFloat_FromDouble(value));
               })
        .release();
  });
}

PyObject* is_k_edge_connected(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kIsKEdgeConnectedSig, args, nargs, kwnames, a);
    // k is read before the graph, so a k that cannot be converted is reported first, whatever g
    // is.
    const std::uint64_t k = py::arg_u64(a[1], "k");
    WeightedCall call;
    call.weight = kWeight;
    struct Ran {
      flow::FlowStore store;
      algo::FlowOutcome<bool> outcome;
    };
    return run_weighted_entry(
               a[0], call,
               [&](GraphRef& g) {
                 // The kernel below dereferences store.undirected without a test and depends on
                 // directed graphs having been turned away here.
                 if (g.is_directed())
                   qvx::throw_error(ErrorKind::GraphNotImplemented,
                                    "is_k_edge_connected is not implemented for directed graphs.");
                 // Works like the callable in edge_connectivity: store built up front, moved out
                 // with the outcome, one run only.
                 return [store = flow::flow_store(g, kWeight), k]() mutable {
                   algo::FlowOutcome<bool> o = algo::is_k_edge_connected_kernel(*store.undirected, k);
                   return Ran{std::move(store), std::move(o)};
                 };
               },
               [&](GraphRef& g, Ran&& ran) {
                 // Py_True and Py_False are shared objects that this code does not own. Borrowing
                 // wraps one in a Ref, and the release below then hands the caller a reference as
                 // for any other result.
                 return py::Ref::borrow(flow::flow_output(g, ran.outcome, kWeight).value ? Py_True : Py_False);
               })
        .release();
  });
}

// Each docstring's first line is the text signature CPython shows, so a changed parameter has to
// be changed there and in the py::Signature.
PyMethodDef kEdgeConnectivityFunctions[] = {
    {"edge_connectivity", py::as_cfunction(&edge_connectivity), METH_FASTCALL | METH_KEYWORDS,
     "edge_connectivity(g, s=None, t=None, cutoff=None)\n--\n\nThe maximum flow between s and t under the edges' "
     "\"capacity\" (1.0 where missing), or the least such value over the whole graph when neither is given."},
    {"is_k_edge_connected", py::as_cfunction(&is_k_edge_connected), METH_FASTCALL | METH_KEYWORDS,
     "is_k_edge_connected(g, k)\n--\n\nWhether the edge connectivity of an undirected graph under the edges' "
     "\"weight\" is at least k."},
};

// Has to stay after the table it registers, because initialisation follows the order of
// definition.
const FunctionTableRegistration kRegisterEdgeConnectivity(kEdgeConnectivityFunctions);

}  // namespace

}  // namespace qvx::python
