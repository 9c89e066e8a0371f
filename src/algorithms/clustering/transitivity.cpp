// Transitivity: 3 * triangles over connected triples, the triangles counted as one total, chunk by
// chunk from 500 nodes on with n bytes of scratch per chunk.

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/clustering/detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

// 3 * the triangles whose first corner lies in [begin, end), with marks of n bytes.
std::uint64_t corner_total(const detail::ForwardRows& rows, std::uint64_t begin, std::uint64_t end,
                           std::vector<std::uint8_t>& marks) {
  std::uint64_t total = 0;
  for (std::uint64_t i = begin; i < end; ++i) {
    std::uint64_t c = 0;
    detail::forward_triangle_scan(rows, i, nullptr, marks.data(), [] {}, [&] { c += 3; });
    total += c;
  }
  return total;
}

}  // namespace

namespace detail {

std::uint64_t transitivity_chunk_job(std::uint64_t first, std::uint64_t last, std::uint64_t chunk_size,
                                     std::uint64_t n, const ForwardRows& rows) {
  std::uint64_t total = 0;
  for (std::uint64_t k = first; k < last; ++k) {
    // The last chunk is cut at n: with n = 1050 and chunk_size = 500, k = 2 covers [1000, 1050). A
    // k past the end has begin >= end and is skipped before its marks are allocated.
    const std::uint64_t begin = k * chunk_size, end = begin + chunk_size < n ? begin + chunk_size : n;
    if (begin >= end) continue;
    // Each chunk owns its marks, so chunks running at the same time share only the rows, which
    // they just read.
    std::vector<std::uint8_t> marks(n, 0);
    total += corner_total(rows, begin, end, marks);
  }
  return total;
}

}  // namespace detail

double transitivity_kernel(const qvx_classes::Graph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n == 0) return 0.0;
  const detail::IndexRows store_rows(nodes, g.row_table());
  std::uint64_t triples = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    std::uint64_t d = 0;
    // A self-loop entry does not count towards the degree.
    for (const auto x : store_rows.row(k)) d += (x != k) ? 1 : 0;
    // d * (d - 1) counts ordered pairs of neighbours, so each connected triple is counted twice.
    triples += d * (d - (d != 0 ? 1 : 0));
  }
  // Without a connected triple there is no triangle either; returning here avoids 0 / 0 and the
  // cost of building the oriented rows.
  if (triples == 0) return 0.0;
  const detail::ForwardRows rows = detail::forward_rows(store_rows, n);
  std::uint64_t corners = 0;
  if (n < detail::kTriangleParallelThreshold) {
    std::vector<std::uint8_t> marks(n, 0);
    corners = corner_total(rows, 0, n, marks);
  } else {
    const detail::ChunkPlan plan = detail::chunk_plan(n, n);
    // Integer sums do not depend on how the nodes are split, so both branches give the same total.
    corners = detail::reduce_chunks<std::uint64_t>(
        plan.chunks, [&](std::uint64_t k) { return detail::transitivity_chunk_job(k, k + 1, plan.size, n, rows); },
        [](std::uint64_t& into, std::uint64_t from) { into += from; });
  }
  // The factor 2 matches the doubled triples: three mutually joined nodes give corners = 3 and
  // triples = 3 * 2 = 6, hence 6 / 6 = 1.
  return (2.0 * static_cast<double>(corners)) / static_cast<double>(triples);
}

}  // namespace qvx::algo
