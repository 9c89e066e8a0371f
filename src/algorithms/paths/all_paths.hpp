#pragma once
// Path enumeration kernels: every shortest path between two nodes (unweighted), every simple path,
// the simple-path test and Yen's shortest simple paths. Native code over dense index rows (the
// adjacency rows of an undirected store, the successor rows of a directed one); no Python object is
// touched, so every kernel runs with the interpreter lock released. Paths come back as dense
// indices of the store searched; the entry points name them.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/common/undirected_edges.hpp"
#include "algorithms/paths/predecessor_paths.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// Every path of fewest edges from `source` to `target` (dense indices below the live node count),
// through the breadth-first predecessor lists (each in the order its nodes left the queue), in the
// order of `enumerate_predecessor_paths`. source == target gives [[source]]; unreachable gives [].
// Complexity: O(nodes within the target's distance + their rows + total length of the paths).
std::vector<IndexPath> all_shortest_paths_bfs(const qvx_classes::Graph& g, std::uint64_t source, std::uint64_t target);
std::vector<IndexPath> all_shortest_paths_bfs(const qvx_classes::DiGraph& g, std::uint64_t source,
                                              std::uint64_t target);

// Canonical path order over the keys `names` gives by dense index: position by position by key
// bytes (unsigned, a proper prefix first), a path that is a prefix of another first.
bool canonical_path_less(std::span<const std::string_view> names, const IndexPath& a, const IndexPath& b);

// Every simple path from `source` to `target` of at most `cutoff` edges (every simple path
// without one), sorted in canonical path order; the target is never an inner node. source ==
// target gives [[source]] for any cutoff; a cutoff of 0 otherwise gives []. Counters: pushes
// (nodes put on the path plus paths emitted), row entries read, deepest stack.
// Complexity: O(|V|! / (|V|-k)!) paths in the worst case, n bytes of marks.
KernelOutput<std::vector<IndexPath>> all_simple_paths_kernel(const qvx_classes::Graph& g, std::uint64_t source,
                                                             std::uint64_t target, std::optional<std::uint64_t> cutoff);
KernelOutput<std::vector<IndexPath>> all_simple_paths_directed(const qvx_classes::DiGraph& g, std::uint64_t source,
                                                               std::uint64_t target,
                                                               std::optional<std::uint64_t> cutoff);

// Whether the dense indices (nullopt: a key naming no node) form a simple path: non-empty, no node
// twice, each consecutive pair an edge (along its direction in the directed store).
// Complexity: O(length) edge lookups.
bool is_simple_path_kernel(const qvx_classes::Graph& g, std::span<const std::optional<std::uint64_t>> path);
bool is_simple_path_directed(const qvx_classes::DiGraph& g, std::span<const std::optional<std::uint64_t>> path);

// The weight of the edge from dense index u to v as a search reads it; +infinity makes the edge
// unusable. Empty: every edge weighs 1.0.
using EdgeWeightFn = std::function<double(std::uint64_t u, std::uint64_t v)>;

// The most paths Yen's search delivers.
inline constexpr std::size_t kShortestSimplePathsLimit = 1000;

// Yen's shortest simple paths from `source` to `target`, at most kShortestSimplePathsLimit, in
// non-decreasing total weight, equal weights in canonical path order. The spur searches settle
// nodes by distance, equal distances by key bytes, and replace a distance only by a strictly
// smaller one. The directed form follows successor rows.
// Complexity: O(K · L · (m + n log n)) for K paths of at most L nodes.
std::vector<IndexPath> shortest_simple_paths_kernel(const qvx_classes::Graph& g, std::uint64_t source,
                                                    std::uint64_t target, const EdgeWeightFn& weight);
std::vector<IndexPath> shortest_simple_paths_directed(const qvx_classes::DiGraph& g, std::uint64_t source,
                                                      std::uint64_t target, const EdgeWeightFn& weight);

}  // namespace qvx::algo

namespace qvx::algo {

struct MultiDiGraphWeightedAdjacency;

// Every shortest weighted path from `source` to `target`: Dijkstra's search keeping, per node, every
// predecessor within 1e-12 of its distance (an improvement must exceed 1e-12 to replace the list),
// expanding nodes up to the target's distance + 1e-12 so late zero-weight ties still count, then
// the predecessor-path enumeration. `weight` must not give negative values; +infinity removes the
// edge. Heap ties leave in push order. Unreachable: [].
// Complexity: O((n + m) log m + total length of the paths).
std::vector<IndexPath> all_shortest_paths_dijkstra(const qvx_classes::Graph& g, std::uint64_t source,
                                                   std::uint64_t target, const EdgeWeightFn& weight);
std::vector<IndexPath> all_shortest_paths_dijkstra_directed(const qvx_classes::DiGraph& g, std::uint64_t source,
                                                            std::uint64_t target, const EdgeWeightFn& weight);
// The same on a MultiDiGraph's shared least-weight adjacency (dense indices of its `names`, the
// store's own dense order), which gives the paths its least-weight projection gives.
std::vector<IndexPath> all_shortest_paths_dijkstra_cached(const MultiDiGraphWeightedAdjacency& adj,
                                                          std::uint64_t source, std::uint64_t target);

// Bellman-Ford's answer: the paths, or a negative cycle reachable from the source.
struct BellmanFordPaths {
  bool negative_cycle = false;
  std::vector<IndexPath> paths;
};

// Every shortest path under weights that may be negative: the distances from the Bellman-Ford
// queue search (bellman_ford.hpp; the undirected store walks each edge both ways), which also
// finds a negative cycle reachable from the source, then predecessor lists rebuilt from the final
// distances with a tolerance of 1e-12, each in edge-list order (node order, rows in row order).
// Only the rows of reached nodes are weighed. In an undirected store an edge below -5e-13 in the
// source's component is itself a negative cycle.
// Complexity: O(n · m) time, O(n + m) space.
BellmanFordPaths all_shortest_paths_bellman_ford(const qvx_classes::Graph& g, std::uint64_t source,
                                                 std::uint64_t target, const EdgeWeightFn& weight);
BellmanFordPaths all_shortest_paths_bellman_ford_directed(const qvx_classes::DiGraph& g, std::uint64_t source,
                                                          std::uint64_t target, const EdgeWeightFn& weight);

}  // namespace qvx::algo
