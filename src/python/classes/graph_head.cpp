#include "python/classes/graph_head.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "python/py/errors.hpp"
#include "python/py/recursion.hpp"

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

namespace {

// The graphs whose node override is being called on this thread. An override that leads back to its
// own graph (the graph itself, a ring of graphs, an object asking the graph) finds the graph here and
// is answered from the store; a long chain of distinct graphs is bounded by the recursion limit.
thread_local std::vector<const GraphHead*> t_override_calls;

class OverrideCall {
 public:
  explicit OverrideCall(const GraphHead& head) {
    if (std::find(t_override_calls.begin(), t_override_calls.end(), &head) != t_override_calls.end()) return;
    level_.emplace(" while calling a graph's node override");
    t_override_calls.push_back(&head);
  }
  ~OverrideCall() {
    if (level_) t_override_calls.pop_back();  // calls nest, so this graph is the last one
  }
  OverrideCall(const OverrideCall&) = delete;
  OverrideCall& operator=(const OverrideCall&) = delete;

  // False when the call came back to a graph already in its override: answer from the store.
  bool entered() const { return level_.has_value(); }

 private:
  std::optional<py::RecursionLevel> level_;
};

py::Ref node_override(const GraphHead& head) {
  return private_override_object(head, head.node_override_set, kNodeOverrideKey);
}

}  // namespace

std::optional<Py_ssize_t> private_node_override_len(const GraphHead& head) {
  py::Ref o = node_override(head);
  if (!o) return std::nullopt;
  OverrideCall call(head);
  if (!call.entered()) return std::nullopt;
  Py_ssize_t n = PyObject_Length(o.get());
  if (n < 0) py::throw_already_set();
  return n;
}

py::Ref private_node_override_iter(const GraphHead& head) {
  py::Ref o = node_override(head);
  if (!o) return {};
  OverrideCall call(head);
  if (!call.entered()) return {};
  return py::checked(PyObject_GetIter(o.get()));
}

std::optional<bool> private_node_override_contains(const GraphHead& head, PyObject* n) {
  py::Ref o = node_override(head);
  if (!o) return std::nullopt;
  OverrideCall call(head);
  if (!call.entered()) return std::nullopt;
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
