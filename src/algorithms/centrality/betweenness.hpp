#pragma once
// Shortest-path node betweenness (Brandes): the 32-bit node-order snapshot the unweighted sweeps
// search, the per-source phases (breadth-first and Dijkstra, with path counts and the dependency
// accumulation), the two rescale rules, and the kernels over every source or a given list of
// sources. Pure native code, no Python object; run with the interpreter lock released.
//
// Scores come back in dense order (node order). Every kernel adds each source's contributions into
// the scores in source order, on the calling thread or batch by batch after the pool ran the
// batch's sources, so the scores are bit-identical for any number of workers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/common/source_sweeps.hpp"
#include "algorithms/shortest_paths/dijkstra_all_pairs.hpp"
#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// ---- the node-order snapshot ----

// A store's forward rows over 32-bit dense indices with their transpose: row i is
// columns[offsets[i] .. offsets[i + 1]) in store row order; in-row j is in_sources[in_offsets[j] ..
// in_offsets[j + 1]), the rows that list j in ascending row number, once per listing.
struct NodeOrderCsr {
  std::vector<std::uint32_t> offsets;  // n + 1 values from 0
  std::vector<std::uint32_t> columns;
  std::vector<std::uint32_t> in_offsets;  // n + 1 values from 0
  std::vector<std::uint32_t> in_sources;

  std::uint64_t node_count() const noexcept { return offsets.empty() ? 0 : offsets.size() - 1; }
};
using BrandesCsr = NodeOrderCsr;

// The transpose of n rows: (in_offsets, in_sources). A column at or past n is an internal failure.
// Complexity: O(n + entries).
struct TransposedCsr {
  std::vector<std::uint32_t> in_offsets;
  std::vector<std::uint32_t> in_sources;
};
TransposedCsr transpose_csr(std::span<const std::uint32_t> offsets, std::span<const std::uint32_t> columns,
                            std::uint64_t n);

// The snapshot of a store's adjacency rows (successor rows of a directed store), read by the one
// walk every compressed picture of the rows uses. Complexity: O(n + m).
NodeOrderCsr node_order_csr(const qvx_classes::Graph& g);
NodeOrderCsr node_order_csr_directed(const qvx_classes::DiGraph& g);

// ---- the per-source phases ----

// The working arrays of one worker's breadth-first sources, made for n nodes and reused. The three
// phases of one source s are apart so that they can be timed: `reset` clears what the previous
// source touched; `search` counts shortest paths level by level and returns nodes reached (the
// source included), row entries scanned and the peak of queued, unexpanded nodes (1 at the
// start); `accumulate` pops the nodes in reverse expansion order and spreads dependencies over the
// in-rows (a node is a predecessor of w when its level is one less), adding each node's amount
// into `sink` (n entries): sink[w] = (dependency, plus 1 with endpoints) + sink[w] for every reached
// w other than s, and with endpoints first sink[s] = (reached - 1) + sink[s]. A sink that is the
// score array itself gets the same sums as a zeroed contribution array added to it afterwards.
class BrandesScratch {
 public:
  explicit BrandesScratch(std::uint64_t n);
  std::uint64_t size() const noexcept { return state_.size(); }

  void reset() noexcept;
  // Complexity: O(reached nodes + their entries).
  SweepTotals search(const NodeOrderCsr& csr, std::uint64_t source);
  // Complexity: O(reached nodes + their in-row entries).
  void accumulate(const NodeOrderCsr& csr, std::uint64_t source, bool endpoints, std::span<double> sink);

  // What the last search left, for accumulations of other shapes (edge and subset kernels): the
  // expansion order, and per node its path count, level (-1 unreached) and dependency.
  std::span<const std::uint32_t> expanded() const noexcept { return {queue_.data(), queued_}; }
  double sigma(std::uint32_t v) const noexcept { return state_[v].sigma; }
  std::int64_t level(std::uint32_t v) const noexcept { return state_[v].dist; }
  double& delta(std::uint32_t v) noexcept { return state_[v].delta; }

