#pragma once
// Johnson's all-pairs paths over a DiGraph store, negative weights allowed: the weights read once
// into an array aligned with a compressed copy of the successor rows, node potentials from a
// queue-based Bellman-Ford started from a virtual source (every node at potential 0, every node
// queued in node order), every edge reweighted to (potential(u) - potential(v)) + w, then one
// Dijkstra search per source in node order on the reweighted edges, improvements and staleness
// beyond 1e-12, the heap popping the least distance and then the earliest push.
//
// The potential search reports a negative cycle when a node is queued as many times as there are
// nodes, or when a relaxation would improve a node of the relaxing node's update pair (the two
// ends of the improvement that lowered it last, handed on along a chain of last improvers). A node
// whose predecessor list (its last improver and every node that offered the same potential since)
// holds a queued node is dropped without relaxing: that node will offer a lower potential again.
//
// A settled node is final in the per-source searches: rounding can leave a reweighted edge a little
// below zero, and letting it lower a settled node (the source included) could make a node its own
// ancestor. So every node's parent is settled before it and the trees come out in settle order.
//
// Potentials and reweighted edges past the float range (weights near the largest float) raise an
// OverflowError rather than turn into infinities or NaN that would drop edges.
//
// Weights follow `bellman_ford_edge_weight`, the rule of the negative-weight searches: a +inf
// edge is left out, and the first unusable weight read (nodes in node order, rows in row order)
// ends the kernel with that edge reported. Sequential; no Python object, no witness, no trace.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/all_pairs_bfs.hpp"
#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

struct JohnsonPaths {
  // Per source in node order, (parent, child) for every node reached but the source, in settle
  // order; a path is its parent's path and the node. Empty on a negative cycle or an unusable edge.
  std::vector<SourceTree> trees;
  bool negative_cycle = false;
  std::optional<UnusableEdge> unusable;
};

// Complexity: O(n m) for the potentials at worst, then O(n (n + m) log n); 16 bytes per reached pair.
JohnsonPaths johnson_all_pairs_paths_directed(const qvx_classes::DiGraph& g, std::string_view weight);

}  // namespace qvx::algo
