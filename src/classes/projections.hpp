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

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "runtime/dijkstra_weight.hpp"

namespace qvx_classes {

class Graph;
class DiGraph;
class MultiGraph;
class MultiDiGraph;

// The rank of an edge among its parallel edges in the minimum-weight projections, under the weight
// rule of the weighted searches (`min_weight_rank`): the least usable weight wins, +inf loses to
// every finite weight, and an unusable edge wins over all so that the search reading the
// projection refuses it instead of quietly taking another edge.
double projection_weight(const qvx::runtime::AttrMap& attrs, std::string_view weight);

// The rule parallel edges compete under: the weighted searches' one above, or the negative-weight
// searches' one (`bellman_ford_edge_weight`), under which finite negative weights compete by value
// (the least wins) while -inf, NaN and the other unusable values still win over all; or the
// longest-path one (`read_weight`), under which the heaviest finite weight wins, a missing attribute
// weighing `default_weight`, and every unusable value (infinities included) wins over all.
enum class ProjectionRule : std::uint8_t { Dijkstra, BellmanFord, Longest };
double projection_weight(const qvx::runtime::AttrMap& attrs, std::string_view weight, ProjectionRule rule,
                         double default_weight = 1.0);

// The weight a search reads for the pair {u, v} of a MultiGraph (names in either order): that of
// the parallel edge a minimum-weight projection would keep, with its integral flag; none when a
// name is no node or the pair has no edge. Complexity: O(1) expected plus O(parallel edges).
std::optional<qvx::runtime::DijkstraWeight> multigraph_min_edge_weight(const MultiGraph& g, std::string_view u,
                                                                      std::string_view v, std::string_view weight);
// The same by dense node indices.
std::optional<qvx::runtime::DijkstraWeight> multigraph_min_edge_weight_dense(const MultiGraph& g, std::uint64_t i,
                                                                            std::uint64_t j, std::string_view weight);

// The multigraph collapse: the first parallel edge (first key) of every node pair, with its
// attributes, endpoints as `MultiGraph::edges_ordered` gives them, inserted in that order.
// Complexity: O(nodes + keyed edges + attributes + row entries).
Graph multigraph_to_graph(const MultiGraph& g);

// The lightest parallel edge of every node pair by `projection_weight`; the first one in
// `MultiGraph::edges_ordered` order wins a tie (only a strictly smaller rank replaces the one kept).
// Complexity: O(nodes + keyed edges + attributes + row entries).
Graph project_multigraph_min_weight(const MultiGraph& g, std::string_view weight,
                                    ProjectionRule rule = ProjectionRule::Dijkstra);

// The directed collapse: the first edge (first key) of every ordered pair; (u, v) and (v, u) stay
// apart. Successor and predecessor rows ordered as the source's.
// Complexity: O(slots + keyed edges + attributes + row entries).
DiGraph multidigraph_to_digraph(const MultiDiGraph& g);

// The lightest edge of every ordered pair, ties to the first in `MultiDiGraph::edges_ordered` order.
// Complexity: O(slots + keyed edges + attributes + row entries).
DiGraph project_multidigraph_min_weight(const MultiDiGraph& g, std::string_view weight,
                                        ProjectionRule rule = ProjectionRule::Dijkstra, double default_weight = 1.0);

// The undirected projection: `DiGraph::to_undirected` of `multidigraph_to_digraph`, so the first
// edge of each direction, the two directions merged with the later one's values winning.
// Complexity: O(slots + keyed edges + attributes + row entries).
Graph multidigraph_to_undirected(const MultiDiGraph& g);

// The undirected projection for weighted kernels: for every unordered node pair the lightest edge
// over both directions and all keys, with that edge's attributes alone; the first one met in
// `MultiDiGraph::edges_ordered` order wins a tie. Nodes, edges and rows come in the orders of
// `multidigraph_to_undirected`, so the two projections differ only in the attributes they keep.
// Complexity: O(slots + keyed edges + attributes + row entries) expected (one hash probe per pair).
Graph project_multidigraph_undirected_min_weight(const MultiDiGraph& g, std::string_view weight,
                                                 ProjectionRule rule = ProjectionRule::Dijkstra);

// The capacity-summing projections of the flow kernels: one edge per node pair (per ordered pair
// for the MultiDiGraph), in the orders of the first-key collapses, carrying the first parallel
// edge's attributes with `capacity` set to the sum, in edge order, of every parallel edge's
// capacity under `read_capacity` (a missing one counting 1.0), as a float. When a parallel edge's
// capacity is unusable the kept edge carries the first such value instead, so that the kernel
// reading the projection refuses it. A pair of one edge keeps its map as it is.
// Complexity: O(nodes + keyed edges + attributes + row entries).
Graph project_multigraph_capacity_sum(const MultiGraph& g, std::string_view capacity);
DiGraph project_multidigraph_capacity_sum(const MultiDiGraph& g, std::string_view capacity);
// The map such a projection keeps for the parallel edges `maps` (in edge order, at least one).
qvx::runtime::AttrMap capacity_summed_map(std::span<const qvx::runtime::AttrMap* const> maps, std::string_view capacity);

}  // namespace qvx_classes
