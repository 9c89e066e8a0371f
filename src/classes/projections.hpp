#pragma once
// Simple-graph projections of the directed and multigraph stores, built for kernels of another
// shape. Each builds a new store and leaves its source untouched; none fails except on memory
// exhaustion. Nodes come in the source's node order with copies of their attribute maps, and rows
// are ordered as the source's rows, so kernels see the orders the user sees.
//
// Every builder here gives its result a copy of the source's policy taken after the build, so the
// result's ledger is the source's and holds none of the records written while building; the one
// exception is `multidigraph_to_undirected`, whose last step, `DiGraph::to_undirected`, keeps its
// node and edge-batch records.

#include <string_view>

namespace qvx::runtime {
class AttrMap;
}

namespace qvx_classes {

class Graph;
class DiGraph;
class MultiGraph;
class MultiDiGraph;

// The weight of an edge in the minimum-weight projections: its attribute `weight` as a number (a
// bool as 1 or 0, an int, a float, a text that parses as a float); a missing attribute, a map, an
// unparsable text and every infinity or NaN count as 1.0.
double projection_weight(const qvx::runtime::AttrMap& attrs, std::string_view weight);

// The multigraph collapse: the first parallel edge (first key) of every node pair, with its
// attributes, endpoints as `MultiGraph::edges_ordered` gives them, inserted in that order.
// Complexity: O(nodes + keyed edges + attributes + row entries).
Graph multigraph_to_graph(const MultiGraph& g);

// The lightest parallel edge of every node pair; the first one in `MultiGraph::edges_ordered`
// order wins a tie (only a strictly smaller weight replaces the one kept).
// Complexity: O(nodes + keyed edges + attributes + row entries).
Graph project_multigraph_min_weight(const MultiGraph& g, std::string_view weight);

// The directed collapse: the first edge (first key) of every ordered pair; (u, v) and (v, u) stay
// apart. Successor and predecessor rows ordered as the source's.
// Complexity: O(slots + keyed edges + attributes + row entries).
DiGraph multidigraph_to_digraph(const MultiDiGraph& g);

// The lightest edge of every ordered pair, ties to the first in `MultiDiGraph::edges_ordered` order.
// Complexity: O(slots + keyed edges + attributes + row entries).
DiGraph project_multidigraph_min_weight(const MultiDiGraph& g, std::string_view weight);

// The undirected projection: `DiGraph::to_undirected` of `multidigraph_to_digraph`, so the first
// edge of each direction, the two directions merged with the later one's values winning.
// Complexity: O(slots + keyed edges + attributes + row entries).
Graph multidigraph_to_undirected(const MultiDiGraph& g);

// The undirected projection for weighted kernels: for every unordered node pair the lightest edge
// over both directions and all keys, with that edge's attributes alone; the first one met in
// `MultiDiGraph::edges_ordered` order wins a tie. Nodes, edges and rows come in the orders of
// `multidigraph_to_undirected`, so the two projections differ only in the attributes they keep.
// Complexity: O(slots + keyed edges + attributes + row entries) expected (one hash probe per pair).
Graph project_multidigraph_undirected_min_weight(const MultiDiGraph& g, std::string_view weight);

}  // namespace qvx_classes
