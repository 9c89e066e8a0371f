// Times the unweighted all-pairs kernels: the hop-count records on 5,000 nodes / 5e4 edges at 1, 2
// and all worker threads, the per-source trees of the path form on 2,000 nodes, and every shortest
// path on an 8x8 grid and a sparse 1,000-node graph. bench_all_pairs_unweighted.py gives the Python
// totals on the same shapes, so the difference is the dict building.

#include <cstdio>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/info.h>

#include "algorithms/shortest_paths/all_pairs_bfs.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

// `per_node` arcs from every node, spread over the n nodes.
Arcs spread_arcs(std::uint64_t n, std::uint64_t per_node) {
  Arcs out;
  for (std::uint64_t i = 0; i < n; ++i)
    for (std::uint64_t k = 1; k <= per_node; ++k) out.emplace_back(i, (i * (2 * k + 1) + k * 7919) % n);
  return out;
}

qvx_classes::Graph graph_of(std::uint64_t n, const Arcs& a) {
  return qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), a);
}

}  // namespace

int main() {
  using namespace qvx::algo;
  std::printf("%-52s %10s\n", "case (Graph)", "time");
  const auto g5k = graph_of(5000, spread_arcs(5000, 10));
  std::printf("%-52s %8.2f ms\n", "node_csr_picture, 5e3 nodes 5e4 edges", best_ms([&] { (void)node_csr_picture(g5k); }));
  const int all = tbb::info::default_concurrency();
  for (int threads : {1, 2, all}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    char what[80];
    std::snprintf(what, sizeof what, "all_pairs_shortest_path_length_kernel, %d thr", threads);
    std::printf("%-52s %8.2f ms\n", what,
                best_ms([&] { (void)all_pairs_shortest_path_length_kernel(g5k, kNoCutoff); }, 3));
  }
  const auto g2k = graph_of(2000, spread_arcs(2000, 10));
  const CsrPicture p2k = node_csr_picture(g2k);
  std::printf("%-52s %8.2f ms\n", "all_pairs_bfs_paths, 2e3 nodes 2e4 edges",
              best_ms([&] { (void)all_pairs_bfs_paths(p2k, 2000, kNoCutoff); }, 3));
  Arcs grid;
  for (std::uint64_t r = 0; r < 8; ++r)
    for (std::uint64_t c = 0; c < 8; ++c) {
      if (c + 1 < 8) grid.emplace_back(r * 8 + c, r * 8 + c + 1);
      if (r + 1 < 8) grid.emplace_back(r * 8 + c, (r + 1) * 8 + c);
    }
  const CsrPicture pg = node_csr_picture(graph_of(64, grid));
  std::printf("%-52s %8.2f ms\n", "all_pairs_all_shortest_paths, 8x8 grid",
              best_ms([&] { (void)all_pairs_all_shortest_paths(pg, 64); }, 3));
  const CsrPicture ps = node_csr_picture(graph_of(1000, spread_arcs(1000, 2)));
  std::printf("%-52s %8.2f ms\n", "all_pairs_all_shortest_paths, 1e3 nodes 2e3 edges",
              best_ms([&] { (void)all_pairs_all_shortest_paths(ps, 1000); }, 3));
  return 0;
}
