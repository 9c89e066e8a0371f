// Hooks that read a DiGraph's whole Python-visible state (nodes, both row sides with the objects
// their cells show and the edge data, overrides, counters) and hand out its live dicts, so tests can
// compare graphs built by different roads before the class has its views.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>
#include <algorithm>

#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/error.hpp"

namespace qvx::python::test_hooks {
namespace {

py::Ref text(std::string_view s) {
  return py::checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

// A plain dict of the edge's data: its live dict's items when it has one, else its stored map.
py::Ref edge_data(const PyDiGraph& s, std::string_view u, std::string_view v) {
  if (py::Ref live = s.live_edge_dict(u, v)) return py::checked(PyDict_Copy(live.get()));
  const auto* m = s.inner.edge_attrs(u, v);
  if (m == nullptr) qvx::internal_failure("row edge in the store");
  return attr_map_to_py_dict(*m);
}

py::Ref node_data(const PyDiGraph& s, std::string_view key) {
  if (py::Ref live = s.by_key(s.node_dicts, key)) return py::checked(PyDict_Copy(live.get()));
  const auto* m = s.inner.node_attrs(key);
  return m != nullptr ? attr_map_to_py_dict(*m) : py::checked(PyDict_New());
}

py::Ref rows(const PyDiGraph& s, RowSide side) {
  py::Ref out = py::checked(PyList_New(0));
  for (std::string_view owner : s.inner.nodes()) {
    auto members = side == RowSide::Succ ? s.inner.successors(owner) : s.inner.predecessors(owner);
    py::Ref cells = py::checked(PyList_New(0));
    for (std::string_view m : members.value_or(std::vector<std::string_view>())) {
      py::Ref shown = s.row_key_object(side, owner, m);
      py::Ref d = side == RowSide::Succ ? edge_data(s, owner, m) : edge_data(s, m, owner);
      py::Ref t = py::checked(PyTuple_Pack(2, shown.get(), d.get()));
      if (PyList_Append(cells.get(), t.get()) < 0) py::throw_already_set();
    }
    py::Ref o = s.py_node_key(owner);
    py::Ref t = py::checked(PyTuple_Pack(2, o.get(), cells.get()));
    if (PyList_Append(out.get(), t.get()) < 0) py::throw_already_set();
  }
  return out;
}

py::Ref overrides(const PairRefMap& m) {
  std::vector<std::tuple<std::string, std::string, PyObject*>> all;
  for (const auto& [k, o] : m) all.emplace_back(k.first, k.second, o.get());
  std::sort(all.begin(), all.end(),
            [](const auto& a, const auto& b) { return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b)); });
  py::Ref out = py::checked(PyList_New(0));
  for (const auto& [a, b, o] : all) {
    py::Ref ta = text(a), tb = text(b);
    py::Ref t = py::checked(PyTuple_Pack(3, ta.get(), tb.get(), o));
    if (PyList_Append(out.get(), t.get()) < 0) py::throw_already_set();
  }
  return out;
}

void put(PyObject* d, const char* k, const py::Ref& v) {
  if (PyDict_SetItemString(d, k, v.get()) < 0) py::throw_already_set();
}

// digraph_state(g): {"nodes": [(node, data)], "succ"/"pred": [(node, [(cell, data)])],
// "succ_overrides"/"pred_overrides": [(owner key, member key, obj)], "nodes_seq", "edges_seq"}.
PyObject* digraph_state(PyObject*, PyObject* g) {
  return py::guarded_object([&] {
    return with_shared_as<PyDiGraph>(g, [&](PyDiGraph& s) {
      py::Ref out = py::checked(PyDict_New());
      py::Ref nodes = py::checked(PyList_New(0));
      for (std::string_view n : s.inner.nodes()) {
        py::Ref o = s.py_node_key(n);
        py::Ref d = node_data(s, n);
        py::Ref t = py::checked(PyTuple_Pack(2, o.get(), d.get()));
        if (PyList_Append(nodes.get(), t.get()) < 0) py::throw_already_set();
      }
      put(out.get(), "nodes", nodes);
      put(out.get(), "succ", rows(s, RowSide::Succ));
      put(out.get(), "pred", rows(s, RowSide::Pred));
      put(out.get(), "succ_overrides", overrides(s.succ_py_keys));
      put(out.get(), "pred_overrides", overrides(s.pred_py_keys));
      put(out.get(), "nodes_seq", py::checked(PyLong_FromUnsignedLongLong(s.nodes_seq)));
      put(out.get(), "edges_seq", py::checked(PyLong_FromUnsignedLongLong(s.edges_seq)));
      return out.release();
    });
  });
}

// digraph_row_dict(g, node, pred): the live successor (or predecessor) row dict of a node.
PyObject* digraph_row_dict(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 3) qvx::type_error("digraph_row_dict(g, node, pred)");
    const bool pred = PyObject_IsTrue(args[2]) == 1;
    return with_exclusive_as<PyDiGraph>(args[0], [&](PyDiGraph& s) {
      auto slot = s.slot_of(node_key_to_string(args[1]));
      if (!slot) qvx::throw_error(qvx::ErrorKind::Key, "no such node");
      return s.live_row_dict(pred ? RowSide::Pred : RowSide::Succ, *slot).release();
    });
  });
}

// digraph_edge_dict(g, u, v): the live dict of edge u -> v, made on first use (what D[u][v] gives).
PyObject* digraph_edge_dict(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 3) qvx::type_error("digraph_edge_dict(g, u, v)");
    return with_exclusive_as<PyDiGraph>(args[0], [&](PyDiGraph& s) {
      const std::string ku = node_key_to_string(args[1]), kv = node_key_to_string(args[2]);
      if (!s.inner.has_edge(ku, kv)) qvx::throw_error(qvx::ErrorKind::Key, "no such edge");
      return s.materialize_edge_py_attrs(ku, kv).release();
    });
  });
}

}  // namespace

QVX_TEST_HOOK("digraph_state", digraph_state, METH_O);
QVX_TEST_HOOK("digraph_row_dict", digraph_row_dict, METH_FASTCALL);
QVX_TEST_HOOK("digraph_edge_dict", digraph_edge_dict, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
