#include "python/classes/graph_head.hpp"

#include <utility>

#include "python/py/errors.hpp"

namespace qvx::python {

int traverse_registered_gc_objects(GraphHead& head, visitproc visit, void* arg) {
  if (head.gc_dict) Py_VISIT(head.gc_dict.get());
  std::lock_guard<std::mutex> lk(head.adj_view_lock);
  if (head.adj_view) Py_VISIT(head.adj_view.get());
  return 0;
}

void clear_registered_gc_objects(GraphHead& head) {
  py::Ref d = std::move(head.gc_dict);
  if (d) PyDict_Clear(d.get());
  d.reset();
  py::Ref view;
  {
    std::lock_guard<std::mutex> lk(head.adj_view_lock);
    view = std::move(head.adj_view);
  }
  // Released outside the lock: the view's teardown may reach back into the graph.
  view.reset();
}

py::Ref private_override_object(const GraphHead& head, bool flag, const char* key) {
  if (!flag || !head.gc_dict) return {};
  py::Ref k = py::checked(PyUnicode_FromString(key));
  PyObject* v = PyDict_GetItemWithError(head.gc_dict.get(), k.get());  // borrowed
  if (v == nullptr) {
    if (PyErr_Occurred()) py::throw_already_set();
    return {};
  }
  return py::Ref::borrow(v);
}

std::optional<Py_ssize_t> private_node_override_len(const GraphHead& head) {
  py::Ref o = private_override_object(head, head.node_override_set, kNodeOverrideKey);
  if (!o) return std::nullopt;
  Py_ssize_t n = PyObject_Length(o.get());
  if (n < 0) py::throw_already_set();
  return n;
}

py::Ref private_node_override_iter(const GraphHead& head) {
  py::Ref o = private_override_object(head, head.node_override_set, kNodeOverrideKey);
  if (!o) return {};
  return py::checked(PyObject_GetIter(o.get()));
}

std::optional<bool> private_node_override_contains(const GraphHead& head, PyObject* n) {
  py::Ref o = private_override_object(head, head.node_override_set, kNodeOverrideKey);
  if (!o) return std::nullopt;
  int r = PySequence_Contains(o.get(), n);
  if (r < 0) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      return false;
    }
    py::throw_already_set();
  }
  return r == 1;
}

int traverse_native_base(PyObject* self, traverseproc own, visitproc visit, void* arg) {
  PyTypeObject* t = Py_TYPE(self);
  while (t != nullptr && t->tp_traverse != own) t = t->tp_base;  // up to this system's own class
  while (t != nullptr && t->tp_traverse == own) t = t->tp_base;
  if (t != nullptr && t->tp_traverse != nullptr) return t->tp_traverse(self, visit, arg);
  return 0;
}

}  // namespace qvx::python
