#pragma once
// The key of a node argument that need not be a node of the graph: None is refused as the classes
// refuse it, and an unhashable object with the interpreter's own error, rather than given a key.

#include <Python.h>

#include <string>

#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

inline std::string checked_node_key(PyObject* obj) {
  if (obj == Py_None) qvx::value_error("None cannot be a node");
  if (PyObject_Hash(obj) == -1) py::throw_already_set();
  return node_key_to_string(obj);
}

}  // namespace qvx::python
