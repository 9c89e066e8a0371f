// DegreeView: G.degree. Unweighted degrees read from the store at each call (a self-loop counts
// twice); weighted degrees are the package's Python layer's, so `weight` is accepted and unused.

#include <string>

#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/view_items.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/atomic_tuples.hpp"
#include "python/py/gc_pause.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/view_object.hpp"
#include "runtime/error.hpp"

namespace qvx::python::views {

namespace {

constexpr py::ClassId kId = py::ClassId::DegreeView;

ViewObject* dv(PyObject* o) { return as_view(o, kId); }

[[noreturn]] void not_found(PyObject* n) {
  qvx::throw_error(qvx::ErrorKind::NodeNotFound, "The node " + py::repr_of(n) + " is not in the graph.");
}

py::Ref degree_int(PyGraph& s, std::string_view key) {
  return py::checked(PyLong_FromUnsignedLongLong(s.inner.degree(key)));
}

PyObject* dv_getitem(PyObject* self, PyObject* n) {
  return py::guarded_object([&] {
    ViewObject* v = dv(self);
    NodeKeyBuffer buf;
    std::string_view key = node_key_to_string_inline(n, buf);
    return with_shared(v->graph, [&](PyGraph& s) {
      if (!s.has_key(key)) not_found(n);
      return degree_int(s, key).release();
    });
  });
}

PyObject* dv_iter(PyObject* self) {
  return py::guarded_object([&] {
    ViewObject* v = dv(self);
    py::Ref items = with_shared(v->graph, [&](PyGraph& s) {
      py::Ref objs = s.node_objects_tuple();
      const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
      const std::vector<std::uint64_t> degrees = s.inner.dense_degrees();
      if (degrees.size() != static_cast<std::size_t>(n)) qvx::internal_failure("index out of bounds");
      py::GcPause pause;
      py::Ref out = py::checked(PyList_New(n));
      for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* t = PyTuple_New(2);
        if (t == nullptr) py::throw_already_set();
        PyList_SET_ITEM(out.get(), i, t);
        PyObject* d = PyLong_FromUnsignedLongLong(degrees[static_cast<std::size_t>(i)]);
        if (d == nullptr) py::throw_already_set();
        PyTuple_SET_ITEM(t, 0, Py_NewRef(PyTuple_GET_ITEM(objs.get(), i)));
        PyTuple_SET_ITEM(t, 1, d);
        py::untrack_if_atomic(t);
      }
      return out;
    });
    return make_node_view_iterator(items.get(), nullptr, 0, 0, false).release();
  });
}

Py_ssize_t dv_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&] {
    return with_shared(dv(self)->graph, [](PyGraph& s) { return static_cast<Py_ssize_t>(s.inner.node_count()); });
  });
}

int dv_bool(PyObject* self) {
  Py_ssize_t n = dv_len(self);
  return n < 0 ? -1 : (n != 0);
}

PyObject* dv_repr(PyObject* self) {
  return py::guarded_object([&] {
    py::Ref d = with_shared(dv(self)->graph, [](PyGraph& s) {
      py::Ref out = py::checked(PyDict_New());
      for (std::string_view key : s.inner.nodes()) {
        py::Ref node = s.py_node_key(key);
        if (PyDict_SetItem(out.get(), node.get(), degree_int(s, key).get()) < 0) py::throw_already_set();
      }
      return out;
    });
    std::string t = "DegreeView(" + py::repr_of(d.get()) + ")";
    return py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size()))).release();
  });
}

// view(nbunch=None, weight=None): the view itself, one node's degree, or the list of the bunch's
// (node, degree) pairs in the bunch's order.
PyObject* dv_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&]() -> PyObject* {
    static const char* names[] = {"nbunch", "weight", nullptr};
    PyObject* nbunch = nullptr;
    PyObject* weight = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:__call__", const_cast<char**>(names), &nbunch, &weight))
      py::throw_already_set();
    ViewObject* v = dv(self);
    if (nbunch == nullptr || nbunch == Py_None) return Py_NewRef(self);
    {
      std::optional<std::string> key;
      try {
        key = node_key_to_string(nbunch);
      } catch (const py::ErrorAlreadySet&) {
        PyErr_Clear();  // not a node: try it as a bunch
      }
      if (key) {
        py::Ref d = with_shared(v->graph, [&](PyGraph& s) -> py::Ref {
          if (!s.has_key(*key)) return {};
          return degree_int(s, *key);
        });
        if (d) return d.release();
      }
    }
    py::Ref it = py::Ref::steal(PyObject_GetIter(nbunch));
    if (!it) {
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) py::throw_already_set();
      PyErr_Clear();
      not_found(nbunch);
    }
    py::Ref out = py::checked(PyList_New(0));
    while (PyObject* raw_item = PyIter_Next(it.get())) {
      py::Ref item = py::Ref::steal(raw_item);
      std::string key = node_key_to_string(item.get());
      py::Ref pair = with_shared(v->graph, [&](PyGraph& s) {
        if (!s.has_key(key)) not_found(item.get());
        py::Ref d = degree_int(s, key);
        return py::checked(PyTuple_Pack(2, s.py_node_key(key).get(), d.get()));
      });
      if (PyList_Append(out.get(), pair.get()) < 0) py::throw_already_set();
    }
    if (PyErr_Occurred()) py::throw_already_set();
    return out.release();
  });
}

PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&view_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&view_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&view_clear)},
    {Py_tp_iter, reinterpret_cast<void*>(&dv_iter)},
    {Py_tp_call, reinterpret_cast<void*>(&dv_call)},
    {Py_tp_repr, reinterpret_cast<void*>(&dv_repr)},
    {Py_mp_length, reinterpret_cast<void*>(&dv_len)},
    {Py_sq_length, reinterpret_cast<void*>(&dv_len)},
    {Py_nb_bool, reinterpret_cast<void*>(&dv_bool)},
    {Py_mp_subscript, reinterpret_cast<void*>(&dv_getitem)},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(ViewObject)), 0,
                           Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};
const bool g_registered = [] { return py::register_class_impl(kId, &g_impl); }();

}  // namespace

py::Ref make_degree_view(PyObject* graph) { return new_view(kId, graph); }

}  // namespace qvx::python::views
