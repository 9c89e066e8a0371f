// The packed multi-source hop-count matrix: one stamped breadth-first row per source, sequentially
// or split over the worker pool.

#include <algorithm>
#include <limits>
#include <new>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/shortest_paths/all_pairs_bfs.hpp"
#include "algorithms/shortest_paths/forward_rows.hpp"
#include "algorithms/shortest_paths/stamped_bfs.hpp"
#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

// Both frontier lists get room for n entries up front, so pushes up to that size do not
// reallocate.
StampedBfsScratch::StampedBfsScratch(std::uint64_t n) : stamps(n, 0) {
  current.reserve(n);
  next.reserve(n);
}

// Writes only the source's cell and the cells the search reports; all others keep what the caller
// put there, which is why the matrix is filled with -1 beforehand.
void stamped_bfs_row(StampedBfsScratch& sc, const CsrPicture& rows, std::uint64_t source,
                     std::optional<std::uint64_t> cutoff, std::span<std::int32_t> row) {
  // The row's length stands for the node count, so an empty row fails for every source.
  if (sc.stamps.size() != row.size() || source >= row.size()) qvx::internal_failure("index out of bounds");
  row[source] = 0;
  detail::stamped_bfs(sc, rows, source, cutoff, [&](std::uint32_t, std::uint32_t v, std::uint64_t level) {
    // Clamped before narrowing: level 2147483648 is stored as 2147483647 instead of turning
    // negative and mixing with the -1 of unreached nodes.
    row[v] = static_cast<std::int32_t>(std::min<std::uint64_t>(level, 2147483647u));
  });
}

// Row i belongs to sources[i], so a source listed twice gets two equal rows.
std::vector<std::int32_t> bfs_distance_matrix_rows(const CsrPicture& rows, std::uint64_t n,
                                                   std::span<const std::uint64_t> sources,
                                                   std::optional<std::uint64_t> cutoff) {
  const std::uint64_t r = sources.size();
  if (n == 0 || r == 0) return {};
  check_dense_block_fits(r, n, sizeof(std::int32_t), "distance matrix too large");
  std::vector<std::int32_t> out;
  try {
    out.assign(static_cast<std::size_t>(r * n), -1);
  } catch (const std::bad_alloc&) {
    qvx::throw_error(ErrorKind::Memory, "distance matrix too large");
  }
  const std::uint64_t m = rows.targets.size();
  // The estimate saturates, since a wrapped product could look small and keep a huge job
  // sequential; m is tested first to avoid dividing by zero.
  const std::uint64_t work = (m != 0 && r > std::numeric_limits<std::uint64_t>::max() / m)
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : r * m;
  // Rows of different i never overlap, so ranges can be filled concurrently without locking.
  auto row_of = [&](std::uint64_t i) { return std::span<std::int32_t>(out.data() + i * n, n); };
  auto run = [&](std::size_t begin, std::size_t end) {
    // One scratch per range: its rows reuse the buffers, and no two ranges share them.
    StampedBfsScratch sc(n);
    for (std::size_t i = begin; i != end; ++i) stamped_bfs_row(sc, rows, sources[i], cutoff, row_of(i));
  };
  // Four sources over 32768 row entries make 131072 and go to the pool; three sources stay here
  // however large the graph.
  if (r <= 3 || work < 131072 || (cutoff && *cutoff == 0)) {
    run(0, static_cast<std::size_t>(r));
  } else {
    detail::split_over_pool(static_cast<std::size_t>(r), run);
  }
  return out;
}

CsrPicture node_csr_picture(const qvx_classes::Graph& g) {
  CsrPicture p;
  detail::walk_forward_rows(g, p.offsets, p.targets);
  return p;
}

// Successor rows only: edges 0->1 and 1->2 on three nodes give offsets 0, 1, 2, 2 and targets 1,
// 2.
CsrPicture node_csr_picture(const qvx_classes::DiGraph& g) {
  CsrPicture p;
  detail::walk_forward_rows(g, p.offsets, p.targets);
  return p;
}

std::vector<std::int32_t> bfs_distance_matrix(const qvx_classes::Graph& g, std::span<const std::uint64_t> sources,
                                              std::optional<std::uint64_t> cutoff) {
  const std::uint64_t n = g.node_table().live_count();
  // Checked here as well, so an oversized request fails before the walk over all rows is paid for.
  check_dense_block_fits(sources.size(), n, sizeof(std::int32_t), "distance matrix too large");
  return bfs_distance_matrix_rows(node_csr_picture(g), n, sources, cutoff);
}

std::vector<std::int32_t> bfs_distance_matrix(const qvx_classes::DiGraph& g, std::span<const std::uint64_t> sources,
                                              std::optional<std::uint64_t> cutoff) {
  const std::uint64_t n = g.node_table().live_count();
  check_dense_block_fits(sources.size(), n, sizeof(std::int32_t), "distance matrix too large");
  return bfs_distance_matrix_rows(node_csr_picture(g), n, sources, cutoff);
}

}  // namespace qvx::algo
