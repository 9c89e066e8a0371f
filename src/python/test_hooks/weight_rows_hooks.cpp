// Hooks into the attribute syncs, the weight profile, the expanded-row verification and the
// weighted entry protocol (driven by a stand-in kernel that pushes the indices it is given).

#include <string>
#include <vector>

#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weight_rows.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

using qvx::algo::WeightProfile;
using qvx::algo::WeightTotal;

std::string text_arg(PyObject* o) {
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(o, &n);
  if (p == nullptr) py::throw_already_set();
  return std::string(p, static_cast<std::size_t>(n));
}

bool truth_arg(PyObject* o) {
  int t = PyObject_IsTrue(o);
  if (t < 0) py::throw_already_set();
  return t != 0;
}

py::Ref total_to_py(WeightTotal t) {
  py::Ref high = py::checked(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(t >> 64)));
  py::Ref low = py::checked(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(t)));
  py::Ref shift = py::checked(PyLong_FromLong(64));
  py::Ref up = py::checked(PyNumber_Lshift(high.get(), shift.get()));
  return py::checked(PyNumber_Or(up.get(), low.get()));
}

std::optional<qvx::algo::ExpandedRowsTrace> trace_arg(PyObject* o) {
  if (o == Py_None) return std::nullopt;
  qvx::algo::ExpandedRowsTrace t;
  py::Ref it = py::checked(PyObject_GetIter(o));
  while (py::Ref x = py::Ref::steal(PyIter_Next(it.get()))) {
    unsigned long long v = PyLong_AsUnsignedLongLong(x.get());
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
    t.indices.push_back(v);
  }
  if (PyErr_Occurred()) py::throw_already_set();
  t.limit = t.indices.size();
  return t;
}

// classify_weights(values) -> (negative, irregular, non_numeric, total) of one profile over them
PyObject* classify_weights(PyObject*, PyObject* values) {
  return py::guarded_object([&] {
    WeightProfile p;
    py::Ref it = py::checked(PyObject_GetIter(values));
    while (py::Ref x = py::Ref::steal(PyIter_Next(it.get()))) classify_weight_value(x.get(), p);
    if (PyErr_Occurred()) py::throw_already_set();
    py::Ref total = total_to_py(p.total);
    return py::checked(Py_BuildValue("(OOOO)", p.negative ? Py_True : Py_False, p.irregular ? Py_True : Py_False,
                                     p.non_numeric ? Py_True : Py_False, total.get()))
        .release();
  });
}

// verify_rows(g, indices_or_None, weight, allow_negative) -> None, or WeightRowsUnverified
PyObject* verify_rows(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 4) qvx::type_error("verify_rows(g, indices, weight, allow_negative)");
    GraphRef g = extract_graph_ref(args[0]);
    verify_expanded_weight_rows(g, trace_arg(args[1]), text_arg(args[2]), truth_arg(args[3]));
    Py_RETURN_NONE;
  });
}

// invoke_sync(g, edges_only) -> False when the sync met the borrow conflict, else True
PyObject* invoke_sync(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 2) qvx::type_error("invoke_sync(g, edges_only)");
    const SyncOutcome out = invoke_attr_sync(args[0], truth_arg(args[1]) ? AttrSync::Edges : AttrSync::NodesAndEdges);
    return py::Ref::borrow(out == SyncOutcome::Done ? Py_True : Py_False).release();
  });
}

// A multigraph pair: {internal key: the store's map} in key order, or None without an edge.
template <class Store>
py::Ref keyed_pair_attrs(const Store& store, std::string_view u, std::string_view v, bool present) {
  if (!present) return py::Ref::borrow(Py_None);
  py::Ref out = py::checked(PyDict_New());
  for (std::uint64_t k : store.edge_keys_or_empty(u, v)) {
    py::Ref key = py::checked(PyLong_FromUnsignedLongLong(k));
    py::Ref d = attr_map_to_py_dict(*store.edge_attrs(u, v, k));
    if (PyDict_SetItem(out.get(), key.get(), d.get()) < 0) py::throw_already_set();
  }
  return out;
}

// stored_edge_attrs(G, u, v) -> a dict of the store's map of {u, v} (of u -> v for a DiGraph) as it
// is (no sync), or None
PyObject* stored_edge_attrs(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 3) qvx::type_error("stored_edge_attrs(G, u, v)");
    GraphRef g = extract_graph_ref(args[0]);
    const std::string u = node_key_to_string(args[1]), v = node_key_to_string(args[2]);
    const qvx::runtime::AttrMap* m = nullptr;
    if (g.graph_store() != nullptr)
      m = g.graph_store()->edge_attrs(u, v);
    else if (g.digraph_store() != nullptr)
      m = g.digraph_store()->edge_attrs(u, v);
    else if (const auto* mg = g.multigraph_store())
      return keyed_pair_attrs(*mg, u, v, mg->has_edge(u, v)).release();
    else if (const auto* mdg = g.multidigraph_store())
      return keyed_pair_attrs(*mdg, u, v, mdg->has_edge(u, v)).release();
    else
      qvx::type_error("a Graph, DiGraph, MultiGraph or MultiDiGraph");
    if (m == nullptr) Py_RETURN_NONE;
    return attr_map_to_py_dict(*m).release();
  });
}

