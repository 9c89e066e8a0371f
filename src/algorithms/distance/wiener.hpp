#pragma once
// Wiener-type indices: sums of a function of the shortest-path distance over node pairs, sources
// in node order and, per source, partners in node order. Hop counts by one breadth-first search
// per source; weighted by one Dijkstra search per source under the weighted searches' weight rule
// (+inf edges left out, unusable weights refused). Integer terms are checked, so a product past
// 2^64 is reported rather than wrapped. Pure native code; run with the interpreter lock released.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_all_pairs.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

struct IndexValue {
  double value = 0.0;
  bool connected = true;                 // false: some pair is not joined (value is the sum so far)
  bool overflow = false;                 // an integer term passed 2^64
  std::optional<UnusableEdge> unusable;  // the weighted kernels' refused edge, indices of the store
};

// Sum of the distances over unordered pairs (undirected) or ordered pairs (directed); +inf at the
// first pair not joined. Complexity: O(|V| (|V| + |E|)), weighted O(|V| (|V| + |E|) log |V|).
IndexValue wiener_index_bfs(const qvx_classes::Graph& g);
IndexValue wiener_index_bfs_directed(const qvx_classes::DiGraph& g);
IndexValue wiener_index_dijkstra(const qvx_classes::Graph& g, std::string_view weight);
IndexValue wiener_index_dijkstra_directed(const qvx_classes::DiGraph& g, std::string_view weight);

// Over unordered pairs of an undirected graph: deg(i) deg(j) d, (deg(i) + deg(j)) d, d^2 + d (the
// whole term, not half of it). Not connected at the first source that misses a node.
// With `degrees` (by dense index) those stand for the row lengths: a multigraph's degrees over its
// one-edge-per-pair store.
IndexValue gutman_index_kernel(const qvx_classes::Graph& g, const std::vector<std::uint64_t>* degrees = nullptr);
IndexValue schultz_index_kernel(const qvx_classes::Graph& g, const std::vector<std::uint64_t>* degrees = nullptr);
IndexValue hyper_wiener_index_kernel(const qvx_classes::Graph& g);
IndexValue hyper_wiener_index_weighted_kernel(const qvx_classes::Graph& g, std::string_view weight);

// n (n - 1) / 2 over the sum of 1/d of the joined unordered pairs; +inf when no pair is joined.
double harmonic_diameter_kernel(const qvx_classes::Graph& g);

}  // namespace qvx::algo
