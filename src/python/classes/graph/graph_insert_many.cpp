// add_nodes_from, add_edges_from and update: the batches first, then the per-item loop that owns
// every error message and partial-prefix rule.

#include "python/classes/graph/graph_batch.hpp"
#include "python/classes/graph/graph_insert.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

bool has_items(PyObject* attr) { return attr != nullptr && PyDict_Check(attr) && PyDict_GET_SIZE(attr) > 0; }

py::Ref dict_from(PyObject* src) {
  py::Ref d = py::checked(PyDict_New());
  if (src != nullptr && PyDict_Update(d.get(), src) < 0) py::throw_already_set();
  return d;
}

// dict.update semantics (mappings and iterables of pairs), as the dict method itself does it.
// d.update(src) with src as the one argument, also when src is a tuple.
void dict_method_update(PyObject* d, PyObject* src) {
  py::Ref name = py::checked(PyUnicode_FromString("update"));
  py::Ref r = py::checked(PyObject_CallMethodOneArg(d, name.get(), src));
}

py::Ref next_item(PyObject* it) {
  PyObject* x = PyIter_Next(it);
  if (x == nullptr && PyErr_Occurred()) py::throw_already_set();
  return py::Ref::steal(x);
}

}  // namespace

void add_edges_from_impl(PyGraph& s, PyObject* ebunch, PyObject* attr) {
  const bool common = has_items(attr);
  if (!common) {
    if (collect_plain_edge_batch(s, ebunch) == BatchOutcome::Handled) return;
  }
  if (collect_attr_edge_batch(s, ebunch, common ? attr : nullptr) == BatchOutcome::Handled) return;
  py::Ref it = py::checked(PyObject_GetIter(ebunch));
  while (py::Ref item = next_item(it.get())) {
    PyObject* e = item.get();
    if (!PyTuple_Check(e)) qvx::type_error("each edge must be a tuple (u, v) or (u, v, attr_dict)");
    const Py_ssize_t n = PyTuple_GET_SIZE(e);
    if (n != 2 && n != 3) qvx::value_error("edge tuple must have 2 or 3 elements");
    PyObject* u = PyTuple_GET_ITEM(e, 0);
    PyObject* v = PyTuple_GET_ITEM(e, 1);
    PyObject* dd = n == 3 ? PyTuple_GET_ITEM(e, 2) : nullptr;
    if (!common && dd == nullptr) {
      add_edge_impl(s, u, v, nullptr);
    } else if (!common && PyDict_Check(dd)) {
      add_edge_impl(s, u, v, dd);
    } else {
      py::Ref d = dict_from(common ? attr : nullptr);
      if (dd != nullptr && PyDict_Check(dd)) {
        if (PyDict_Update(d.get(), dd) < 0) py::throw_already_set();
      } else if (dd != nullptr) {
        add_node_impl(s, u, nullptr);
        add_node_impl(s, v, nullptr);
        py::Ref extra = py::checked(PyDict_New());
        dict_method_update(extra.get(), dd);
        if (PyDict_Update(d.get(), extra.get()) < 0) py::throw_already_set();
      }
      add_edge_impl(s, u, v, d.get());
    }
  }
  s.note_edge_mutation();
}

void add_nodes_from_impl(PyGraph& s, PyObject* nodes, PyObject* attr) {
  py::Ref it = py::checked(PyObject_GetIter(nodes));
  while (py::Ref item = next_item(it.get())) {
    PyObject* x = item.get();
    if (PyTuple_Check(x) && PyTuple_GET_SIZE(x) == 2) {
      py::Ref d = dict_from(attr);
      PyObject* nd = PyTuple_GET_ITEM(x, 1);
      if (PyDict_Check(nd) && PyDict_Update(d.get(), nd) < 0) py::throw_already_set();
      add_node_impl(s, PyTuple_GET_ITEM(x, 0), d.get());
    } else {
      add_node_impl(s, x, attr);
    }
  }
  s.note_node_mutation();
}

namespace graph_methods {

const py::Signature kAddEdgesFromSig("Graph.add_edges_from", {{"ebunch_to_add", true}}, true);
QVX_GRAPH_FASTCALL(add_edges_from) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kAddEdgesFromSig, args, nargs, kwnames, a);
    with_exclusive(self, [&](PyGraph& s) { add_edges_from_impl(s, a[0], a.extra); });
    Py_RETURN_NONE;
  });
}

const py::Signature kAddNodesFromSig("Graph.add_nodes_from", {{"nodes_for_adding", true}}, true);
QVX_GRAPH_FASTCALL(add_nodes_from) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kAddNodesFromSig, args, nargs, kwnames, a);
    with_exclusive(self, [&](PyGraph& s) { add_nodes_from_impl(s, a[0], a.extra); });
    Py_RETURN_NONE;
  });
}

const py::Signature kUpdateSig("Graph.update", {{"edges"}, {"nodes"}});
QVX_GRAPH_FASTCALL(update) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kUpdateSig, args, nargs, kwnames, a);
    with_exclusive(self, [&](PyGraph& s) {
      if (a.has(0) && a[0] != Py_None) add_edges_from_impl(s, a[0], nullptr);
      if (a.has(1) && a[1] != Py_None) add_nodes_from_impl(s, a[1], nullptr);
    });
    Py_RETURN_NONE;
  });
}

}  // namespace graph_methods

}  // namespace qvx::python
