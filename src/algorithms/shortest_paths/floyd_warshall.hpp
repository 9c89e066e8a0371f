#pragma once
// Floyd-Warshall over a Graph store: the least total weight between every ordered pair of nodes, in
// one row-major n x n block of f64 indexed by dense node index (row: source, column: target). The
// block starts at +inf with 0.0 on the diagonal, takes per pair the least weight of the edges
// between the two nodes, then runs the k-i-j loop in node order, skipping a row whose (i, k) entry is
// +inf and a column whose (k, j) entry is +inf, and reading (i, k) afresh for every j (it moves
// within the row when k is j and the diagonal entry is negative). Negative cycles are not detected:
// on an undirected graph a negative edge is one, and the lengths it touches come out as the loop
// leaves them.
//
// Weights follow `bellman_ford_edge_weight`, the rule of the negative-weight searches: negative
// finite weights are used, a +inf edge is no edge, and the first unusable weight read (in node
// order, each row in row order) ends the kernel with that edge reported. The block is checked
// against the machine's memory before it is allocated (MemoryError). Sequential; no Python
// object, no witness, no trace.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

inline constexpr std::uint32_t kNoFloydPredecessor = 0xFFFFFFFFu;

struct FloydWarshallDistances {
  std::uint64_t n = 0;
  std::vector<double> dist;              // n x n, row-major; empty when `unusable` is set
  std::optional<UnusableEdge> unusable;  // set: the edge whose weight could not be used

  double at(std::uint64_t i, std::uint64_t j) const noexcept { return dist[i * n + j]; }
};

// The distances with, per pair, the node through which the target is reached last on a shortest
// path from the source (kNoFloydPredecessor when none). Ties within 1e-12 keep the predecessor of
// the earliest strict improvement.
//
// Per pair the search keeps a tie list in principle: a strict improvement replaces it by a copy of
// the (k, j) list, a tie appends the (k, j) entries it lacks, an edge sets [i] or appends i. The
// first entry of a list is the only one ever read, and it is decided without the rest: a copy keeps
// the first entry of its source, an append changes the first entry only of an empty list, to the
// first entry appended. So one index per pair stands for the list.
struct FloydWarshallPredecessors : FloydWarshallDistances {
  std::vector<std::uint32_t> pred;  // n x n, row-major

  std::uint32_t pred_at(std::uint64_t i, std::uint64_t j) const noexcept { return pred[i * n + j]; }
};

// Complexity: O(n^3) time at most (rows and columns with an +inf leg cost nothing), 8 n^2 bytes.
FloydWarshallDistances floyd_warshall_kernel(const qvx_classes::Graph& g, std::string_view weight);
// Improvements need more than 1e-12 and take the candidate itself; ties are within 1e-12.
// Complexity: O(n^3) time at most, 12 n^2 bytes.
FloydWarshallPredecessors floyd_warshall_predecessor_and_distance_kernel(const qvx_classes::Graph& g,
                                                                         std::string_view weight);

}  // namespace qvx::algo
