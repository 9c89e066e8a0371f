#pragma once
// Items of the node-data views, one per node name, in the caller's walk over the live names; one
// body for every graph class's state.

#include <Python.h>

#include <string_view>

#include "python/classes/common/binding_class.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python::node_items {

inline py::Ref pair_of(PyObject* a, PyObject* b) { return py::checked(PyTuple_Pack(2, a, b)); }

// What a node's live dict holds, or would hold once made from the store, under `key`; empty when
// absent or when the lookup raises.
template <class S>
py::Ref node_attr_value(const S& s, std::string_view name, PyObject* key) {
  if (py::Ref live = s.by_key(s.node_dicts, name)) {
    PyObject* v = PyDict_GetItemWithError(live.get(), key);
    if (v == nullptr) PyErr_Clear();
    return py::Ref::borrow(v);
  }
  const qvx::runtime::AttrMap* stored = s.inner.node_attrs(name);
  if (stored == nullptr || !PyUnicode_Check(key)) return {};
  Py_ssize_t len = 0;
  const char* text = PyUnicode_AsUTF8AndSize(key, &len);
  if (text == nullptr) {
    PyErr_Clear();
    return {};
  }
  const qvx::runtime::CgseValue* v = stored->get(std::string_view(text, static_cast<std::size_t>(len)));
  return v ? cgse_value_to_py(*v) : py::Ref();
}

// (node, its live attribute dict), the dict made from the store and kept as the node's live dict
// when it has none. Takes `graph` exclusively for this one step (RuntimeError "Already borrowed"
// while it is borrowed elsewhere); the view holds no borrow between steps.
template <class S>
py::Ref data_pair(PyObject* graph, std::string_view name) {
  return with_exclusive_as<S>(graph, [&](S& s) {
    py::Ref attrs = s.materialize_node_py_attrs(name);
    return pair_of(s.py_node_key(name).get(), attrs.get());
  });
}

// (node, value of attribute `key`): from the live dict when the node has one, else the value the
// store holds (what that dict would hold once made), else `deflt`. A raising lookup counts as
// absent. The caller holds the graph borrowed.
template <class S>
py::Ref data_key_pair(const S& s, std::string_view name, PyObject* key, PyObject* deflt) {
  py::Ref node = s.py_node_key(name);
  py::Ref value = node_attr_value(s, name, key);
  return pair_of(node.get(), value ? value.get() : deflt);
}

}  // namespace qvx::python::node_items
