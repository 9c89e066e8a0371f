// Closeness centrality and the harmonic arms: per-source searches and the engine's sweeps.

#include "algorithms/centrality/closeness.hpp"

#include "algorithms/common/source_sweeps.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

// Turns breadth-first hop distances into closeness and harmonic scores, with one search per source
// or with many sources at once in the bit-parallel engine. The graph kernels build compact rows,
// get a plan from bitpar_gate and hand both to closeness_over_rows or harmonic_over_rows, which
// follow the plan's route into per_source_scores or bitpar_scores. Both routes produce a reach
// count and a distance figure per source, and closeness on either route ends in
// closeness_from_sums. Scores and work counters are then gathered in source order into one output.
double closeness_from_sums(std::uint64_t reached, std::uint64_t distance_sum, std::uint64_t n, bool wf_improved) {
  // The reach count includes the source, so below 2 nothing else was reached. Testing it first
  // also keeps the unsigned reached - 1 from wrapping at 0.
  if (reached < 2 || distance_sum == 0) return 0.0;
  double c = static_cast<double>(reached - 1) / static_cast<double>(distance_sum);
  // With reached 3, distance_sum 3 and n 5, c is 2/3 and the factor 2/4 brings it to 1/3. The
  // inner parentheses fix the rounding: regrouping could change the last bit.
  if (wf_improved && n > 1) c = c * (static_cast<double>(reached - 1) / static_cast<double>(n - 1));
  return c;
}

BfsSourceResult closeness_source_bfs(BfsDistanceScratch& scratch, const CompactRows& rows, std::uint64_t n,
                                     std::uint64_t s, bool wf_improved) {
  // An integer total is exact whatever the order of addition; rounding enters only in
  // closeness_from_sums.
  std::uint64_t total = 0;
  BfsSourceResult r = bfs_from_source(scratch, rows, s, [&](std::int64_t d) { total += static_cast<std::uint64_t>(d); });
  r.value = closeness_from_sums(r.settled, total, n, wf_improved);
  return r;
}

BfsSourceResult harmonic_source_bfs(BfsDistanceScratch& scratch, const CompactRows& rows, std::uint64_t s) {
  double value = 0.0;
  BfsSourceResult r = bfs_from_source(scratch, rows, s, [&](std::int64_t h) {
    // The source is visited at distance 0 and must be skipped, or its term would be infinite. From
    // the end of a three-node path the sum is 1 + 1/2 = 1.5.
    if (h > 0) value = value + 1.0 / static_cast<double>(h);
  });
  r.value = value;
  return r;
}

BitparChunkStats bitpar_closeness_sweep(const CompactRows& rows, std::span<std::uint64_t> reach,
                                        std::span<std::uint64_t> totals) {
  return bitpar_per_source_sweep<ClosenessSink, std::uint64_t>(rows, sequential_batch_width(rows.node_count()), reach,
                                                               totals, false);
}

BitparChunkStats bitpar_closeness_sweep_parallel(const CompactRows& rows, unsigned width,
                                                 std::span<std::uint64_t> reach, std::span<std::uint64_t> totals) {
  return bitpar_per_source_sweep<ClosenessSink, std::uint64_t>(rows, width, reach, totals, true);
}

BitparChunkStats bitpar_harmonic_sweep(const CompactRows& rows, std::span<std::uint64_t> reach,
                                       std::span<double> sums) {
  return bitpar_per_source_sweep<HarmonicSink, double>(rows, sequential_batch_width(rows.node_count()), reach, sums,
                                                       false);
}

BitparChunkStats bitpar_harmonic_sweep_parallel(const CompactRows& rows, unsigned width,
                                                std::span<std::uint64_t> reach, std::span<double> sums) {
  return bitpar_per_source_sweep<HarmonicSink, double>(rows, width, reach, sums, true);
}

