// `minimum_cut` and `minimum_cut_value`: the cut the final residual network of the maximum flow
// gives, its sides as sets of the user's node objects.

#include <Python.h>

#include <vector>

#include "algorithms/flow/flow.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/flow_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// capacity carries no required flag, unlike the other three; the help text gives its default as
// the name "capacity".
const py::Signature kCutSig("minimum_cut", {{"g", true}, {"source", true}, {"sink", true}, {"capacity"}});
const py::Signature kValueSig("minimum_cut_value", {{"g", true}, {"source", true}, {"sink", true}, {"capacity"}});

// Generic in the store, so one kernel serves both the undirected and the directed one. Both entry
// points use it, so they can't disagree on the cut value.
const auto kCutKernel = [](const auto& store, auto s, auto t, auto c) {
  return algo::edmonds_karp_minimum_cut(store, s, t, c);
};

// side holds positions in names, which are not checked here, so each must be below names.size().
// With names {a, b, c} and side {0, 2} the set is {a, c}.
py::Ref side_set(const GraphRef& g, const std::vector<std::string_view>& names, const std::vector<std::uint64_t>& side) {
  py::Ref set = py::checked(PySet_New(nullptr));
  for (const std::uint64_t i : side) {
    py::Ref shown = g.node_display(names[i]);
    // PySet_Add takes its own reference, so shown drops its one at the end of each pass.
    if (PySet_Add(set.get(), shown.get()) < 0) py::throw_already_set();
  }
  return set;
}

PyObject* minimum_cut(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    const flow::FlowArgs a = flow::flow_args(kCutSig, args, nargs, kwnames);
    return flow::run_flow_call(a, kCutKernel,
                               [](GraphRef& g, const flow::FlowStore& store, algo::KernelOutput<algo::MinimumCut>& out) {
                                 // Exactly one store pointer is expected to be set: without an
                                 // undirected store the directed one is dereferenced unchecked.
                                 // The names must come from the store the kernel ran on, or its
                                 // positions would name other nodes.
                                 const std::vector<std::string_view> names =
                                     store.undirected ? store.undirected->node_table().live_names()
                                                      : store.directed->node_table().live_names();
                                 py::Ref source = side_set(g, names, out.value.source_side);
                                 py::Ref sink = side_set(g, names, out.value.sink_side);
                                 py::Ref sides = py::checked(PyTuple_Pack(2, source.get(), sink.get()));
                                 // The value is a float even for whole capacities: a cut of 5
                                 // comes back as 5.0.
                                 py::Ref value = py::checked(PyFloat_FromDouble(out.value.cut_value));
                                 return py::checked(PyTuple_Pack(2, value.get(), sides.get()));
                               })
        .release();
  });
}

// Runs the same kernel as minimum_cut and drops the two sides, saving the sets and display objects
// but not the flow computation.
PyObject* minimum_cut_value(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    const flow::FlowArgs a = flow::flow_args(kValueSig, args, nargs, kwnames);
    return flow::run_flow_call(a, kCutKernel,
                               [](GraphRef&, const flow::FlowStore&, algo::KernelOutput<algo::MinimumCut>& out) {
                                 return py::checked(PyFloat_FromDouble(out.value.cut_value));
                               })
        .release();
  });
}

PyMethodDef kMinimumCutFunctions[] = {
    {"minimum_cut", py::as_cfunction(&minimum_cut), METH_FASTCALL | METH_KEYWORDS,
     "minimum_cut(g, source, sink, capacity=\"capacity\")\n--\n\nReturn the minimum cut value and node partition "
     "between source and sink."},
    {"minimum_cut_value", py::as_cfunction(&minimum_cut_value), METH_FASTCALL | METH_KEYWORDS,
     "minimum_cut_value(g, source, sink, capacity=\"capacity\")\n--\n\nReturn the minimum cut value between "
     "source and sink."},
};

// Must stay below the table it takes; its construction at load time registers both functions.
const FunctionTableRegistration kRegisterMinimumCut(kMinimumCutFunctions);

}  // namespace

}  // namespace qvx::python
