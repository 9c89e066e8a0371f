#pragma once
// The `DiGraph` object: the state, the borrow flag, the instance dict and weak-reference slots.

#include <Python.h>

#include <memory>
#include <utility>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"

namespace qvx::python {

using DiGraphObject = BindingObject<PyDiGraph>;

template <>
struct BindingClass<PyDiGraph> {
  static constexpr py::ClassId id = py::ClassId::DiGraph;
  static constexpr const char* name = "DiGraph";
};

inline PyTypeObject* digraph_type() { return py::type_object(py::ClassId::DiGraph); }
inline bool is_digraph(PyObject* o) noexcept { return is_binding<PyDiGraph>(o); }
// The object as a DiGraph; TypeError "'X' object cannot be converted to 'DiGraph'" otherwise.
inline DiGraphObject* as_digraph(PyObject* o) { return as_binding<PyDiGraph>(o); }
// A new instance of `cls` (DiGraph or a subclass) owning `state`; the state is released on failure.
inline py::Ref new_digraph_object(PyTypeObject* cls, std::unique_ptr<PyDiGraph> state) {
  return new_binding_object(cls, std::move(state));
}

// Single and iterable insertion (`attr` may be nullptr: no attributes).
void add_edge_impl(PyDiGraph& s, PyObject* u, PyObject* v, PyObject* attr);
void add_edges_from_impl(PyDiGraph& s, PyObject* ebunch, PyObject* attr);
void add_nodes_from_impl(PyDiGraph& s, PyObject* nodes, PyObject* attr);
// Reads constructor input that is no graph into a new graph's state.
void fill_from_incoming(PyDiGraph& s, PyObject* data);

}  // namespace qvx::python