 private:
  // What one search reads and writes of a node, side by side: a visit touches one cache line.
  struct NodeState {
    double sigma = 0.0;
    double delta = 0.0;
    std::int64_t dist = -1;
  };
  std::vector<NodeState> state_;
  // Never popped during a source, so it is also the expansion order; `queued_` entries are live.
  std::vector<std::uint32_t> queue_;
  std::size_t queued_ = 0;
};

// The three phases in one call.
SweepTotals brandes_bfs_accumulate(BrandesScratch& scratch, const NodeOrderCsr& csr, std::uint64_t source,
                                   bool endpoints, std::span<double> sink);

// One source's contributions in an array of their own.
struct SourceContribution {
  std::vector<double> contribution;  // n entries
  SweepTotals totals;
};
SourceContribution brandes_bfs_source(BrandesScratch& scratch, const NodeOrderCsr& csr, std::uint64_t source,
                                      bool endpoints);

// The queue of the Dijkstra phase: entries leave by distance, then by push counter. Counters are
// unique, so the order is total and any heap shape pops the same sequence; four children per
// position and 24-byte entries keep the sift paths short and in few cache lines.
struct BrandesHeapEntry {
  double distance;
  std::uint64_t counter;
  std::uint32_t predecessor;
  std::uint32_t node;
};
static_assert(sizeof(BrandesHeapEntry) == 24);

class BrandesHeap {
 public:
  bool empty() const noexcept { return items_.empty(); }
  void clear() noexcept { items_.clear(); }
  // Complexity: O(log size).
  void push(const BrandesHeapEntry& e);
  BrandesHeapEntry pop();  // the heap must not be empty

 private:
  static bool before(const BrandesHeapEntry& a, const BrandesHeapEntry& b) noexcept {
    return a.distance < b.distance || (a.distance == b.distance && a.counter < b.counter);
  }
  std::vector<BrandesHeapEntry> items_;
};

// The working arrays of one worker's Dijkstra sources over a weighted picture, reused likewise.
class BrandesDijkstraScratch {
 public:
  explicit BrandesDijkstraScratch(std::uint64_t n);
  std::uint64_t size() const noexcept { return sigma_.size(); }

  // The search of brandes_dijkstra_accumulate alone, for accumulations of other shapes
  // (percolation): afterwards the settle order, and per node its path count, predecessors (in
  // offer order) and dependency (0.0). Complexity: O((reached nodes + their entries) log n).
  void search(const WeightedCsr& csr, std::uint64_t source);
  std::span<const std::uint32_t> settle_order() const noexcept { return order_; }
  std::span<const std::uint32_t> predecessors(std::uint32_t v) const noexcept { return preds_[v]; }
  double sigma(std::uint32_t v) const noexcept { return sigma_[v]; }
  double& delta(std::uint32_t v) noexcept { return delta_[v]; }

 private:
  friend void brandes_dijkstra_accumulate(BrandesDijkstraScratch&, const WeightedCsr&, std::uint64_t, bool,
                                          std::span<double>);
  std::vector<double> dist_;
  std::vector<double> sigma_;
  std::vector<double> delta_;
  std::vector<std::uint8_t> settled_;
  std::vector<std::vector<std::uint32_t>> preds_;
  std::vector<std::uint32_t> order_;    // settle order
  std::vector<std::uint32_t> touched_;  // nodes given a distance by the last source
  BrandesHeap heap_;
};

// One Dijkstra source s over the weighted picture (usable weights only; blocked edges left out):
// entries leave the heap by distance, then push order; a node's distance is replaced only by a
// strictly smaller one, and an offer of exactly equal length adds its path count and predecessor,
// also to a settled node. An offer back into s, or along a self-loop, is never a path: it is
// skipped. Dependencies over the predecessor lists in reverse settle order, added into `sink` as
// in the breadth-first phase. Complexity: O((reached nodes + their entries) log n).
void brandes_dijkstra_accumulate(BrandesDijkstraScratch& scratch, const WeightedCsr& csr, std::uint64_t source,
                                 bool endpoints, std::span<double> sink);
std::vector<double> brandes_dijkstra_source(BrandesDijkstraScratch& scratch, const WeightedCsr& csr,
                                            std::uint64_t source, bool endpoints);

