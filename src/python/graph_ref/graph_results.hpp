#pragma once
// New `Graph` objects around the stores that kernels build (generators, products, line graphs, the
// two-operand set operators). Both run with the interpreter lock held, after the kernel returned.

#include <Python.h>

#include "python/py/ref.hpp"

namespace qvx_classes {
class Graph;
class DiGraph;
}

namespace qvx::python {

class GraphRef;

// A `Graph` holding a copy of `store` with a fresh policy for its mode. Each node shows as its
// decoded display object and is stored under that object's key (renamed where its name is another
// text); attribute dicts are made from the store on first access.
// Complexity: O(store size) for the copy plus one object per node.
py::Ref py_graph_from_native(const qvx_classes::Graph& store);

// A `Graph` rebuilt node by node and edge by edge from `result`, every node and edge with an empty
// attribute dict. Its policy is a deep copy of the first operand's (ledger included), followed by the
// rebuild's own records. A node shows as g's object, else h's, else its decoded display object,
// and is stored under that object's key.
// Complexity: O(|V| + |E|) store insertions, one dict per node and per edge.
py::Ref py_graph_from_native_with_operands(const qvx_classes::Graph& result, GraphRef& g, GraphRef& h);

// A `DiGraph` wrapping `store` as it is (policy and ledger included), whose nodes are `source`'s
// nodes under the same keys: each shown by `source`'s object, with a new empty attribute dict; no
// edge dict is made.
// Complexity: O(|V|) objects and dicts; the store is moved, not copied.
py::Ref py_digraph_from_native(qvx_classes::DiGraph&& store, const GraphRef& source);

}  // namespace qvx::python
