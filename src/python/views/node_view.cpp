// NodeView: G.nodes. Membership, length, iteration in node order (the node-key mirror's own dict
// iterator, so a node mutation fails the iteration as a dict would), G.nodes[n] as the node's live
// attribute dict, and the data forms G.nodes(data=..., default=...).

#include <string>

#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/view_object.hpp"

namespace qvx::python::views {

namespace {

constexpr py::ClassId kId = py::ClassId::NodeView;

ViewObject* self_view(PyObject* o) { return as_view(o, kId); }

// The item of one node under the view's data request.
py::Ref node_item(PyGraph& s, const ViewObject* v, std::string_view key) {
  py::Ref node = s.py_node_key(key);
  if (v->kind == DataKind::NoData) return node;
  // Attributes held only in the store count too: the live dict is made from them.
  py::Ref attrs = s.materialize_node_py_attrs(key);
  if (v->kind == DataKind::AllData) return py::checked(PyTuple_Pack(2, node.get(), attrs.get()));
  PyObject* val = PyDict_GetItemWithError(attrs.get(), v->attr);
  if (val == nullptr && PyErr_Occurred()) py::throw_already_set();
  if (val == nullptr) val = v->deflt ? v->deflt : Py_None;
  return py::checked(PyTuple_Pack(2, node.get(), val));
}

PyObject* nv_iter(PyObject* self) {
  return py::guarded_object([&] {
    ViewObject* v = self_view(self);
    if (v->kind == DataKind::NoData) {
      py::Ref mirror = with_shared(v->graph, [](PyGraph& s) { return s.node_key_mirror_dict(); });
      return py::checked(PyObject_GetIter(mirror.get())).release();
    }
    std::uint64_t seq = 0, len = 0;
    py::Ref items = with_exclusive(v->graph, [&](PyGraph& s) {
      seq = s.nodes_seq;
      len = s.inner.node_count();
      py::Ref out = py::checked(PyList_New(0));
      for (std::string_view key : s.inner.nodes()) {
        py::Ref item = node_item(s, v, key);
        if (PyList_Append(out.get(), item.get()) < 0) py::throw_already_set();
      }
      return out;
    });
    return make_node_view_iterator(items.get(), v->graph, len, seq, false).release();
  });
}

Py_ssize_t nv_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&] {
    return with_shared(self_view(self)->graph,
                       [](PyGraph& s) { return static_cast<Py_ssize_t>(s.inner.node_count()); });
  });
}

int nv_contains(PyObject* self, PyObject* n) {
  return py::guarded_int(
      [&] { return with_shared(self_view(self)->graph, [&](PyGraph& s) { return s.contains_node(n) ? 1 : 0; }); });
}

// The live attribute dict of n, or an empty Ref for an absent node.
py::Ref node_attrs(ViewObject* v, PyObject* n) {
  std::string key = node_key_to_string(n);
  return with_exclusive(v->graph, [&](PyGraph& s) -> py::Ref {
    if (!s.has_key(key)) return {};
    return s.materialize_node_py_attrs(key);
  });
}

PyObject* nv_getitem(PyObject* self, PyObject* n) {
  return py::guarded_object([&] {
    ViewObject* v = self_view(self);
    py::Ref d = node_attrs(v, n);
    if (!d) {
      PyErr_SetObject(PyExc_KeyError, n);
      py::throw_already_set();
    }
    return d.release();
  });
}

const py::Signature kGetSig("NodeView.get", {{"n", true}, {"default"}});
PyObject* nv_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kGetSig, args, nargs, kwnames, a);
    py::Ref d = node_attrs(self_view(self), a[0]);
    if (!d) return Py_NewRef(a.has(1) ? a[1] : Py_None);
    return d.release();
  });
}

const py::Signature kCallSig("NodeView.__call__", {{"data"}, {"default"}});
PyObject* nv_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&] {
    static const char* names[] = {"data", "default", nullptr};
    PyObject* data = nullptr;
    PyObject* deflt = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:__call__", const_cast<char**>(names), &data, &deflt))
      py::throw_already_set();
    ViewObject* v = self_view(self);
    DataKind k = parse_view_data_arg(data);
    return new_view(kId, v->graph, k, k == DataKind::Attr ? data : nullptr, k == DataKind::Attr ? deflt : nullptr)
        .release();
  });
}