// ---- rescaling ----

// Every node a source: R = n with endpoints, else n - 1; scale 1 / (R (R - 1)) when normalized and
// R >= 2, else 0.5 for an undirected store when R >= 2, else 1.0; every score multiplied.
void rescale_all_sources_betweenness(std::span<double> scores, bool normalized, bool endpoints, bool directed);

// A given source list (k entries, repeats counted). With endpoints one scale for every node; without,
// one for the nodes that occur in the list (NaN when k < 2) and one for the others; k = 0 makes the
// scales infinite, so every score becomes NaN where the rule applies. A source index at or past n
// is an internal failure. Complexity: O(n + k).
void rescale_sampled_betweenness(std::span<double> scores, std::span<const std::uint64_t> sources, bool normalized,
                                 bool endpoints, bool directed);

// ---- kernels ----

// Sequential below these node counts, on the pool from them on.
inline constexpr std::uint64_t kBetweennessPoolNodes = 500;
inline constexpr std::uint64_t kWeightedBetweennessPoolNodes = 400;
// From this node count the all-sources kernel merges its batches in blocks spread over the pool.
inline constexpr std::uint64_t kBetweennessBlockMergeNodes = 8192;

using BetweennessOutput = KernelOutput<std::vector<double>>;  // scores in dense order

// Every node a source, hops as lengths. Without edges (and without spans) every score is 0.0 at
// once. With `spans` the sequential sweep times its reset, search and accumulation phases and
// the span summary line is written to standard error (an OS error when that fails); the pool
// sweep reports zero times. Complexity: O(n m) time, O(n + m) memory plus one batch of
// contribution arrays (at most 64 MiB) on the pool.
BetweennessOutput brandes_betweenness_centrality(const qvx_classes::Graph& g, bool normalized, bool endpoints,
                                                 bool spans);
BetweennessOutput brandes_betweenness_centrality(const qvx_classes::DiGraph& g, bool normalized, bool endpoints,
                                                 bool spans);

// The sources named by `sources` (canonical keys, in order; non-nodes skipped, repeats kept),
// rescaled by the sampled rule. Sequential below 500 nodes or with fewer than 2 sources.
// Complexity: O(k m) time.
BetweennessOutput brandes_betweenness_centrality_sampled(const qvx_classes::Graph& g,
                                                         std::span<const std::string> sources, bool normalized,
                                                         bool endpoints);
BetweennessOutput brandes_betweenness_centrality_sampled(const qvx_classes::DiGraph& g,
                                                         std::span<const std::string> sources, bool normalized,
                                                         bool endpoints);

// Weighted: the rows read once into the weighted picture (weights by `dijkstra_edge_weight`, +inf
// edges left out), then one Dijkstra source per node (no source list) or per named source, summed
// in source order; sequential below 400 nodes or with fewer than 2 sources. The first unusable
// weight in node and row order is reported instead of any search. Complexity: O(k (m + n log n)).
struct WeightedBetweenness {
  BetweennessOutput output;
  std::optional<UnusableEdge> unusable;
};
WeightedBetweenness weighted_betweenness_kernel(const qvx_classes::Graph& g, std::string_view weight,
                                                bool normalized, bool endpoints,
                                                std::optional<std::span<const std::string>> sources);
WeightedBetweenness weighted_betweenness_kernel_directed(const qvx_classes::DiGraph& g, std::string_view weight,
                                                         bool normalized, bool endpoints,
                                                         std::optional<std::span<const std::string>> sources);

// The span summary line of the all-sources kernel, newline included.
struct BetweennessSpans {
  std::uint64_t n = 0;
  std::uint64_t edges_scanned = 0;
  unsigned __int128 bfs_ns = 0;
  unsigned __int128 accum_ns = 0;
  unsigned __int128 alloc_ns = 0;
};
std::string betweenness_span_line(const BetweennessSpans& spans);
// Writes the whole text to the file descriptor; an OS error naming the failure otherwise.
void write_span_line(int fd, std::string_view line);

}  // namespace qvx::algo
