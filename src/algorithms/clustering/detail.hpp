#pragma once
// What the triangle kernels share: the forward triangle scan of one node and the chunk plan that
// spreads a whole-graph scan over the worker pool.

#include <cstdint>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

#include "runtime/error.hpp"

namespace qvx::algo::detail {

// Below this many nodes a scan runs on the calling thread.
inline constexpr std::uint64_t kTriangleParallelThreshold = 500;
// The scratch all chunks of one plan may hold together, and the most chunks a plan makes.
inline constexpr std::uint64_t kChunkScratchBudget = std::uint64_t{1} << 28;
inline constexpr std::uint64_t kChunkCeiling = 64;

// Chunk k covers the dense indices [k * size, min((k + 1) * size, n)).
struct ChunkPlan {
  std::uint64_t chunks = 1;
  std::uint64_t size = 0;
  std::uint64_t begin(std::uint64_t k, std::uint64_t n) const noexcept { return k * size < n ? k * size : n; }
  std::uint64_t end(std::uint64_t k, std::uint64_t n) const noexcept {
    return (k + 1) * size < n ? (k + 1) * size : n;
  }
};

// The boundaries depend on n and the scratch bytes per chunk alone, never on the number of
// workers, so every run of one input makes the same chunks. At most as many run at once as the
// pool has workers. Complexity: O(1).
inline ChunkPlan chunk_plan(std::uint64_t n, std::uint64_t scratch_bytes) {
  std::uint64_t chunks = scratch_bytes <= kChunkScratchBudget && scratch_bytes != 0 ? kChunkScratchBudget / scratch_bytes : 0;
  if (chunks < 1) chunks = 1;
  if (chunks > kChunkCeiling) chunks = kChunkCeiling;
  ChunkPlan p;
  p.size = n == 0 ? 0 : (n + chunks - 1) / chunks;
  p.chunks = p.size == 0 ? 1 : (n + p.size - 1) / p.size;
  return p;
}

// Runs chunk(k) -> Partial for every chunk on the pool and adds the partials up with
// merge(Partial& into, Partial&& from); the merges are exact (integer sums), so the total equals
// the sequential one whatever the scheduling. A chunk allocates its scratch when it starts and
// frees it when it ends.
template <class Partial, class Chunk, class Merge>
Partial reduce_chunks(std::uint64_t chunks, Chunk&& chunk, Merge&& merge) {
  return tbb::parallel_deterministic_reduce(
      tbb::blocked_range<std::uint64_t>(0, chunks, 1), Partial{},
      [&](const tbb::blocked_range<std::uint64_t>& r, Partial acc) {
        for (std::uint64_t k = r.begin(); k != r.end(); ++k) merge(acc, chunk(k));
        return acc;
      },
      [&](Partial a, Partial b) {
        merge(a, std::move(b));
        return a;
      },
      tbb::simple_partitioner());
}

// Adds b into a element by element; an empty side is a partial no chunk has touched yet.
inline void add_counts(std::vector<std::uint64_t>& a, std::vector<std::uint64_t>&& b) {
  if (b.empty()) return;
  if (a.empty()) {
    a = std::move(b);
    return;
  }
  if (a.size() != b.size()) qvx::internal_failure("partial count arrays of different sizes");
  for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
}

// Scans node a: every triangle {a < b < c} is found while its smallest corner is scanned and
// credited to all three corners. `mark_self` decides whether a's own self-loop entry is marked
// (it never passes b > a or c > b either way). on_edge() hears of each forward edge, on_triangle()
// of each triangle found. Marks are cleared by walking row(a) again.
template <class Rows, class Counts, class OnEdge, class OnTriangle>
inline void forward_triangle_scan(const Rows& rows, std::uint64_t a, Counts* counts, std::uint8_t* marks, bool mark_self,
                                  OnEdge&& on_edge, OnTriangle&& on_triangle) {
  const auto ra = rows.row(a);
  for (const auto x : ra)
    if (mark_self || x != a) marks[x] = 1;
  for (const auto b : ra) {
    if (b <= a) continue;
    on_edge();
    for (const auto c : rows.row(b)) {
      if (c <= b || marks[c] == 0) continue;
      if (counts != nullptr) {
        ++counts[a];
        ++counts[b];
        ++counts[c];
      }
      on_triangle();
    }
  }
  for (const auto x : ra) marks[x] = 0;
}

}  // namespace qvx::algo::detail
