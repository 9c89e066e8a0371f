#pragma once
// The object that stands for each named node in one path or distance result: a node the caller
// passed is shown by the caller's object, a node reached through a row by the object that row
// holds for it (the node's display object unless the row shows another one), any other node by
// its display object. Built and read with the interpreter lock held.

#include <Python.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

class NamedDisplay {
 public:
  // `given` (borrowed) shows the node named `given_name`.
  NamedDisplay(const GraphRef& g, std::string_view given_name, PyObject* given);
  // Records the object the row of `owner` shows for `member` under the class's rules (`reverse`:
  // the predecessor row of a directed class), replacing an earlier record of `member`.
  void reached(std::string_view owner, std::string_view member, bool reverse);
  // A new reference to the node's object.
  py::Ref of(const std::string& name) const;

 private:
  const GraphRef& g_;
  std::unordered_map<std::string, py::Ref> shown_;
};

}  // namespace qvx::python
