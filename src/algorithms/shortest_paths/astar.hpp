#pragma once
// The A* search between two nodes of a simple store, with a heuristic the caller supplies. The
// queue pops the smallest priority (cost so far + the node's heuristic value); equal priorities,
// and priorities that do not compare (NaN), leave in push order. Closed nodes are expanded again
// when a cheaper cost reaches them (an inconsistent heuristic allows that); stale entries are
// dropped when popped.
//
// Weights follow `dijkstra_edge_weight`: a +inf edge is skipped, and the first unusable weight the
// search reads (a negative one among them) ends it with that edge as the outcome. With usable
// weights every cost is finite and at least that of its parent, so the search always ends.

#include <string_view>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// The heuristic of one search: a value for a node, by canonical key. It may throw; the search then
// stops at once and the exception leaves the kernel unchanged.
class AstarHeuristic {
 public:
  virtual ~AstarHeuristic() = default;
  virtual double value(std::string_view key) = 0;
};

// 0.0 for every node: the search is then a Dijkstra search in the queue order above.
AstarHeuristic& zero_heuristic() noexcept;

// The heuristic is consulted once per node and search, when the node is first reached as a
// neighbour (the source's own first entry excepted), in expansion order; its value is kept with
// the node. Each expanded node is pushed to the visit trace before its row is read; a refused push
// ends the search with no path. An endpoint that is not a node gives no path; source equal to
// target gives the one-node path without consulting the heuristic. The path's length is the cost
// the search reached the target with (edge weights added from the source on), with its exact
// integer sum beside it.
// Complexity: O((n + m) log n) time with a consistent heuristic; per-node state stays hashed
// while the search is local.
PairOutcome astar_kernel(const qvx_classes::Graph& g, std::string_view source, std::string_view target,
                         std::string_view weight, AstarHeuristic& heuristic);
PairOutcome astar_kernel_directed(const qvx_classes::DiGraph& g, std::string_view source, std::string_view target,
                                  std::string_view weight, AstarHeuristic& heuristic);

}  // namespace qvx::algo
