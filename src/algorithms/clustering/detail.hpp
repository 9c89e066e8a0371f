#pragma once
// What the triangle kernels share: the forward triangle scan of one node, the chunk plan that
// spreads a whole-graph scan over the worker pool, and the marks of a directed neighbourhood.

#include <cstdint>
#include <span>
#include <utility>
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

// Triangles through each node (n entries) and one tally besides: the oriented edges scanned or
// the triangles found.
struct TriangleCounts {
  std::vector<std::uint64_t> counts;
  std::uint64_t tally = 0;
};
enum class TriangleTally { edges, triangles };

inline void merge_triangle_counts(TriangleCounts& into, TriangleCounts&& from) {
  add_counts(into.counts, std::move(from.counts));
  into.tally += from.tally;
}

// Counts over any rows of n > 0 nodes: sequential below the threshold, else chunk by chunk, each
// chunk with 9n bytes of scratch of its own. Complexity: O(n + m sqrt m).
template <TriangleTally kTally, class Rows>
TriangleCounts count_triangles(const Rows& store_rows, std::uint64_t n) {
  const ForwardRows rows = forward_rows(store_rows, n);
  auto scan_range = [&](std::uint64_t begin, std::uint64_t end) {
    TriangleCounts p;
    p.counts.assign(n, 0);
    std::vector<std::uint8_t> marks(n, 0);
    for (std::uint64_t a = begin; a < end; ++a) {
      if constexpr (kTally == TriangleTally::edges)
        forward_triangle_scan(rows, a, p.counts.data(), marks.data(), [&] { ++p.tally; }, [] {});
      else
        forward_triangle_scan(rows, a, p.counts.data(), marks.data(), [] {}, [&] { ++p.tally; });
    }
    return p;
  };
  if (n < kTriangleParallelThreshold) return scan_range(0, n);
  const ChunkPlan plan = chunk_plan(n, 9 * n);
  TriangleCounts out = reduce_chunks<TriangleCounts>(
      plan.chunks, [&](std::uint64_t k) { return scan_range(plan.begin(k, n), plan.end(k, n)); },
      merge_triangle_counts);
  if (out.counts.empty()) out.counts.assign(n, 0);
  return out;
}

// Node j's neighbourhood over predecessor and successor rows, j itself left out: marks its
// predecessors in in_p and its successors in in_s (byte arrays of n zeros) and counts them;
// clear() walks the same rows to zero the marks again.
template <class Rows>
class DirectedMarks {
 public:
  DirectedMarks(const Rows& pred, const Rows& succ, std::uint64_t j, std::uint8_t* in_p, std::uint8_t* in_s) noexcept
      : pred_(pred), succ_(succ), j_(j), pj_(pred.row(j)), sj_(succ.row(j)), in_p_(in_p), in_s_(in_s) {
    for (const auto x : pj_)
      if (x != j) in_p[x] = 1, ++np_;
    for (const auto x : sj_)
      if (x != j) in_s[x] = 1, ++ns_;
    for (const auto x : pj_)
      if (x != j && in_s[x] != 0) ++reciprocal_;
  }
  // |P| + |S|: also the number of neighbour rows triangles() walks through.
  std::uint64_t total_degree() const noexcept { return np_ + ns_; }
  // |P ∩ S|.
  std::uint64_t reciprocal_degree() const noexcept { return reciprocal_; }
  // The directed triangle quantity t: over each neighbour w of j (once per side it lies on), the
  // marks of the entries of w's predecessor and successor rows, w itself left out.
  std::uint64_t triangles() const noexcept {
    std::uint64_t t = 0;
    auto visit = [&](std::uint64_t w) {
      for (const auto e : pred_.row(w))
        if (e != w) t += in_p_[e] + in_s_[e];
      for (const auto e : succ_.row(w))
        if (e != w) t += in_p_[e] + in_s_[e];
    };
    for (const auto w : pj_)
      if (w != j_) visit(w);
    for (const auto w : sj_)
      if (w != j_) visit(w);
    return t;
  }
  void clear() noexcept {
    for (const auto x : pj_) in_p_[x] = 0;
    for (const auto x : sj_) in_s_[x] = 0;
  }

 private:
  using Row = decltype(std::declval<const Rows&>().row(0));
  const Rows& pred_;
  const Rows& succ_;
  std::uint64_t j_;
  Row pj_, sj_;
  std::uint8_t* in_p_;
  std::uint8_t* in_s_;
  std::uint64_t np_ = 0, ns_ = 0, reciprocal_ = 0;
};

// 3 * the triangles whose first corner lies in the chunks [first, last) of `chunk_size` nodes, each
// chunk with a zeroed marks array of n bytes of its own. Complexity: O(the chunks' oriented work).
std::uint64_t transitivity_chunk_job(std::uint64_t first, std::uint64_t last, std::uint64_t chunk_size,
                                     std::uint64_t n, const ForwardRows& rows);

}  // namespace qvx::algo::detail
