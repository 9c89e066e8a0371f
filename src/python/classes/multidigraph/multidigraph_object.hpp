#pragma once
// The `MultiDiGraph` object: the state, the borrow flag, the instance dict and weak-reference slots.

#include <Python.h>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"

namespace qvx::python {

using MultiDiGraphObject = BindingObject<PyMultiDiGraph>;

template <>
struct BindingClass<PyMultiDiGraph> {
  static constexpr py::ClassId id = py::ClassId::MultiDiGraph;
  static constexpr const char* name = "MultiDiGraph";
};

inline bool is_multidigraph(PyObject* o) noexcept { return is_binding<PyMultiDiGraph>(o); }

// Insertion (`attr` may be nullptr: no attributes; `key` nullptr: none given). add_edge_impl returns
// the key object of the edge.
py::Ref add_edge_impl(PyMultiDiGraph& s, PyObject* u, PyObject* v, PyObject* key, PyObject* attr);
// The keyless form the shared per-item adders call.
inline void add_edge_impl(PyMultiDiGraph& s, PyObject* u, PyObject* v, PyObject* attr) {
  add_edge_impl(s, u, v, nullptr, attr);
}
void add_edges_from_impl(PyMultiDiGraph& s, PyObject* ebunch, PyObject* attr);
void add_nodes_from_impl(PyMultiDiGraph& s, PyObject* nodes, PyObject* attr);
void fill_from_incoming(PyMultiDiGraph& s, PyObject* data);

}  // namespace qvx::python
