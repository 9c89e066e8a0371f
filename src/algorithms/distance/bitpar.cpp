// The engine's rows, width chooser, gate and pool split.

#include "algorithms/distance/bitpar.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <limits>

#include "algorithms/shortest_paths/forward_rows.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

// Narrows a store's adjacency to checked 32-bit rows, decides how a graph of n nodes is searched,
// and drives the chunks. The row checks run once at construction, and the search loops then index
// offsets and targets with no tests of their own. The gate combines the arm, the node count and
// the worker count into a route and a width, which a caller hands to a sweep. The summing driver
// at the end skips the gate and stays on the calling thread.
CompactRows::CompactRows(std::vector<std::uint32_t> offsets, std::vector<std::uint32_t> targets)
    : offsets_(std::move(offsets)), targets_(std::move(targets)) {
  // The empty test comes first: front() and back() need an element, and size() - 1 below would
  // wrap.
  if (offsets_.empty() || offsets_.front() != 0 || offsets_.back() != targets_.size())
    qvx::internal_failure("row offsets out of order");
  const std::uint64_t n = offsets_.size() - 1;
  // Reached counts stay at most n and closeness sums at most n (n - 1) / 2, so with n below 2^32
  // no per-source counter of the sinks can overflow.
  if (n >= (std::uint64_t{1} << 32)) qvx::internal_failure("node count beyond 32-bit indices");
  // With the last offset equal to the target count, non-decreasing offsets keep each row inside
  // the targets.
  for (std::uint64_t u = 0; u < n; ++u)
    if (offsets_[u] > offsets_[u + 1]) qvx::internal_failure("row offsets out of order");
  for (const std::uint32_t v : targets_)
    if (v >= n) qvx::internal_failure("index out of bounds");
}

CompactRows compact_rows(const qvx_classes::Graph& g) {
  std::vector<std::uint32_t> offsets, targets;
  detail::walk_forward_rows(g, offsets, targets);
  return CompactRows(std::move(offsets), std::move(targets));
}

CompactRows compact_rows(const qvx_classes::DiGraph& g, bool predecessors) {
  std::vector<std::uint32_t> offsets, targets;
  const std::uint64_t n = g.node_table().live_count();
  targets.reserve(g.edge_count());
  detail::with_directed_rows(g, predecessors,
                             [&](const auto& rows) { detail::walk_forward_rows(rows, n, offsets, targets); });
  return CompactRows(std::move(offsets), std::move(targets));
}

// Wider lanes mean fewer chunks, so the scan from 8 down stops at the first width that still gives
// each worker one. For n = 1000 and 4 workers, widths 8, 7 and 6 give 2, 3 and 3 chunks, and width
// 5 gives 4, so 5 is chosen.
BatchWidth choose_bfs_batch_width(std::uint64_t n, std::uint64_t workers) noexcept {
  auto chunks = [n](std::uint64_t w) { return (n + 64 * w - 1) / (64 * w); };
  unsigned width = 1;
  for (unsigned w = 8; w >= 2; --w) {
    if (chunks(w) >= workers) {
      width = w;
      break;
    }
  }
  // Can be false only at width 1: 500 nodes make 8 chunks, enough for 32 workers but not for 33.
  return BatchWidth{4 * chunks(width) >= workers, width};
}

BitparPlan bitpar_gate(std::uint64_t n, ParallelArm arm, std::uint64_t workers) noexcept {
  if (arm == ParallelArm::PerSource || n > std::numeric_limits<std::uint32_t>::max())
    return {BitparRoute::PerSource, 1};
  if (n < kBitparPoolNodes) return {BitparRoute::Sequential, sequential_batch_width(n)};
  const BatchWidth bw = choose_bfs_batch_width(n, workers);
  // The Chunked arm takes the pool even when chunks are too few; other arms fall back to
  // per-source searches.
  if (arm == ParallelArm::Chunked || bw.enough_chunks) return {BitparRoute::Pool, bw.width};
  return {BitparRoute::PerSource, 1};
}

std::uint64_t pool_workers() noexcept {
  return static_cast<std::uint64_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
}

namespace detail {

void chunks_over_pool(std::uint64_t chunks, const std::function<void(std::uint64_t, std::uint64_t)>& run) {
  tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, chunks, 1),
                    [&](const tbb::blocked_range<std::uint64_t>& part) { run(part.begin(), part.end()); },
                    tbb::auto_partitioner());
}

}  // namespace detail

BitparAsplTotals bitpar_aspl_sums(const CompactRows& rows) {
  const std::uint64_t n = rows.node_count();
  BitparAsplTotals out;
  if (n == 0) return out;
  // The width is a template argument, so the switch below maps the runtime number to one of eight
  // instantiations.
  auto run = [&]<unsigned W>() {
    constexpr std::uint64_t L = 64 * W;
    BitparScratch<W> s(n);
    for (std::uint64_t s0 = 0; s0 < n; s0 += L) {
      AsplSink<W> sink;
      // The last chunk may be short: 600 nodes at width 8 run as 512 and 88 sources.
      const BitparChunkStats st = bitpar_bfs_chunk<W>(s, rows, s0, std::min(L, n - s0), sink);
      out.distance_sum += sink.distance_sum;
      out.reached_pairs += sink.reached_pairs;
      out.edges_scanned += st.edges_scanned;
      out.widest_frontier = std::max(out.widest_frontier, st.widest_frontier);
    }
  };
  switch (sequential_batch_width(n)) {
    case 1: run.template operator()<1>(); break;
    case 2: run.template operator()<2>(); break;
    case 3: run.template operator()<3>(); break;
    case 4: run.template operator()<4>(); break;
    case 5: run.template operator()<5>(); break;
    case 6: run.template operator()<6>(); break;
    case 7: run.template operator()<7>(); break;
    default: run.template operator()<8>(); break;
  }
  return out;
}

}  // namespace qvx::algo
