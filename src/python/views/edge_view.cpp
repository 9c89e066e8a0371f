// EdgeView: G.edges. Length, membership, iteration in the canonical edge order (the store's row
// walk), G.edges[u, v] as the edge's live attribute dict, and the data and nbunch call forms.

#include <string>
#include <unordered_set>

#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/view_object.hpp"

namespace qvx::python::views {

namespace {

constexpr py::ClassId kId = py::ClassId::EdgeView;

ViewObject* self_view(PyObject* o) { return as_view(o, kId); }

// The items of the edges in canonical order; with `keys`, only those with an endpoint among them.
py::Ref edge_items(PyGraph& s, const ViewObject* v, const std::unordered_set<std::string>* keys) {
  py::Ref out = py::checked(PyList_New(0));
  for (const auto& e : s.inner.edges_ordered()) {
    if (keys != nullptr && !keys->count(std::string(e.u)) && !keys->count(std::string(e.v))) continue;
    py::Ref u = s.py_node_key(e.u);
    py::Ref w = s.adj_row_key_object(e.u, e.v);
    py::Ref item;
    if (v->kind == DataKind::NoData) {
      item = py::checked(PyTuple_Pack(2, u.get(), w.get()));
    } else if (v->kind == DataKind::AllData) {
      s.mark_edge_dirty_by_key(e.u, e.v);
      py::Ref d = s.materialize_edge_py_attrs(e.u, e.v);
      item = py::checked(PyTuple_Pack(3, u.get(), w.get(), d.get()));
    } else {
      py::Ref val = s.edge_attr_value(e.u, e.v, v->attr);
      PyObject* x = val ? val.get() : (v->deflt ? v->deflt : Py_None);
      item = py::checked(PyTuple_Pack(3, u.get(), w.get(), x));
    }
    if (PyList_Append(out.get(), item.get()) < 0) py::throw_already_set();
  }
  return out;
}

PyObject* ev_iter(PyObject* self) {
  return py::guarded_object([&] {
    ViewObject* v = self_view(self);
    std::uint64_t seq = 0, len = 0;
    py::Ref items = with_exclusive(v->graph, [&](PyGraph& s) {
      seq = s.nodes_seq;
      len = s.inner.node_count();
      return edge_items(s, v, nullptr);
    });
    return make_node_view_iterator(items.get(), v->graph, len, seq, true).release();
  });
}

Py_ssize_t ev_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&] {
    return with_shared(self_view(self)->graph,
                       [](PyGraph& s) { return static_cast<Py_ssize_t>(s.inner.edge_count()); });
  });
}

int ev_bool(PyObject* self) {
  Py_ssize_t n = ev_len(self);
  return n < 0 ? -1 : (n != 0);
}

// (u, v) unpacked as the interpreter's tuple unpacking does.
std::pair<py::Ref, py::Ref> unpack2(PyObject* e) {
  py::Ref seq = py::Ref::steal(PySequence_Tuple(e));
  if (!seq) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      py::raise_type_error(std::string("cannot unpack non-iterable ") + Py_TYPE(e)->tp_name + " object");
    }
    py::throw_already_set();
  }
  Py_ssize_t n = PyTuple_GET_SIZE(seq.get());
  if (n < 2) py::raise_value_error("not enough values to unpack (expected 2, got " + std::to_string(n) + ")");
  if (n > 2) py::raise_value_error("too many values to unpack (expected 2)");
  return {py::Ref::borrow(PyTuple_GET_ITEM(seq.get(), 0)), py::Ref::borrow(PyTuple_GET_ITEM(seq.get(), 1))};
}

PyObject* ev_getitem(PyObject* self, PyObject* e) {
  return py::guarded_object([&] {
    ViewObject* v = self_view(self);
    auto [u, w] = unpack2(e);
    std::string ku = node_key_to_string(u.get()), kv = node_key_to_string(w.get());
    return with_exclusive(v->graph, [&](PyGraph& s) {
      if (!s.inner.has_edge(ku, kv)) {
        PyErr_SetObject(PyExc_KeyError, e);
        py::throw_already_set();
      }
      s.mark_edge_dirty_by_key(ku, kv);
      return s.materialize_edge_py_attrs(ku, kv).release();
    });
  });
}

