// `maximum_flow` and `maximum_flow_value`: the Edmonds-Karp kernel over the graph's store (a
// multigraph's capacity-summing projection), the flow as a dict of dicts in node and row order.

#include <Python.h>

#include <vector>

#include "algorithms/flow/flow.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/flow_entry.hpp"
#include "python/graph_ref/dense_display.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

const py::Signature kFlowSig("maximum_flow", {{"g", true}, {"source", true}, {"sink", true}, {"capacity"}});
const py::Signature kValueSig("maximum_flow_value", {{"g", true}, {"source", true}, {"sink", true}, {"capacity"}});

// The dict takes its own references to key and value, so callers keep theirs and drop them as
// usual. A failed insert becomes a C++ exception, which leaves the loops without further checks.
void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// Every node an outer key, every row entry an inner key with its flow (0.0 where none), in node and
// row order. Equal amounts met one after another share one float.
template <class Store>
py::Ref flow_dict(const GraphRef& g, const Store& store, const std::vector<double>& entry_flows) {
  const DenseDisplay shown(g);
  // The two store classes expose their rows under different names, and `if constexpr` compiles
  // only the branch that the store type supports. A directed store is read by successor rows, so
  // the inner keys are the heads of a node's outgoing edges.
  const algo::detail::IndexRows rows = [&] {
    if constexpr (std::is_same_v<Store, qvx_classes::DiGraph>)
      return algo::detail::IndexRows(store.node_table(), store.succ_rows());
    else
      return algo::detail::IndexRows(store.node_table(), store.row_table());
  }();
  const std::uint64_t n = store.node_table().live_count();
  // Nodes are looked up in `shown` by dense index, so a different count would pair flows with the
  // wrong nodes or read past the end.
  if (shown.size() != n) qvx::internal_failure("one display object per node");
  py::GcPause paused;  // only dicts of floats are made: nothing for the collector to find
  py::Ref zero = py::checked(PyFloat_FromDouble(0.0));
  // Starts as the zero object to match last_amount, so the pair is consistent before the first
  // nonzero flow.
  py::Ref last = zero;
  double last_amount = 0.0;
  py::Ref outer = py::checked(PyDict_New());
  // Runs on across all rows and is not reset per node: if the first node has two entries, the
  // second node's first entry reads entry_flows[2].
  std::size_t k = 0;
  for (std::uint64_t u = 0; u < n; ++u) {
    py::Ref d = py::checked(PyDict_New());
    for (const auto v : rows.row(u)) {
      if (v >= n) qvx::internal_failure("index out of bounds");
      // An empty vector is accepted and gives every entry 0.0. A vector that is merely too short
      // also reads as 0.0 here, but the check after the loop then rejects the result.
      const double amount = k < entry_flows.size() ? entry_flows[k] : 0.0;
      ++k;
      PyObject* value = zero.get();
      if (amount != 0.0) {
        // Only the latest nonzero amount is remembered. For 5, 0, 5, 3, 5 the second 5 reuses the
        // first float, because the zero leaves `last` alone, while the 5 after the 3 gets a new
        // one.
        if (amount != last_amount) {
          last = py::checked(PyFloat_FromDouble(amount));
          last_amount = amount;
        }
        value = last.get();
      }
      set_item(d.get(), shown.at(v), value);
    }
    // Set outside the inner loop, so a node with an empty row still appears, with an empty dict.
    set_item(outer.get(), shown.at(u), d.get());
  }
  // The position in the vector is all that ties a flow to its edge, so the counts must agree. With
  // five row entries and four flows, k ends at 5 and the call fails instead of returning a shifted
  // dict.
  if (!entry_flows.empty() && k != entry_flows.size()) qvx::internal_failure("one flow per row entry");
  return outer;
}

PyObject* maximum_flow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    const flow::FlowArgs a = flow::flow_args(kFlowSig, args, nargs, kwnames);
    return flow::run_flow_call(
               a, [](const auto& store, auto s, auto t, auto c) { return algo::maximum_flow_kernel(store, s, t, c); },
               [](GraphRef& g, const flow::FlowStore& store, algo::KernelOutput<algo::MaxFlow>& out) {
                 // Tests `undirected` first, just as run_flow_call did when it picked the kernel's
                 // store, so the flows are read against the rows they were computed on.
                 py::Ref dict = store.undirected ? flow_dict(g, *store.undirected, out.value.entry_flows)
                                                 : flow_dict(g, *store.directed, out.value.entry_flows);
                 py::Ref value = py::checked(PyFloat_FromDouble(out.value.flow_value));
                 // The tuple takes its own references; the local ones are dropped on return, and
                 // release() then passes the tuple's single reference to the interpreter.
                 return py::checked(PyTuple_Pack(2, value.get(), dict.get()));
               })
        .release();
  });
}

PyObject* maximum_flow_value(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    const flow::FlowArgs a = flow::flow_args(kValueSig, args, nargs, kwnames);
    // Goes the same way as maximum_flow but asks the value kernel and ignores the store, so no
    // per-edge Python object is built.
    return flow::run_flow_call(
               a,
               [](const auto& store, auto s, auto t, auto c) {
                 return algo::maximum_flow_value_kernel(store, s, t, c);
               },
               [](GraphRef&, const flow::FlowStore&, algo::KernelOutput<algo::MaxFlow>& out) {
                 return py::checked(PyFloat_FromDouble(out.value.flow_value));
               })
        .release();
  });
}

PyMethodDef kMaximumFlowFunctions[] = {
    {"maximum_flow", py::as_cfunction(&maximum_flow), METH_FASTCALL | METH_KEYWORDS,
     "maximum_flow(g, source, sink, capacity=\"capacity\")\n--\n\nReturn the maximum flow value and flow "
     "dictionary between source and sink."},
    {"maximum_flow_value", py::as_cfunction(&maximum_flow_value), METH_FASTCALL | METH_KEYWORDS,
     "maximum_flow_value(g, source, sink, capacity=\"capacity\")\n--\n\nReturn the maximum flow value between "
     "source and sink."},
};

const FunctionTableRegistration kRegisterMaximumFlow(kMaximumFlowFunctions);

}  // namespace

}  // namespace qvx::python
