// Set algebra of the node views of every class and the edge view of Graph: -, &, | and ^ with
// any iterable, answered by the
// interpreter's own set semantics over the view's elements (node display objects, or (u, v) tuples
// in the canonical edge order) and the other operand's objects as they are. The insertion orders
// below decide which of two equal objects a result keeps: the view's, except in reflected difference.

#include <optional>
#include <type_traits>
#include <vector>

#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/view_classes.hpp"
#include "python/views/view_object.hpp"

namespace qvx::python::views {

namespace {

template <class S>
py::Ref elements(S& s, bool edges) {
  py::Ref out = py::checked(PyList_New(0));
  if constexpr (std::is_same_v<S, PyGraph>) {
    if (edges) {
      for (const auto& e : s.inner.edges_ordered()) {
        py::Ref u = s.py_node_key(e.u);
        py::Ref v = s.adj_row_key_object(e.u, e.v);
        py::Ref t = py::checked(PyTuple_Pack(2, u.get(), v.get()));
        if (PyList_Append(out.get(), t.get()) < 0) py::throw_already_set();
      }
      return out;
    }
  }
  for (std::string_view k : s.inner.node_table().live_names())
    if (PyList_Append(out.get(), s.py_node_key(k).get()) < 0) py::throw_already_set();
  return out;
}

py::Ref set_of(PyObject* list) {
  py::Ref s = py::checked(PySet_New(nullptr));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i)
    if (PySet_Add(s.get(), PyList_GET_ITEM(list, i)) < 0) py::throw_already_set();
  return s;
}

bool in_set(PyObject* set, PyObject* o) {
  int r = PySet_Contains(set, o);
  if (r < 0) py::throw_already_set();
  return r == 1;
}

py::Ref read_all(PyObject* other) {
  py::Ref it = py::checked(PyObject_GetIter(other));
  py::Ref out = py::checked(PyList_New(0));
  while (PyObject* raw_item = PyIter_Next(it.get())) {
    py::Ref item = py::Ref::steal(raw_item);
    if (PyList_Append(out.get(), item.get()) < 0) py::throw_already_set();
  }
  if (PyErr_Occurred()) py::throw_already_set();
  return out;
}

// E filtered by membership in the set of O (difference keeps the absent ones).
py::Ref filter(PyObject* e, PyObject* o_set, bool keep_present) {
  py::Ref out = py::checked(PySet_New(nullptr));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(e); ++i) {
    PyObject* x = PyList_GET_ITEM(e, i);
    if (in_set(o_set, x) == keep_present && PySet_Add(out.get(), x) < 0) py::throw_already_set();
  }
  return out;
}

template <class S>
py::Ref run(PyObject* graph, bool edges, PyObject* other, int op, bool reflected) {
  BindingObject<S>* g = as_binding<S>(graph);
  // The node views hold the graph while the other operand is read, except in reflected difference;
  // the edge view only while its elements are built.
  std::optional<py::SharedBorrow> held;
  py::Ref e;
  if (!edges && !(reflected && op == '-')) {
    held.emplace(g->borrow);
    if (op == '-' || op == '&') {  // forward: O is read before E is built
      py::Ref o = read_all(other);
      py::Ref o_set = set_of(o.get());
      e = elements(*g->state, false);
      return filter(e.get(), o_set.get(), op == '&');
    }
    e = elements(*g->state, false);
  } else {
    py::SharedBorrow b(g->borrow);
    e = elements(*g->state, edges);
  }
  switch (op) {
    case '-': {
      if (reflected) {
        py::Ref e_set = set_of(e.get());
        py::Ref out = py::checked(PySet_New(nullptr));
        py::Ref it = py::checked(PyObject_GetIter(other));
        while (PyObject* raw_item = PyIter_Next(it.get())) {
          py::Ref item = py::Ref::steal(raw_item);
          if (!in_set(e_set.get(), item.get()) && PySet_Add(out.get(), item.get()) < 0) py::throw_already_set();
        }
        if (PyErr_Occurred()) py::throw_already_set();
        return out;
      }
      py::Ref o = read_all(other);
      return filter(e.get(), set_of(o.get()).get(), false);
    }
    case '&': {
      py::Ref o = read_all(other);
      return filter(e.get(), set_of(o.get()).get(), true);
    }
    case '|': {
      py::Ref out = set_of(e.get());
      py::Ref it = py::checked(PyObject_GetIter(other));
      while (PyObject* raw_item = PyIter_Next(it.get())) {
        py::Ref item = py::Ref::steal(raw_item);
        if (PySet_Add(out.get(), item.get()) < 0) py::throw_already_set();
      }
      if (PyErr_Occurred()) py::throw_already_set();
      return out;
    }
    default: {
      py::Ref e_set = set_of(e.get());
      py::Ref o = read_all(other);
      py::Ref o_set = set_of(o.get());
      py::Ref out = filter(e.get(), o_set.get(), false);
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o.get()); ++i) {
        PyObject* x = PyList_GET_ITEM(o.get(), i);
        if (!in_set(e_set.get(), x) && PySet_Add(out.get(), x) < 0) py::throw_already_set();
      }
      return out;
    }
  }
}

}  // namespace

PyObject* view_set_op(py::ClassId id, PyObject* left, PyObject* right, int op) {
  return py::guarded_object([&]() -> PyObject* {
    PyTypeObject* tp = py::type_object(id);
    bool edges = id == py::ClassId::EdgeView;
    auto go = id == py::ClassId::DiNodeView             ? &run<PyDiGraph>
              : id == py::ClassId::MultiGraphNodeView   ? &run<PyMultiGraph>
              : id == py::ClassId::MultiDiGraphNodeView ? &run<PyMultiDiGraph>
                                                        : &run<PyGraph>;
    if (PyObject_TypeCheck(left, tp))
      return go(reinterpret_cast<ViewObject*>(left)->graph, edges, right, op, false).release();
    if (PyObject_TypeCheck(right, tp))
      return go(reinterpret_cast<ViewObject*>(right)->graph, edges, left, op, true).release();
    Py_RETURN_NOTIMPLEMENTED;
  });
}

}  // namespace qvx::python::views