int ev_contains(PyObject* self, PyObject* e) {
  return py::guarded_int([&] {
    ViewObject* v = self_view(self);
    if (!PyTuple_Check(e) || (PyTuple_GET_SIZE(e) != 2 && PyTuple_GET_SIZE(e) != 3)) return 0;
    std::string ku = node_key_to_string(PyTuple_GET_ITEM(e, 0)), kv = node_key_to_string(PyTuple_GET_ITEM(e, 1));
    return with_shared(v->graph, [&](PyGraph& s) { return s.inner.has_edge(ku, kv) ? 1 : 0; });
  });
}

PyObject* ev_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&] {
    static const char* names[] = {"data", "nbunch", "default", nullptr};
    PyObject* data = nullptr;
    PyObject* nbunch = nullptr;
    PyObject* deflt = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOO:__call__", const_cast<char**>(names), &data, &nbunch, &deflt))
      py::throw_already_set();
    ViewObject* v = self_view(self);
    if (nbunch == nullptr || nbunch == Py_None) {
      DataKind k = parse_view_data_arg(data);
      return new_view(kId, v->graph, k, k == DataKind::Attr ? data : nullptr, k == DataKind::Attr ? deflt : nullptr)
          .release();
    }
    std::unordered_set<std::string> keys;
    {
      py::Ref it = py::checked(PyObject_GetIter(nbunch));
      while (PyObject* raw_item = PyIter_Next(it.get())) {
        py::Ref item = py::Ref::steal(raw_item);
        keys.insert(node_key_to_string(item.get()));
      }
      if (PyErr_Occurred()) py::throw_already_set();
    }
    DataKind k = parse_view_data_arg(data);
    ViewObject probe = *v;
    probe.kind = k;
    probe.attr = k == DataKind::Attr ? data : nullptr;
    probe.deflt = k == DataKind::Attr && deflt != Py_None ? deflt : nullptr;
    return with_exclusive(v->graph, [&](PyGraph& s) { return edge_items(s, &probe, &keys).release(); });
  });
}

PyObject* ev_repr(PyObject* self) {
  return py::guarded_object([&] {
    Py_ssize_t n = ev_len(self);
    if (n < 0) py::throw_already_set();
    std::string t = "EdgeView(" + std::to_string(n) + " edges)";
    return py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size()))).release();
  });
}

PyObject* ev_sub(PyObject* a, PyObject* b) { return view_set_op(a, b, '-'); }
PyObject* ev_and(PyObject* a, PyObject* b) { return view_set_op(a, b, '&'); }
PyObject* ev_or(PyObject* a, PyObject* b) { return view_set_op(a, b, '|'); }
PyObject* ev_xor(PyObject* a, PyObject* b) { return view_set_op(a, b, '^'); }

PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&view_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&view_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&view_clear)},
    {Py_tp_iter, reinterpret_cast<void*>(&ev_iter)},
    {Py_tp_call, reinterpret_cast<void*>(&ev_call)},
    {Py_tp_repr, reinterpret_cast<void*>(&ev_repr)},
    {Py_mp_length, reinterpret_cast<void*>(&ev_len)},
    {Py_sq_length, reinterpret_cast<void*>(&ev_len)},
    {Py_nb_bool, reinterpret_cast<void*>(&ev_bool)},
    {Py_mp_subscript, reinterpret_cast<void*>(&ev_getitem)},
    {Py_sq_contains, reinterpret_cast<void*>(&ev_contains)},
    {Py_nb_subtract, reinterpret_cast<void*>(&ev_sub)},
    {Py_nb_and, reinterpret_cast<void*>(&ev_and)},
    {Py_nb_or, reinterpret_cast<void*>(&ev_or)},
    {Py_nb_xor, reinterpret_cast<void*>(&ev_xor)},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(ViewObject)), 0,
                           Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};
const bool g_registered = [] { return py::register_class_impl(kId, &g_impl); }();

}  // namespace

py::Ref make_edge_view(PyObject* graph) { return new_view(kId, graph); }

}  // namespace qvx::python::views
