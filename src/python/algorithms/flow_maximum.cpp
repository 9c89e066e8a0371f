// `maximum_flow` and `maximum_flow_value`: the Edmonds-Karp kernel over the graph's store (a
// multigraph's capacity-summing projection), the flow as a dict of dicts in node and row order.

#include <Python.h>

#include <vector>

#include "algorithms/flow/flow.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/flow_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

const py::Signature kFlowSig("maximum_flow", {{"g", true}, {"source", true}, {"sink", true}, {"capacity"}});
const py::Signature kValueSig("maximum_flow_value", {{"g", true}, {"source", true}, {"sink", true}, {"capacity"}});

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// Every node an outer key, every row entry an inner key at 0.0, then each reported flow written
// over its entry (so the orders stay those of the rows).
template <class Store>
py::Ref flow_dict(const GraphRef& g, const Store& store, const std::vector<algo::EdgeFlow>& flows) {
  const std::vector<py::Ref> shown = flow::shown_nodes(g, store);
  const algo::detail::IndexRows rows = [&] {
    if constexpr (std::is_same_v<Store, qvx_classes::DiGraph>)
      return algo::detail::IndexRows(store.node_table(), store.succ_rows());
    else
      return algo::detail::IndexRows(store.node_table(), store.row_table());
  }();
  py::Ref zero = py::checked(PyFloat_FromDouble(0.0));
  py::Ref outer = py::checked(PyDict_New());
  std::vector<py::Ref> inner;
  inner.reserve(shown.size());
  for (std::size_t u = 0; u < shown.size(); ++u) {
    py::Ref d = py::checked(PyDict_New());
    for (const auto v : rows.row(u)) {
      if (v >= shown.size()) qvx::internal_failure("index out of bounds");
      set_item(d.get(), shown[v].get(), zero.get());
    }
    set_item(outer.get(), shown[u].get(), d.get());
    inner.push_back(std::move(d));
  }
  for (const algo::EdgeFlow& f : flows) {
    py::Ref amount = py::checked(PyFloat_FromDouble(f.amount));
    set_item(inner[f.u].get(), shown[f.v].get(), amount.get());
  }
  return outer;
}

PyObject* maximum_flow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    const flow::FlowArgs a = flow::flow_args(kFlowSig, args, nargs, kwnames);
    return flow::run_flow_call(
               a, [](const auto& store, auto s, auto t, auto c) { return algo::maximum_flow_kernel(store, s, t, c); },
               [](GraphRef& g, const flow::FlowStore& store, algo::KernelOutput<algo::MaxFlow>& out) {
                 py::Ref dict = store.undirected ? flow_dict(g, *store.undirected, out.value.edge_flows)
                                                 : flow_dict(g, *store.directed, out.value.edge_flows);
                 py::Ref value = py::checked(PyFloat_FromDouble(out.value.flow_value));
                 return py::checked(PyTuple_Pack(2, value.get(), dict.get()));
               })
        .release();
  });
}

PyObject* maximum_flow_value(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    const flow::FlowArgs a = flow::flow_args(kValueSig, args, nargs, kwnames);
    return flow::run_flow_call(
               a,
               [](const auto& store, auto s, auto t, auto c) {
                 return algo::edmonds_karp_max_flow(store, s, t, c, false);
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
