#pragma once
// The `MultiGraph` object: the state, the borrow flag, the instance dict and weak-reference slots.

#include <Python.h>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"

namespace qvx::python {

using MultiGraphObject = BindingObject<PyMultiGraph>;

template <>
struct BindingClass<PyMultiGraph> {
  static constexpr py::ClassId id = py::ClassId::MultiGraph;
  static constexpr const char* name = "MultiGraph";
};

inline bool is_multigraph(PyObject* o) noexcept { return is_binding<PyMultiGraph>(o); }

// Insertion (`attr` may be nullptr: no attributes; `key` nullptr: none given). add_edge_impl returns
// the key object of the edge.
py::Ref add_edge_impl(PyMultiGraph& s, PyObject* u, PyObject* v, PyObject* key, PyObject* attr);
// The keyless form the shared per-item adders call.
inline void add_edge_impl(PyMultiGraph& s, PyObject* u, PyObject* v, PyObject* attr) {
  add_edge_impl(s, u, v, nullptr, attr);
}
// Integer endpoints with an int or str key and no attributes on a fresh pair: the key object, or an
// empty Ref when the edge is not one this path adds (nothing changed then).
py::Ref fast_add_explicit_edge_impl(PyMultiGraph& s, PyObject* u, PyObject* v, PyObject* key);
void add_edges_from_impl(PyMultiGraph& s, PyObject* ebunch, PyObject* attr);
void add_nodes_from_impl(PyMultiGraph& s, PyObject* nodes, PyObject* attr);
void fill_from_incoming(PyMultiGraph& s, PyObject* data);

}  // namespace qvx::python
