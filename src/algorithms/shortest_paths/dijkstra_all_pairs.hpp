#pragma once
// The weighted all-pairs Dijkstra drivers over one compressed picture of the rows, weights read
// once per call: the length sweeps (one search per source with the 1e-12 tolerance, split over
// the worker pool from 128 nodes on) and the strict sweep of `all_pairs_dijkstra`, which refuses
// to settle a node twice. Pure native code, no Python object.
//
// Weights follow `dijkstra_edge_weight` when the picture is made: +inf edges are left out, and an
// unusable weight anywhere is reported instead of a picture (every edge is read by the search from
// its tail, so every all-pairs search would meet it).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "algorithms/shortest_paths/path_length.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// Integral marks of the picture's entries.
enum : std::uint8_t {
  kWeightFloat = 0,        // not integral
  kWeightWhole = 1,        // integral, the float is the integer
  kWeightWholeNoted = 2,   // integral, the float rounds it: the integer is in `big`
};

// The weighted rows in dense order: node i's entries at offsets[i] .. offsets[i + 1] - 1, each its
// neighbour (successor), weight and mark.
struct WeightedCsr {
  std::vector<std::uint64_t> offsets;  // n + 1 values, offsets[0] = 0
  std::vector<std::uint32_t> targets;
  std::vector<double> weights;
  std::vector<std::uint8_t> marks;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> big;  // (entry, integer) of noted marks, ascending

  std::uint64_t node_count() const noexcept { return offsets.empty() ? 0 : offsets.size() - 1; }
  // The integer weight of an integral entry.
  std::uint64_t exact_weight(std::uint64_t entry) const;
};

// The picture, or the first unusable edge in node order and row order. Complexity: O(n + m)
// attribute lookups.
struct WeightedCsrResult {
  WeightedCsr csr;
  std::optional<UnusableEdge> unusable;
};
WeightedCsrResult weighted_csr(const qvx_classes::Graph& g, std::string_view weight);
WeightedCsrResult weighted_csr_directed(const qvx_classes::DiGraph& g, std::string_view weight);

// One node reached by a length search: distance, node, the node it was last lowered from
// (kNoSettledParent for the source) and whether every weight on that chain is integral.
struct DistanceEntry {
  double distance;
  std::uint32_t node;
  std::uint32_t parent;
  std::uint8_t integral;
};
static_assert(sizeof(DistanceEntry) == 24);

// What one source reaches, in settle order, with the exact sums its floats do not hold.
struct SourceLengths {
  std::vector<DistanceEntry> entries;
  std::vector<ExactSettledLength> exact;
  PathLength length(std::size_t position) const;
};

// The working arrays of the length searches of one worker, made for n nodes once and reset by the
// nodes each search touched.
class CsrLengthsScratch {
 public:
  explicit CsrLengthsScratch(std::uint64_t n);

 private:
  friend SourceLengths dijkstra_lengths_from_csr(CsrLengthsScratch&, const WeightedCsr&, std::uint64_t);
  std::vector<double> dist_;
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint8_t> integral_;
  std::vector<std::uint8_t> settled_;
  std::vector<WeightTotal> exact_;
  std::vector<std::uint32_t> touched_;
};

// One search from `source`: a popped entry more than 1e-12 above its node's distance is stale; a
// relaxation needs to lower a distance by more than 1e-12 (so of 0.1 + 0.2 and 0.3 the route found
// first stays); a node is listed when first popped. A source or entry index past n is a broken
// picture (internal failure). Complexity: O((n + m) log n) for what the source reaches.
SourceLengths dijkstra_lengths_from_csr(CsrLengthsScratch& scratch, const WeightedCsr& csr, std::uint64_t source);

// The sources 0..n-1 in order: on the calling thread below 128 nodes, else split over the worker
// pool (the calling thread's arena) with one scratch per split; the lists are the same for any
// number of workers. Every source's slot must be written once (internal failure otherwise).
bool all_pairs_dijkstra_lengths_use_pool(std::uint64_t n) noexcept;
std::vector<SourceLengths> all_pairs_lengths_over_csr(const WeightedCsr& csr);

struct AllPairsLengths {
  std::vector<SourceLengths> sources;  // by source dense index
  std::optional<UnusableEdge> unusable;
};
// The picture of a store's rows (adjacency rows; successor rows) and the sweep over it.
AllPairsLengths all_pairs_dijkstra_lengths(const qvx_classes::Graph& g, std::string_view weight);
AllPairsLengths all_pairs_dijkstra_lengths_directed(const qvx_classes::DiGraph& g, std::string_view weight);
inline AllPairsLengths all_pairs_dijkstra_path_length_kernel(const qvx_classes::Graph& g, std::string_view weight) {
  return all_pairs_dijkstra_lengths(g, weight);
}
inline AllPairsLengths all_pairs_dijkstra_path_length_kernel_directed(const qvx_classes::DiGraph& g,
                                                                       std::string_view weight) {
  return all_pairs_dijkstra_lengths_directed(g, weight);
}

// The strict sweep of `all_pairs_dijkstra` from one source: no tolerance, a node is settled at its
// first pop and later entries for it are dropped; a relaxation needs a strictly smaller distance.
// A settled node offered a strictly smaller distance (impossible with usable weights) makes the
// search report a contradiction.
struct StrictSweep {
  std::vector<std::uint32_t> settled;  // settle order, the source first
  std::vector<double> dist;            // by node; +inf when unreached
  std::vector<std::uint32_t> parent;   // by node; kNoSettledParent for the source and the unreached
  std::vector<WeightTotal> exact;      // by node; the exact sum along integral chains
  std::vector<std::uint8_t> integral;  // by node
  bool contradiction = false;
};
class StrictSweeper {
 public:
  explicit StrictSweeper(const WeightedCsr& csr);
  // Complexity: O((n + m) log n) for what the source reaches; resets only what the last run touched.
  const StrictSweep& run(std::uint64_t source);

 private:
  const WeightedCsr& csr_;
  StrictSweep sweep_;
  std::vector<std::uint8_t> done_;
  std::vector<std::uint32_t> touched_;  // nodes whose state the last run changed
};

// The strict sweep from every source 0..n-1 as settle-order lists (the parent of an entry is the
// node it was last lowered from), split over the pool like the length sweeps. A contradiction met
// by any source is reported instead of the lists.
struct StrictAllPairs {
  std::vector<SourceLengths> sources;
  bool contradiction = false;
};
StrictAllPairs all_pairs_strict_over_csr(const WeightedCsr& csr);

}  // namespace qvx::algo
