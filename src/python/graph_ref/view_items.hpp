#pragma once
// Items of the node and degree views of a `Graph`, one per node name, in the caller's walk over the
// live names. The DiGraph forms join when that class lands.

#include <Python.h>

#include <cstdint>
#include <string_view>

#include "python/py/ref.hpp"

namespace qvx::python {

struct PyGraph;

struct NodeView {
  // (node, its live attribute dict), the dict made from the store and kept as the node's live dict
  // when it has none. Takes `graph` exclusively for this one step (RuntimeError "Already borrowed"
  // while it is borrowed elsewhere); the view holds no borrow between steps.
  static py::Ref data_iter_next(PyObject* graph, std::string_view name);
  // (node, value of attribute `key`): from the live dict when the node has one, else the value the
  // store holds (what that dict would hold once made), else `deflt`. A raising lookup counts as
  // absent. The caller holds the graph borrowed.
  static py::Ref data_key_iter_next(const PyGraph& s, std::string_view name, PyObject* key, PyObject* deflt);
  static py::Ref data_key_iter_next_none(const PyGraph& s, std::string_view name, PyObject* key);
};

struct DegreeView {
  // (node, degree) of the node at dense index `dense`, a self-loop counted twice; `node` is the
  // object the caller shows for it. The caller holds the graph borrowed.
  static py::Ref iter_next(const PyGraph& s, std::uint64_t dense, PyObject* node);
};

}  // namespace qvx::python
