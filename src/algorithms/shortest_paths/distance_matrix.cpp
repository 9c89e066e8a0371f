// The packed multi-source hop-count matrix: one stamped breadth-first row per source, sequentially
// or split over the worker pool.

#include <algorithm>
#include <limits>
#include <new>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

StampedBfsScratch::StampedBfsScratch(std::uint64_t n) : stamps(n, 0) {
  current.reserve(n);
  next.reserve(n);
}

void stamped_bfs_row(StampedBfsScratch& sc, const CsrPicture& rows, std::uint64_t source,
                     std::optional<std::uint64_t> cutoff, std::span<std::int32_t> row) {
  const std::uint64_t n = row.size();
  if (source >= n || sc.stamps.size() != n || rows.offsets.size() != n + 1) qvx::internal_failure("index out of bounds");
  if (sc.stamp == std::numeric_limits<std::uint32_t>::max()) {
    std::fill(sc.stamps.begin(), sc.stamps.end(), 0);
    sc.stamp = 1;
  } else {
    ++sc.stamp;
  }
  const std::uint32_t cur = sc.stamp;
  sc.current.clear();
  sc.next.clear();
  sc.stamps[source] = cur;
  sc.current.push_back(static_cast<std::uint32_t>(source));
  row[source] = 0;
  std::uint64_t reached = 1;
  if ((cutoff && *cutoff == 0) || n < 2) return;
  const std::uint64_t m = rows.targets.size();
  for (std::uint64_t level = 1;; ++level) {
    const std::int32_t d = static_cast<std::int32_t>(std::min<std::uint64_t>(level, 2147483647u));
    for (const std::uint32_t u : sc.current) {
      const std::uint64_t b = rows.offsets[u], e = rows.offsets[u + 1];
      if (b > e || e > m) qvx::internal_failure("row offsets out of order");
      for (std::uint64_t k = b; k < e; ++k) {
        const std::uint32_t v = rows.targets[k];
        if (v >= n) qvx::internal_failure("index out of bounds");
        if (sc.stamps[v] == cur) continue;
        sc.stamps[v] = cur;
        row[v] = d;
        sc.next.push_back(v);
        if (++reached == n) return;
      }
    }
    sc.current.swap(sc.next);
    sc.next.clear();
    if (sc.current.empty() || (cutoff && level >= *cutoff)) return;
  }
}

std::vector<std::int32_t> bfs_distance_matrix_rows(const CsrPicture& rows, std::uint64_t n,
                                                   std::span<const std::uint64_t> sources,
                                                   std::optional<std::uint64_t> cutoff) {
  const std::uint64_t r = sources.size();
  if (n == 0 || r == 0) return {};
  // A matrix that cannot be held is refused before anything is allocated.
  if (r > std::numeric_limits<std::size_t>::max() / 4 / n)
    qvx::throw_error(ErrorKind::Memory, "distance matrix too large");
  std::vector<std::int32_t> out;
  try {
    out.assign(static_cast<std::size_t>(r * n), -1);
  } catch (const std::bad_alloc&) {
    qvx::throw_error(ErrorKind::Memory, "distance matrix too large");
  }
  const std::uint64_t m = rows.targets.size();
  const std::uint64_t work = (m != 0 && r > std::numeric_limits<std::uint64_t>::max() / m)
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : r * m;
  auto row_of = [&](std::uint64_t i) { return std::span<std::int32_t>(out.data() + i * n, n); };
  if (r <= 3 || work < 131072 || (cutoff && *cutoff == 0)) {
    StampedBfsScratch sc(n);
    for (std::uint64_t i = 0; i < r; ++i) stamped_bfs_row(sc, rows, sources[i], cutoff, row_of(i));
    return out;
  }
  const std::uint64_t threads = std::max(1, tbb::this_task_arena::max_concurrency());
  const std::size_t grain = static_cast<std::size_t>(std::max<std::uint64_t>(1, r / threads));
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, static_cast<std::size_t>(r), grain),
                    [&](const tbb::blocked_range<std::size_t>& part) {
                      StampedBfsScratch sc(n);
                      for (std::size_t i = part.begin(); i != part.end(); ++i)
                        stamped_bfs_row(sc, rows, sources[i], cutoff, row_of(i));
                    },
                    tbb::auto_partitioner());
  return out;
}

namespace {

template <class Rows>
CsrPicture picture_of(const Rows& rows, std::uint64_t n) {
  CsrPicture p;
  p.offsets.reserve(n + 1);
  p.offsets.push_back(0);
  for (std::uint64_t u = 0; u < n; ++u) {
    for (const auto entry : rows.row(u)) {
      const std::uint64_t v = entry;
      if (v >= n) qvx::internal_failure("index out of bounds");
      p.targets.push_back(static_cast<std::uint32_t>(v));
    }
    p.offsets.push_back(p.targets.size());
  }
  return p;
}

}  // namespace

std::vector<std::int32_t> bfs_distance_matrix(const qvx_classes::Graph& g, std::span<const std::uint64_t> sources,
                                              std::optional<std::uint64_t> cutoff) {
  const std::uint64_t n = g.node_table().live_count();
  const CsrPicture p = picture_of(detail::IndexRows(g.node_table(), g.row_table()), n);
  return bfs_distance_matrix_rows(p, n, sources, cutoff);
}

std::vector<std::int32_t> bfs_distance_matrix(const qvx_classes::DiGraph& g, std::span<const std::uint64_t> sources,
                                              std::optional<std::uint64_t> cutoff) {
  const std::uint64_t n = g.node_table().live_count();
  const CsrPicture p = detail::with_directed_rows(g, false, [&](const auto& rows) { return picture_of(rows, n); });
  return bfs_distance_matrix_rows(p, n, sources, cutoff);
}

}  // namespace qvx::algo
