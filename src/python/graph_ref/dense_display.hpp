#pragma once
// Results by dense index shown as the graph's own node objects: the node-objects tuple of the
// graph's binding state (one display object per node, made once per node change). Every projection
// of a graph keeps the graph's nodes in the graph's order, so a kernel's dense index on a projection
// is the graph's own.

#include <Python.h>

#include <cstdint>

#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

inline py::Ref display_tuple(const GraphRef& g) {
  if (PyGraph* s = g.graph_state()) return s->node_objects_tuple();
  if (PyDiGraph* s = g.digraph_state()) return s->node_objects_tuple();
  if (PyMultiGraph* s = g.multigraph_state()) return s->node_objects_tuple();
  if (PyMultiDiGraph* s = g.multidigraph_state()) return s->node_objects_tuple();
  qvx::internal_failure("graph reference without a binding state");
}

// The display objects by dense index, borrowed from the tuple it holds.
class DenseDisplay {
 public:
  explicit DenseDisplay(const GraphRef& g) : tuple_(display_tuple(g)), size_(PyTuple_GET_SIZE(tuple_.get())) {}
  PyObject* at(std::uint64_t i) const {
    if (i >= static_cast<std::uint64_t>(size_)) qvx::internal_failure("index out of bounds");
    return PyTuple_GET_ITEM(tuple_.get(), static_cast<Py_ssize_t>(i));
  }
  std::uint64_t size() const noexcept { return static_cast<std::uint64_t>(size_); }

 private:
  py::Ref tuple_;
  Py_ssize_t size_;
};

}  // namespace qvx::python
