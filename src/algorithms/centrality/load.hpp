#pragma once
// Newman's load centrality (hops and weighted lengths) and weighted percolation centrality: every
// node sends one unit to every node it reaches and the unit flows back towards it over the
// shortest-path predecessors. Pure native code, no Python object; run with the interpreter lock
// released.
//
// Scores come back in dense order (node order). Each source's contribution array is added into
// the totals in source order, on the calling thread or batch by batch after the pool ran the
// batch's sources, so the scores are bit-identical for any number of workers.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "algorithms/centrality/betweenness.hpp"
#include "algorithms/common/kernel_output.hpp"
#include "algorithms/common/source_sweeps.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// Sequential below these node counts, on the pool from them on.
inline constexpr std::uint64_t kLoadPoolNodes = 500;
inline constexpr std::uint64_t kWeightedLoadPoolNodes = 400;

// ---- the hop-count phase ----

// One source's load and the integer totals of its search.
struct LoadSourceResult {
  std::vector<double> load;  // n entries
  SweepTotals totals;
};

// The working arrays of one worker's breadth-first sources, made for n nodes and reused: only the
// returned load array is allocated per source.
class LoadScratch {
 public:
  explicit LoadScratch(std::uint64_t n);
  std::uint64_t size() const noexcept { return dist_.size(); }

 private:
  friend LoadSourceResult load_source_phase(LoadScratch&, const NodeOrderCsr&, std::span<const std::uint32_t>,
                                            std::uint64_t);
  std::vector<std::int64_t> dist_;                // -1 unreached
  std::vector<std::vector<std::uint32_t>> preds_;  // in the order they left the queue
  std::vector<std::uint32_t> order_;               // settle order, then the processing order
  std::vector<std::uint32_t> sorted_;
  std::vector<std::uint64_t> buckets_;
};

// The load that source s's traffic puts on every node: a breadth-first search recording each
// node's predecessors in queue order, then, from the farthest node back, each node hands its load
// in equal shares to its predecessors (a node next to s hands nothing on); every reached node ends
// 1.0 lower (s itself at 0.0). Nodes at equal distance give in reverse settle order, or, with a
// `value_order` (every dense index once, sorted by the caller's value rank), in reverse position
// there, put in place by a counting sort. Complexity: O(reached nodes + their entries).
LoadSourceResult load_source_phase(LoadScratch& scratch, const NodeOrderCsr& csr,
                                   std::span<const std::uint32_t> value_order, std::uint64_t source);

// The value order of `ranks` (one per node): the dense indices sorted stably by rank.
// Complexity: O(n log n).
std::vector<std::uint32_t> value_order_of(std::span<const std::uint64_t> ranks);

// Every node a source, hops as lengths, scaled by 1 / ((n - 1)(n - 2)) when normalized and n > 2.
// `value_rank`, when given, holds one rank per node. Sequential below 500 nodes. Counters: nodes
// reached, row entries scanned (both summed), the largest queue. Complexity: O(n m) time,
// O(n + m) memory plus one batch of load arrays (at most 64 MiB) on the pool.
KernelOutput<std::vector<double>> load_centrality_kernel(const qvx_classes::Graph& g, bool normalized,
                                                         std::optional<std::span<const std::uint64_t>> value_rank);
KernelOutput<std::vector<double>> load_centrality_kernel(const qvx_classes::DiGraph& g, bool normalized,
                                                         std::optional<std::span<const std::uint64_t>> value_rank);

// ---- weighted lengths ----

// The working arrays of one worker's Dijkstra sources for the weighted load, reused likewise.
class WeightedLoadScratch {
 public:
  explicit WeightedLoadScratch(std::uint64_t n);
  std::uint64_t size() const noexcept { return dist_.size(); }

 private:
  friend std::vector<double> weighted_load_source_phase(WeightedLoadScratch&, const WeightedCsr&,
                                                        std::span<const std::uint64_t>, std::uint64_t);
  std::vector<double> dist_;  // tentative, final once settled
  std::vector<std::uint8_t> settled_;
  std::vector<std::vector<std::uint32_t>> preds_;
  std::vector<std::uint32_t> order_;    // settle order
  std::vector<std::uint32_t> giving_;   // settled at a positive distance, then sorted
  std::vector<std::uint32_t> touched_;  // nodes given a distance by the last source
  BrandesHeap heap_;
};

// The weighted load of source s over the weighted picture: Dijkstra with predecessor lists (a
// strictly smaller length replaces the list, an equal one extends it, also for a settled node; a
// self-loop is never on a shortest path), then the nodes at a positive distance give their load
// back, farthest first, ties of distance by the larger value rank first (a stable sort of the
// settle order). Complexity: O((reached nodes + their entries) log n).
std::vector<double> weighted_load_source_phase(WeightedLoadScratch& scratch, const WeightedCsr& csr,
                                               std::span<const std::uint64_t> value_rank, std::uint64_t source);

// The result of a weighted kernel: the scores in dense order, or the first unusable weight in node
// and row order, met while the picture was read (then no source runs).
struct WeightedLoad {
  KernelOutput<std::vector<double>> output;
  std::optional<UnusableEdge> unusable;
};

// Weighted load with every node a source: weights by `dijkstra_edge_weight` read once (+inf edges
// left out), scaled as the hop-count kernel; `value_rank` holds one rank per node. Sequential
// below 400 nodes. Complexity: O(n (m + n log n)) time.
WeightedLoad load_centrality_weighted_kernel(const qvx_classes::Graph& g, std::string_view weight,
                                             std::span<const std::uint64_t> value_rank, bool normalized);
WeightedLoad load_centrality_weighted_kernel(const qvx_classes::DiGraph& g, std::string_view weight,
                                             std::span<const std::uint64_t> value_rank, bool normalized);

// Weighted percolation: per source s the Brandes Dijkstra phase, and every node w other than s
// adds (states[s] / (T - states[w])) x dependency(w), T the plain sum of the states in node order;
// the totals multiplied by 1 / (n - 2) (so one node gives -0.0 and two nodes NaN, and a node that
// holds all the state gives infinities or NaN: the measure is undefined there). `states` holds one
// state per node. Sequential below 400 nodes. Complexity: O(n (m + n log n)) time.
// One percolation source s: the Brandes Dijkstra phase, then, over the settle order from its end,
// each node's dependency handed to its predecessors and every node w other than s given
// (states[s] / (total - states[w])) x dependency(w). Complexity: O((reached nodes + their
// entries) log n).
std::vector<double> percolation_source_phase(BrandesDijkstraScratch& scratch, const WeightedCsr& csr,
                                             std::span<const double> states, double total, std::uint64_t source);

WeightedLoad percolation_centrality_weighted_kernel(const qvx_classes::Graph& g, std::string_view weight,
                                                    std::span<const double> states);
WeightedLoad percolation_centrality_weighted_kernel(const qvx_classes::DiGraph& g, std::string_view weight,
                                                    std::span<const double> states);

}  // namespace qvx::algo
