#pragma once
// The copy constructors between classes, staged apart from their target in one pass over the
// source's store: a Graph from a DiGraph (opposite arcs merged, the later one's values winning per
// key), a DiGraph from a Graph (both arcs of every edge) and a MultiGraph from a Graph (every edge
// under key 0). Nodes keep the source's order and display objects; the new store holds every
// attribute, and Python dicts are made only for the source's live dicts that the store cannot give
// back as they are. None (the caller's general path) when the source shows row display objects of
// its own or holds what the target cannot take.
//
// `store_current`: the source's store was just synced with its live dicts, so their maps are read
// from the store instead of being converted again.

#include <memory>

#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"

namespace qvx::python::class_conversions {

// Complexity: O(nodes + arcs + attributes), one store probe per second arc.
// `former`: the arcs walked by tail with their maps in walk order, as staged before (the oracle of the tests).
std::unique_ptr<PyGraph> undirected_from_digraph(PyDiGraph& src, bool store_current, bool former = false);
// Complexity: O(nodes + edges + attributes).
std::unique_ptr<PyDiGraph> bidirected_from_graph(PyGraph& src, bool store_current);
// Complexity: O(nodes + edges + attributes).
// `by_item`: each edge added in turn by name, as the one-by-one build does (the oracle of the tests).
std::unique_ptr<PyMultiGraph> keyed_from_graph(PyGraph& src, bool store_current, bool by_item = false);

}  // namespace qvx::python::class_conversions
