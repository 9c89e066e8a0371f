#pragma once
// A MultiDiGraph built from a DiGraph (each arc (u, v) the keyed edge (u, v, 0)) or from a Graph
// (each edge {u, v} the two keyed edges (u, v, 0) and (v, u, 0), a self-loop one), staged apart in
// one pass over nodes and rows: nodes in node order with their display objects, new attribute
// dicts holding the source's values. No staging when the source shows row display objects of its
// own or holds an attribute name the directed multigraph store refuses.

#include <memory>

#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"

namespace qvx::python::multi_absorbs {

// `former`: staged as the indexed batch of every arc (the oracle of the tests).
std::unique_ptr<PyMultiDiGraph> keyed_from_digraph(PyDiGraph& src, bool former = false);
std::unique_ptr<PyMultiDiGraph> bidirected_from_graph(PyGraph& src);
// bidirected_from_graph by the general batch of indexed keyed edges (the arcs listed, then placed
// by pair numbering): the reference the direct build is held to.
std::unique_ptr<PyMultiDiGraph> bidirected_from_graph_batched(PyGraph& src);

}  // namespace qvx::python::multi_absorbs
