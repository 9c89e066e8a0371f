#pragma once
// Closeness and harmonic centrality of unweighted graphs: hop distances by one breadth-first search
// per source, or 64·W sources at a time by the bit-parallel engine, as the engine's gate picks.
// Every route gives the same scores bit for bit: closeness comes from integer counts and sums
// through one formula, and harmonic sums add one term 1/d per reached node in ascending d on both
// routes. The set-ordered harmonic kernel adds each score's terms in the order of its source list.
// Pure native code, no Python object; run with the interpreter lock released.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/common/parallel_arm.hpp"
#include "algorithms/distance/bitpar.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// One per-source search: its value, the nodes taken from the queue (the source included), the row
// entries scanned and the largest queue length right after an enqueue (1 at the start).
struct BfsSourceResult {
  double value = 0.0;
  std::uint64_t settled = 0;
  std::uint64_t scanned = 0;
  std::uint64_t peak = 0;
};

// Distances (-1 = unvisited) and a queue for n nodes, reused by every source of one worker.
class BfsDistanceScratch {
 public:
  explicit BfsDistanceScratch(std::uint64_t n) : dist_(n, -1), queue_(n) {}
  std::uint64_t size() const noexcept { return dist_.size(); }

 private:
  template <class Visit>
  friend BfsSourceResult bfs_from_source(BfsDistanceScratch&, const CompactRows&, std::uint64_t, Visit&&);
  std::vector<std::int64_t> dist_;
  std::vector<std::uint32_t> queue_;
};

// (r - 1) / S for r >= 2 and S != 0, else 0.0; with wf_improved and n > 1 multiplied by
// (r - 1) / (n - 1), that quotient formed first.
double closeness_from_sums(std::uint64_t reached, std::uint64_t distance_sum, std::uint64_t n, bool wf_improved);

// Closeness of s over the rows (its distance sum and reach), n the graph's node count.
// Complexity: O(reached nodes + their entries).
BfsSourceResult closeness_source_bfs(BfsDistanceScratch& scratch, const CompactRows& rows, std::uint64_t n,
                                     std::uint64_t s, bool wf_improved);
// The sum of 1/d over the nodes s reaches, added as they leave the queue. Complexity: as above.
BfsSourceResult harmonic_source_bfs(BfsDistanceScratch& scratch, const CompactRows& rows, std::uint64_t s);

// The engine's sweeps: reach counts and distance totals (closeness), or reach counts and 1/d sums
// (harmonic), entry i for source i; sequentially at the sequential width, or on the pool at W.
BitparChunkStats bitpar_closeness_sweep(const CompactRows& rows, std::span<std::uint64_t> reach,
                                        std::span<std::uint64_t> totals);
BitparChunkStats bitpar_closeness_sweep_parallel(const CompactRows& rows, unsigned width,
                                                 std::span<std::uint64_t> reach, std::span<std::uint64_t> totals);
BitparChunkStats bitpar_harmonic_sweep(const CompactRows& rows, std::span<std::uint64_t> reach,
                                       std::span<double> sums);
BitparChunkStats bitpar_harmonic_sweep_parallel(const CompactRows& rows, unsigned width,
                                                std::span<std::uint64_t> reach, std::span<double> sums);

using CentralityOutput = KernelOutput<std::vector<double>>;  // scores in node order

// Every node's closeness (or harmonic sum) over the rows by the route of `plan`; per-source
// searches go to the pool from 500 nodes. Counters: reached total, entries scanned, peak frontier.
// Complexity: O(|V| * (|V| + |E|)).
CentralityOutput closeness_over_rows(const CompactRows& rows, BitparPlan plan, bool wf_improved);
CentralityOutput harmonic_over_rows(const CompactRows& rows, BitparPlan plan);

// The kernels behind the entry points: the undirected instance over the adjacency rows with an
// arm; the directed one over the predecessor rows (distances towards the node), always "auto".
// Complexity: O(|V| * (|V| + |E|)).
CentralityOutput closeness_centrality_kernel(const qvx_classes::Graph& g, ParallelArm arm, bool wf_improved);
CentralityOutput closeness_centrality_kernel(const qvx_classes::DiGraph& g, bool wf_improved);
// Below 500 nodes without edges (arm other than persource) every score is 0.0 without a search.
CentralityOutput harmonic_centrality_arm_kernel(const qvx_classes::Graph& g, ParallelArm arm);

// Harmonic centrality with the terms of every score added in the order of `sources` (dense
// indices, each at most once): score(u) = 0.0 + 1/d(t1, u) + 1/d(t2, u) + ... over the sources
// that reach u, u itself left out. From 500 nodes with every node a source, one search per node
// over the backward rows gathers its own sum on the pool; otherwise one search per source spreads
// its terms along the forward rows. Both add the same terms in the same order.
// Complexity: O(|V| * (|V| + |E|)).
CentralityOutput harmonic_centrality_kernel(const qvx_classes::Graph& g, std::span<const std::uint64_t> sources);
CentralityOutput harmonic_centrality_kernel(const qvx_classes::DiGraph& g, std::span<const std::uint64_t> sources);

// The two paths over explicit rows (forward rows for spreading, backward rows for gathering).
CentralityOutput harmonic_spread(const CompactRows& forward, std::span<const std::uint64_t> sources);
CentralityOutput harmonic_gather(const CompactRows& backward, std::span<const std::uint64_t> sources);

// ---- definition of the per-source walk ----

// The breadth-first search from s; visit(dist) for every node taken from the queue.
template <class Visit>
BfsSourceResult bfs_from_source(BfsDistanceScratch& sc, const CompactRows& rows, std::uint64_t s, Visit&& visit) {
  const std::uint64_t n = sc.size();
  if (rows.node_count() != n || s >= n) qvx::internal_failure("a source lies past the distances");
  std::fill(sc.dist_.begin(), sc.dist_.end(), -1);
  std::size_t head = 0, tail = 0;
  sc.dist_[s] = 0;
  sc.queue_[tail++] = static_cast<std::uint32_t>(s);
  BfsSourceResult r;
  r.peak = 1;
  while (head != tail) {
    const std::uint32_t v = sc.queue_[head++];
    ++r.settled;
    const std::int64_t dv = sc.dist_[v];
    visit(dv);
    const auto row = rows.row(v);
    for (const std::uint32_t w : row) {
      if (sc.dist_[w] < 0) {
        sc.dist_[w] = dv + 1;
        sc.queue_[tail++] = w;
        r.peak = std::max<std::uint64_t>(r.peak, tail - head);
      }
    }
    r.scanned += row.size();
  }
  return r;
}

}  // namespace qvx::algo