const py::Signature kDataSig("NodeView.data", {{"data"}, {"default"}});
PyObject* nv_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kDataSig, args, nargs, kwnames, a);
    PyObject* data = a.has(0) ? a[0] : Py_True;
    DataKind k = parse_view_data_arg(data);
    ViewObject* v = self_view(self);
    return new_view(kId, v->graph, k, k == DataKind::Attr ? data : nullptr, k == DataKind::Attr ? a[1] : nullptr)
        .release();
  });
}

PyObject* collect(PyObject* self, DataKind kind) {
  return py::guarded_object([&] {
    ViewObject* v = self_view(self);
    return with_exclusive(v->graph, [&](PyGraph& s) {
      py::Ref out = py::checked(PyList_New(0));
      ViewObject probe = *v;
      probe.kind = kind;
      for (std::string_view key : s.inner.nodes()) {
        py::Ref item = kind == DataKind::Attr ? s.materialize_node_py_attrs(key) : node_item(s, &probe, key);
        if (PyList_Append(out.get(), item.get()) < 0) py::throw_already_set();
      }
      return out.release();
    });
  });
}
PyObject* nv_keys(PyObject* self, PyObject*) { return collect(self, DataKind::NoData); }
PyObject* nv_values(PyObject* self, PyObject*) { return collect(self, DataKind::Attr); }
PyObject* nv_items(PyObject* self, PyObject*) { return collect(self, DataKind::AllData); }

PyObject* nv_repr(PyObject* self) {
  return py::guarded_object([&] {
    py::Ref keys = py::Ref::steal(nv_keys(self, nullptr));
    if (!keys) py::throw_already_set();
    py::Ref tup = py::checked(PyList_AsTuple(keys.get()));
    std::string t = "NodeView(" + py::repr_of(tup.get()) + ")";
    return py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size()))).release();
  });
}

PyObject* nv_sub(PyObject* a, PyObject* b) { return view_set_op(a, b, '-'); }
PyObject* nv_and(PyObject* a, PyObject* b) { return view_set_op(a, b, '&'); }
PyObject* nv_or(PyObject* a, PyObject* b) { return view_set_op(a, b, '|'); }
PyObject* nv_xor(PyObject* a, PyObject* b) { return view_set_op(a, b, '^'); }

PyMethodDef g_methods[] = {
    {"get", py::as_cfunction(&nv_get), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"data", py::as_cfunction(&nv_data), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"keys", &nv_keys, METH_NOARGS, nullptr},
    {"values", &nv_values, METH_NOARGS, nullptr},
    {"items", &nv_items, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&view_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&view_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&view_clear)},
    {Py_tp_methods, g_methods},
    {Py_tp_iter, reinterpret_cast<void*>(&nv_iter)},
    {Py_tp_call, reinterpret_cast<void*>(&nv_call)},
    {Py_tp_repr, reinterpret_cast<void*>(&nv_repr)},
    {Py_mp_length, reinterpret_cast<void*>(&nv_len)},
    {Py_sq_length, reinterpret_cast<void*>(&nv_len)},
    {Py_mp_subscript, reinterpret_cast<void*>(&nv_getitem)},
    {Py_sq_contains, reinterpret_cast<void*>(&nv_contains)},
    {Py_nb_subtract, reinterpret_cast<void*>(&nv_sub)},
    {Py_nb_and, reinterpret_cast<void*>(&nv_and)},
    {Py_nb_or, reinterpret_cast<void*>(&nv_or)},
    {Py_nb_xor, reinterpret_cast<void*>(&nv_xor)},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(ViewObject)), 0,
                           Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};
const bool g_registered = [] { return py::register_class_impl(kId, &g_impl); }();

}  // namespace

py::Ref make_node_view(PyObject* graph) { return new_view(kId, graph); }

}  // namespace qvx::python::views
