#pragma once
// What the triangle kernels share: the forward triangle scan of one node and the chunk plan that
// spreads a whole-graph scan over the worker pool.

#include <cstdint>
#include <span>
#include <vector>


#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

#include "runtime/error.hpp"

namespace qvx::algo::detail {

// Below this many nodes a scan runs on the calling thread.
inline constexpr std::uint64_t kTriangleParallelThreshold = 500;
// The scratch all chunks of one plan may hold together, and the most chunks a plan makes.
inline constexpr std::uint64_t kChunkScratchBudget = std::uint64_t{1} << 28;
inline constexpr std::uint64_t kChunkCeiling = 32;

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

// The rows oriented once per scan: node x lists its neighbours y that come after it in the order of
// (degree, dense index), degree counting the neighbours other than x. Every edge between two
// distinct nodes sits in exactly one of its endpoints' lists, and no list is longer than the square
// root of twice the edges, so a scan does O(m sqrt m) work even on graphs with hubs; the counts do
// not depend on the orientation.
struct ForwardRows {
  std::vector<std::uint64_t> offsets;  // n + 1
  std::vector<std::uint32_t> targets;
  std::span<const std::uint32_t> row(std::uint64_t x) const noexcept {
    return {targets.data() + offsets[x], targets.data() + offsets[x + 1]};
  }
  std::uint64_t edges() const noexcept { return targets.size(); }
};

// Runs f(begin, end) over [0, n): whole below the parallel threshold, else in blocks on the
// pool (each block writes only its own nodes' entries).
template <class F>
void for_node_blocks(std::uint64_t n, F&& f) {
  if (n < kTriangleParallelThreshold) {
    f(std::uint64_t{0}, n);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, n, 4096),
                    [&](const tbb::blocked_range<std::uint64_t>& r) { f(r.begin(), r.end()); });
}

// The entries y of each row x with after(x, y), in row order. Complexity: O(n + row entries).
template <class Rows, class After>
ForwardRows oriented_rows(const Rows& rows, std::uint64_t n, After&& after) {
  ForwardRows f;
  f.offsets.assign(n + 1, 0);
  for_node_blocks(n, [&](std::uint64_t b, std::uint64_t e) {
    for (std::uint64_t x = b; x < e; ++x) {
      std::uint64_t k = 0;
      for (const auto y : rows.row(x)) k += after(x, y) ? 1 : 0;
      f.offsets[x + 1] = k;
    }
  });
  for (std::uint64_t x = 0; x < n; ++x) f.offsets[x + 1] += f.offsets[x];
  f.targets.resize(f.offsets[n]);
  for_node_blocks(n, [&](std::uint64_t b, std::uint64_t e) {
    for (std::uint64_t x = b; x < e; ++x) {
      std::uint32_t* out = f.targets.data() + f.offsets[x];
      for (const auto y : rows.row(x))
        if (after(x, y)) *out++ = static_cast<std::uint32_t>(y);
    }
  });
  return f;
}

// Oriented by (degree, dense index). Complexity: O(n + row entries).
template <class Rows>
ForwardRows forward_rows(const Rows& rows, std::uint64_t n) {
  std::vector<std::uint64_t> degree(n);
  for_node_blocks(n, [&](std::uint64_t b, std::uint64_t e) {
    for (std::uint64_t x = b; x < e; ++x) {
      std::uint64_t d = 0;
      for (const auto y : rows.row(x)) {
        if (y >= n) qvx::internal_failure("adj_indices entries are valid node slots");
        d += y != x ? 1 : 0;
      }
      degree[x] = d;
    }
  });
  return oriented_rows(rows, n, [&](std::uint64_t x, std::uint64_t y) {
    return degree[y] > degree[x] || (degree[y] == degree[x] && y > x);
  });
}

// Scans node a over the oriented rows: every triangle is found once, while its first corner in
// the orientation is scanned, and credited to all three corners (when `counts` is given).
// on_edge() hears of each oriented edge, on_triangle() of each triangle. Marks are cleared by
// walking a's row again.
template <class OnEdge, class OnTriangle>
inline void forward_triangle_scan(const ForwardRows& rows, std::uint64_t a, std::uint64_t* counts, std::uint8_t* marks,
                                  OnEdge&& on_edge, OnTriangle&& on_triangle) {
  const auto ra = rows.row(a);
  for (const std::uint32_t x : ra) marks[x] = 1;
  for (const std::uint32_t b : ra) {
    on_edge();
    for (const std::uint32_t c : rows.row(b)) {
      if (marks[c] == 0) continue;
      if (counts != nullptr) {
        ++counts[a];
        ++counts[b];
        ++counts[c];
      }
      on_triangle();
    }
  }
  for (const std::uint32_t x : ra) marks[x] = 0;
}

// 3 * the triangles whose first corner lies in the chunks [first, last) of `chunk_size` nodes, each
// chunk with a zeroed marks array of n bytes of its own. Complexity: O(the chunks' oriented work).
std::uint64_t transitivity_chunk_job(std::uint64_t first, std::uint64_t last, std::uint64_t chunk_size,
                                     std::uint64_t n, const ForwardRows& rows);

}  // namespace qvx::algo::detail
