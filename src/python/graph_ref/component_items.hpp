#pragma once
// Components back to Python, one component per item: every node as the graph argument's display
// object, in the component's order. The list members keep that order; the set members collapse
// equal display objects and follow the set's own order. Components come as owned keys, borrowed key
// texts, or dense indices into a node-name list (an index beyond it is an internal failure).
// Complexity of each: O(component size).

#include <Python.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "python/py/ref.hpp"

namespace qvx::python {

class GraphRef;

using OwnedKeys = std::span<const std::string>;
using BorrowedKeys = std::span<const std::string_view>;
using DenseIndices = std::span<const std::uint64_t>;

// list members
py::Ref component_to_py_list(const GraphRef& g, OwnedKeys component);
py::Ref component_to_py_list_wcc(const GraphRef& g, BorrowedKeys component);
py::Ref biconnected_to_py_list_a(const GraphRef& g, DenseIndices component, OwnedKeys names);
py::Ref biconnected_to_py_list_a(const GraphRef& g, DenseIndices component, BorrowedKeys names);
py::Ref biconnected_to_py_list_b(const GraphRef& g, DenseIndices component, OwnedKeys names);
py::Ref biconnected_to_py_list_b(const GraphRef& g, DenseIndices component, BorrowedKeys names);

// set members; a display object that cannot be hashed raises the interpreter's TypeError
py::Ref component_to_py_set_cc(const GraphRef& g, BorrowedKeys component);
py::Ref component_to_py_set_scc(const GraphRef& g, OwnedKeys component);
py::Ref component_to_py_set_scc_b(const GraphRef& g, DenseIndices component, OwnedKeys names);
py::Ref component_to_py_set_scc_b(const GraphRef& g, DenseIndices component, BorrowedKeys names);
py::Ref component_to_py_set_clique_removal(const GraphRef& g, OwnedKeys component);

}  // namespace qvx::python
