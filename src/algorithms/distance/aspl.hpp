#pragma once
// The average shortest path length: the mean distance over the ordered pairs of distinct nodes.
// Unweighted by hop counts (the bit-parallel engine below 500 nodes and, for an undirected graph
// past that, when its gate says so; else one breadth-first search per source), or weighted by one
// Dijkstra or Bellman-Ford search per source. Integer sums are checked, so a sum past 2^64 is
// reported rather than wrapped. Pure native code; run with the interpreter lock released.

#include <cstdint>
#include <optional>
#include <string_view>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/common/parallel_arm.hpp"
#include "algorithms/distance/bitpar.hpp"
#include "algorithms/shortest_paths/dijkstra_all_pairs.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// The hop totals of every source: distances summed and pairs reached (each source reaching
// itself), or `overflow` when the distance sum does not fit in 64 bits.
struct HopTotals {
  std::uint64_t distance_sum = 0;
  std::uint64_t reached_pairs = 0;
  bool overflow = false;
};

// The value of the totals over n nodes: +inf unless every ordered pair was reached, 0.0 for
// n <= 1, else the sum over n(n - 1) in one division.
double aspl_from_totals(const HopTotals& t, std::uint64_t n) noexcept;

// One stamped breadth-first search per source (on the pool from 500 nodes on), the per-source
// sums added in source order with checks. Complexity: O(n (n + m)).
HopTotals aspl_per_source_totals(const CompactRows& rows);

// The engine with a per-source distance sink at width W, sequential or on the pool, the sums then
// added in source order with checks.
HopTotals aspl_bitpar_totals(const CompactRows& rows, unsigned width, bool pool);

// The undirected kernel on the gate's route for `arm`; the directed one on successor rows (the
// engine below 500 nodes, else the per-source route on the pool). Value +inf when a pair is
// unreachable; `overflow` set instead when the distance sum passes 2^64.
struct AsplValue {
  double value = 0.0;
  bool overflow = false;
};
KernelOutput<AsplValue> bfs_average_shortest_path_length(const qvx_classes::Graph& g, ParallelArm arm);
KernelOutput<AsplValue> bfs_average_shortest_path_length_directed(const qvx_classes::DiGraph& g);

// The weighted total over every source in node order: each source's distances added in the
// order its search reached them, then the source's total to the running total. The first source
// that misses a node ends the run (not connected), as does a negative cycle or a refused weight.
enum class WeightedAsplStop : std::uint8_t { Done, NotConnected, NegativeCycle, Unusable };
struct WeightedAsplTotal {
  double total = 0.0;
  std::uint64_t nodes = 0;  // of the store searched
  WeightedAsplStop stop = WeightedAsplStop::Done;
  std::optional<UnusableEdge> unusable;  // indices of the store searched
};
// Dijkstra by the weighted searches' weight rule. Complexity: O(n (n + m) log n).
WeightedAsplTotal aspl_dijkstra_total(const qvx_classes::Graph& g, std::string_view weight);
WeightedAsplTotal aspl_dijkstra_total_directed(const qvx_classes::DiGraph& g, std::string_view weight);
// Bellman-Ford by its own rule. Complexity: O(n^2 m).
WeightedAsplTotal aspl_bellman_ford_total(const qvx_classes::Graph& g, std::string_view weight);
WeightedAsplTotal aspl_bellman_ford_total_directed(const qvx_classes::DiGraph& g, std::string_view weight);

}  // namespace qvx::algo
