#pragma once
// Unweighted shortest-path kernels: the two-ended breadth-first search between two nodes and the
// packed multi-source distance matrix. Pure native code over dense index rows; no Python object is
// touched, so every kernel runs with the interpreter lock released.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// The breadth-first tree of the unweighted path searches from one start: one (parent, child) pair per
// reached node other than the start, in discovery order, rows in row order; with depth limit k
// exactly the nodes at distance 1..k. A start that is not a node gives no pairs. Unlike the
// traversal kernels these leave no complexity witness. The directed form walks successor rows, or
// predecessor rows when `predecessors` (a search toward the start).
// Complexity: O(n + m) time, a byte per node and a queue of at most n entries.
TreeEdges unweighted_tree_edges(const qvx_classes::Graph& g, std::string_view start, std::uint64_t depth_limit);
TreeEdges unweighted_tree_edges(const qvx_classes::DiGraph& g, std::string_view start, bool predecessors,
                                std::uint64_t depth_limit);

// One shortest path counted in edges from `source` to `target`, as node names, source first; none
// when either is not a node or the target is not reached. Two fringes grow one whole level at a
// time, the shorter one first (the forward one on a tie); the first neighbour found on the other
// side ends the search, rows read in row order. The directed form reads successor rows on the
// source side and predecessor rows on the target side.
// Complexity: O(n + m) time, two links per node.
std::optional<std::vector<std::string>> bidirectional_bfs_path(const qvx_classes::Graph& g, std::string_view source,
                                                               std::string_view target);
std::optional<std::vector<std::string>> bidirectional_bfs_path_directed(const qvx_classes::DiGraph& g,
                                                                        std::string_view source,
                                                                        std::string_view target);

// A compressed picture of n rows: row u is targets[offsets[u] .. offsets[u + 1]).
struct CsrPicture {
  std::vector<std::uint64_t> offsets;  // n + 1 values, offsets[0] = 0
  std::vector<std::uint32_t> targets;
};

// The scratch of one level-by-level search with visit stamps: a node is visited in the current row
// exactly when its stamp equals `stamp`, so rows never clear the stamps (except on wrap-around).
struct StampedBfsScratch {
  explicit StampedBfsScratch(std::uint64_t n);
  std::vector<std::uint32_t> stamps;
  std::uint32_t stamp = 0;
  std::vector<std::uint32_t> current;
  std::vector<std::uint32_t> next;
};

// No cutoff.
inline constexpr std::optional<std::uint64_t> kNoCutoff = std::nullopt;

// Fills `row` (n values, all -1 on entry) with the hop counts from `source`; nodes farther than the
// cutoff stay -1. Stops as soon as every node is reached. A target outside 0..n-1 or offsets out of
// order is a broken picture (internal failure). Complexity: O(reached nodes + their row entries).
void stamped_bfs_row(StampedBfsScratch& scratch, const CsrPicture& rows, std::uint64_t source,
                     std::optional<std::uint64_t> cutoff, std::span<std::int32_t> row);

// The matrix of hop counts, one row of n values per source (row-major), -1 for unreached. Runs on
// the worker pool when there are more than 3 sources, sources x entries >= 131072 and the cutoff is
// not 0; rows are disjoint, so the result equals the sequential one for any number of workers. A
// matrix too large to allocate raises a Memory error.
// Complexity: O(sources x (n + m)) time, one scratch per split.
std::vector<std::int32_t> bfs_distance_matrix_rows(const CsrPicture& rows, std::uint64_t n,
                                                   std::span<const std::uint64_t> sources,
                                                   std::optional<std::uint64_t> cutoff);

// The same over a store's dense rows (adjacency rows, or successor rows of a directed store), read
// into a compressed picture first. Source indices must be below the live node count.
std::vector<std::int32_t> bfs_distance_matrix(const qvx_classes::Graph& g, std::span<const std::uint64_t> sources,
                                              std::optional<std::uint64_t> cutoff);
std::vector<std::int32_t> bfs_distance_matrix(const qvx_classes::DiGraph& g, std::span<const std::uint64_t> sources,
                                              std::optional<std::uint64_t> cutoff);

}  // namespace qvx::algo