// stored_node_attrs(G, n) -> a dict of the store's map of node n as it is (no sync), or None
PyObject* stored_node_attrs(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 2) qvx::type_error("stored_node_attrs(G, n)");
    GraphRef g = extract_graph_ref(args[0]);
    const std::string n = node_key_to_string(args[1]);
    const qvx::runtime::AttrMap* m = nullptr;
    if (g.graph_store() != nullptr)
      m = g.graph_store()->node_attrs(n);
    else if (g.digraph_store() != nullptr)
      m = g.digraph_store()->node_attrs(n);
    else
      qvx::type_error("a Graph or DiGraph");
    if (m == nullptr) Py_RETURN_NONE;
    return attr_map_to_py_dict(*m).release();
  });
}

// edge_flush_count(G) -> the graph's count of completed edge flushes
PyObject* edge_flush_count(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    GraphRef r = extract_graph_ref(g);
    std::uint64_t n = 0;
    if (r.graph_state() != nullptr)
      n = r.graph_state()->edge_flush_count;
    else if (r.digraph_state() != nullptr)
      n = r.digraph_state()->edge_flush_count;
    else if (r.multidigraph_state() != nullptr)
      n = r.multidigraph_state()->edge_flush_count;
    else
      qvx::type_error("a Graph, DiGraph or MultiDiGraph");
    return py::checked(PyLong_FromUnsignedLongLong(n)).release();
  });
}

// The stand-in kernel's outcome: what each push answered.
struct FakeRun {
  std::vector<bool> pushed;
};

// run_checked(g, pushes, weight, allow_negative, check_rows, edges_only, callback, fail)
// runs the weighted entry protocol around a kernel that pushes each index of `pushes`; after the
// first push (or before any, when there are none) it calls `callback()` with the lock taken back,
// unless it is None; with `fail` it then fails with RodozezUNoPath "no path". Returns the push answers.
PyObject* run_checked(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 8)
      qvx::type_error("run_checked(g, pushes, weight, allow_negative, check_rows, edges_only, callback, fail)");
    std::vector<std::uint64_t> pushes;
    if (auto t = trace_arg(args[1])) pushes = std::move(t->indices);
    std::string weight = text_arg(args[2]);
    WeightedCall call;
    call.weight = weight;
    call.allow_negative = truth_arg(args[3]);
    call.check_rows = truth_arg(args[4]);
    call.sync = truth_arg(args[5]) ? AttrSync::Edges : AttrSync::NodesAndEdges;
    PyObject* callback = args[6] == Py_None ? nullptr : args[6];
    bool fail = truth_arg(args[7]);
    auto prepare = [&](GraphRef&) {
      return [&pushes, callback, fail]() {
        FakeRun run;
        auto call_back = [&] {
          if (callback == nullptr) return;
          PyGILState_STATE st = PyGILState_Ensure();
          PyObject* r = PyObject_CallNoArgs(callback);
          if (r == nullptr)
            PyErr_WriteUnraisable(callback);
          else
            Py_DECREF(r);
          PyGILState_Release(st);
        };
        if (pushes.empty()) call_back();
        for (std::size_t i = 0; i < pushes.size(); ++i) {
          run.pushed.push_back(qvx::algo::visit_trace_push(pushes[i]));
          if (i == 0) call_back();
        }
        if (fail) qvx::throw_error(ErrorKind::GraphNoPath, "no path");
        return run;
      };
    };
    auto convert = [](GraphRef&, FakeRun&& run) {
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(run.pushed.size())));
      for (std::size_t i = 0; i < run.pushed.size(); ++i)
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i),
                        py::Ref::borrow(run.pushed[i] ? Py_True : Py_False).release());
      return out;
    };
    return run_weighted_entry(args[0], call, prepare, convert).release();
  });
}

}  // namespace

QVX_TEST_HOOK("classify_weights", classify_weights, METH_O);
QVX_TEST_HOOK("verify_rows", verify_rows, METH_FASTCALL);
QVX_TEST_HOOK("invoke_sync", invoke_sync, METH_FASTCALL);
QVX_TEST_HOOK("stored_edge_attrs", stored_edge_attrs, METH_FASTCALL);
QVX_TEST_HOOK("stored_node_attrs", stored_node_attrs, METH_FASTCALL);
QVX_TEST_HOOK("edge_flush_count", edge_flush_count, METH_O);
QVX_TEST_HOOK("run_checked", run_checked, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
