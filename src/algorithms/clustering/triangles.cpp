// Triangle counts per node (simple store and multigraph rows) and the triangle list.

#include <algorithm>
#include <numeric>
#include <string_view>

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/clustering/detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

KernelOutput<std::vector<std::uint64_t>> triangle_count(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  KernelOutput<std::vector<std::uint64_t>> out = kernel_output(std::vector<std::uint64_t>{}, "triangle_count", "O(|V| * deg^2)");
  if (n == 0) return out;
  detail::TriangleCounts p =
      detail::count_triangles<detail::TriangleTally::edges>(detail::IndexRows(g.node_table(), g.row_table()), n);
  out.value = std::move(p.counts);
  out.nodes_touched = n;
  out.edges_scanned = p.tally;
  return out;
}

std::vector<std::uint64_t> triangle_count_rows(const ClusteringIndexRows& rows) {
  if (rows.empty()) return {};
  return detail::count_triangles<detail::TriangleTally::edges>(detail::VectorRows(rows), rows.size()).counts;
}

std::vector<std::uint64_t> key_byte_order(const qvx_classes::Graph& g) {
  // string_view compares its bytes as unsigned values, a proper prefix first.
  const std::vector<std::string_view> names = g.node_table().live_names();
  std::vector<std::uint64_t> by_key(names.size());
  std::iota(by_key.begin(), by_key.end(), 0);
  std::sort(by_key.begin(), by_key.end(), [&](std::uint64_t x, std::uint64_t y) { return names[x] < names[y]; });
  return by_key;
}

std::vector<IndexTriple> all_triangles_kernel(const qvx_classes::Graph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n == 0) return {};
  // Each node's position in key byte order; rows oriented towards larger keys keep the row order,
  // so (u, v, w) with v from u's row and w from v's row come out in the listed order.
  const std::vector<std::uint64_t> by_key = key_byte_order(g);
  std::vector<std::uint64_t> rank(n);
  for (std::uint64_t r = 0; r < n; ++r) rank[by_key[r]] = r;
  const detail::IndexRows store_rows(nodes, g.row_table());
  const detail::ForwardRows up = detail::oriented_rows(store_rows, n, [&](std::uint64_t x, std::uint64_t y) {
    if (y >= n) qvx::internal_failure("adj_indices entries are valid node slots");
    return rank[y] > rank[x];
  });
  // Chunks by first corner, their lists joined in chunk order: the same list on any number of workers.
  auto scan_range = [&](std::uint64_t begin, std::uint64_t end) {
    std::vector<IndexTriple> out;
    std::vector<std::uint8_t> marks(n, 0);
    for (std::uint64_t u = begin; u < end; ++u) {
      const auto ru = up.row(u);
      for (const std::uint32_t x : ru) marks[x] = 1;
      for (const std::uint32_t v : ru)
        for (const std::uint32_t w : up.row(v))
          if (marks[w] != 0) out.push_back({u, v, w});
      for (const std::uint32_t x : ru) marks[x] = 0;
    }
    return out;
  };
  if (n < detail::kTriangleParallelThreshold) return scan_range(0, n);
  const detail::ChunkPlan plan = detail::chunk_plan(n, n);
  return detail::reduce_chunks<std::vector<IndexTriple>>(
      plan.chunks, [&](std::uint64_t k) { return scan_range(plan.begin(k, n), plan.end(k, n)); },
      [](std::vector<IndexTriple>& into, std::vector<IndexTriple>&& from) {
        if (into.empty()) {
          into = std::move(from);
          return;
        }
        into.insert(into.end(), from.begin(), from.end());
      });
}

}  // namespace qvx::algo