namespace {

constexpr const char* kClaim = "O(|V| * (|V| + |E|))";

// Every source's search, on the pool from 500 nodes, with the results in source order.
template <class Search>
CentralityOutput per_source_scores(const CompactRows& rows, const char* name, Search&& search) {
  const std::uint64_t n = rows.node_count();
  // Each search overwrites the scratch it is given, so a scratch must not serve two searches at
  // once; the factory makes one per worker.
  std::vector<BfsSourceResult> found = collect_indexed<BfsSourceResult>(
      n, n >= kBitparPoolNodes, [n] { return BfsDistanceScratch(n); },
      [&](BfsDistanceScratch& sc, std::size_t s) { return search(sc, s); });
  // The loop below reads found[s] for every s below n, so a short result must stop here.
  if (found.size() != n) qvx::internal_failure("one record per source");
  CentralityOutput out{std::vector<double>(n), name, kClaim, 0, 0, 0};
  for (std::uint64_t s = 0; s < n; ++s) {
    out.value[s] = found[s].value;
    out.nodes_touched += found[s].settled;
    out.edges_scanned += found[s].scanned;
    // The peak is the largest of any single search, while the other two counters are sums over the
    // sources.
    out.queue_peak = std::max(out.queue_peak, found[s].peak);
  }
  return out;
}

// Value is the type of the engine's second result per source: integer distance totals for
// closeness, double 1/d sums for harmonic. The score callback turns each pair into the final
// value.
template <class Value, class Sweep, class Score>
CentralityOutput bitpar_scores(const CompactRows& rows, BitparPlan plan, const char* name, Sweep&& sweep,
                               Score&& score) {
  const std::uint64_t n = rows.node_count();
  std::vector<std::uint64_t> reach(n, 0);
  std::vector<Value> second(n, Value{});
  // Only the pool route uses plan.width; otherwise the width is derived from n. Callers take the
  // PerSource route before coming here.
  const BitparChunkStats st = plan.route == BitparRoute::Pool ? sweep(plan.width, true, reach, second)
                                                              : sweep(sequential_batch_width(n), false, reach, second);
  CentralityOutput out{std::vector<double>(n), name, kClaim, 0, st.edges_scanned, st.widest_frontier};
  for (std::uint64_t i = 0; i < n; ++i) {
    out.value[i] = score(reach[i], second[i]);
    // Reach counts include the source, so this total matches the settled sum of the per-source
    // route.
    out.nodes_touched += reach[i];
  }
  return out;
}

}  // namespace

CentralityOutput closeness_over_rows(const CompactRows& rows, BitparPlan plan, bool wf_improved) {
  const std::uint64_t n = rows.node_count();
  if (n == 0) return {{}, "closeness_centrality", kClaim, 0, 0, 0};
  if (plan.route == BitparRoute::PerSource) {
    return per_source_scores(rows, "closeness_centrality", [&](BfsDistanceScratch& sc, std::uint64_t s) {
      return closeness_source_bfs(sc, rows, n, s, wf_improved);
    });
  }
  return bitpar_scores<std::uint64_t>(
      rows, plan, "closeness_centrality",
      [&](unsigned w, bool pool, std::vector<std::uint64_t>& reach, std::vector<std::uint64_t>& totals) {
        return bitpar_per_source_sweep<ClosenessSink, std::uint64_t>(rows, w, reach, totals, pool);
      },
      [&](std::uint64_t r, std::uint64_t total) { return closeness_from_sums(r, total, n, wf_improved); });
}

CentralityOutput harmonic_over_rows(const CompactRows& rows, BitparPlan plan) {
  const std::uint64_t n = rows.node_count();
  if (n == 0) return {{}, "harmonic_centrality", kClaim, 0, 0, 0};
  if (plan.route == BitparRoute::PerSource) {
    return per_source_scores(rows, "harmonic_centrality",
                             [&](BfsDistanceScratch& sc, std::uint64_t s) { return harmonic_source_bfs(sc, rows, s); });
  }
  // The sum already is the score, so the last callback ignores the reach count.
  return bitpar_scores<double>(
      rows, plan, "harmonic_centrality",
      [&](unsigned w, bool pool, std::vector<std::uint64_t>& reach, std::vector<double>& sums) {
        return bitpar_per_source_sweep<HarmonicSink, double>(rows, w, reach, sums, pool);
      },
      [](std::uint64_t, double sum) { return sum; });
}

CentralityOutput closeness_centrality_kernel(const qvx_classes::Graph& g, ParallelArm arm, bool wf_improved) {
  const BitparPlan plan = bitpar_gate(g.node_table().live_count(), arm, pool_workers());
  return closeness_over_rows(compact_rows(g), plan, wf_improved);
}

CentralityOutput closeness_centrality_kernel(const qvx_classes::DiGraph& g, bool wf_improved) {
  const BitparPlan plan = bitpar_gate(g.node_table().live_count(), ParallelArm::Auto, pool_workers());
  // Searching predecessor rows scores a node by who can reach it: with the single arc a to b, b
  // gets 1.0 and a gets 0.0.
  return closeness_over_rows(compact_rows(g, true), plan, wf_improved);
}

CentralityOutput harmonic_centrality_arm_kernel(const qvx_classes::Graph& g, ParallelArm arm) {
  const std::uint64_t n = g.node_table().live_count();
  // Without edges each source reaches only itself, which gives the zeros and a reached total of n.
  // The persource arm still runs its searches, whose queue peak would be 1 here instead of n.
  if (n > 0 && n < kBitparPoolNodes && arm != ParallelArm::PerSource && g.edge_count() == 0)
    return {std::vector<double>(n, 0.0), "harmonic_centrality", kClaim, n, 0, n};
  return harmonic_over_rows(compact_rows(g), bitpar_gate(n, arm, pool_workers()));
}

}  // namespace qvx::algo
