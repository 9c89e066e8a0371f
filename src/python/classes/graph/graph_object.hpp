#pragma once
// The `Graph` object: the state, the borrow flag, the instance dict and weak-reference slots.

#include <Python.h>

#include <memory>
#include <utility>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/py/borrow.hpp"

namespace qvx::python {

using GraphObject = BindingObject<PyGraph>;

template <>
struct BindingClass<PyGraph> {
  static constexpr py::ClassId id = py::ClassId::Graph;
  static constexpr const char* name = "Graph";
};

PyTypeObject* graph_type();
// A new instance of `cls` (Graph or a subclass) owning `state`; the state is released on failure.
inline py::Ref new_graph_object(PyTypeObject* cls, std::unique_ptr<PyGraph> state) {
  return new_binding_object(cls, std::move(state));
}
inline bool is_graph(PyObject* o) noexcept { return is_binding<PyGraph>(o); }
// The object as a Graph; TypeError "'X' object cannot be converted to 'Graph'" otherwise.
inline GraphObject* as_graph(PyObject* o) { return as_binding<PyGraph>(o); }

// An iterator over the node display objects in node order (no private override): the node-key
// mirror's own, or, while two nodes share one mirror entry, a guarded one over a snapshot, which fails
// like the mirror's once the nodes change.
py::Ref graph_node_iter(PyObject* graph);

// A method body under a shared or exclusive borrow of `self`.
template <class F>
decltype(auto) with_shared(PyObject* self, F&& f) {
  return with_shared_borrow(as_graph(self), std::forward<F>(f));
}
template <class F>
decltype(auto) with_exclusive(PyObject* self, F&& f) {
  return with_exclusive_borrow(as_graph(self), std::forward<F>(f));
}

inline PyObject* none_result() { Py_RETURN_NONE; }

}  // namespace qvx::python
