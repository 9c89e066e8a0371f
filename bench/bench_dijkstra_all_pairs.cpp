// Times the weighted all-pairs length driver (picture plus per-source searches) on 2,000 nodes /
// 1e4 edges at 1, 2 and all worker threads, the picture alone, the strict sweeps of
// all_pairs_dijkstra over the same picture likewise, and the predecessor search on 2e5 nodes / 1e6
// edges.
// bench_dijkstra_all_pairs.py gives the Python totals on the same shapes.

#include <cstdio>
#include <random>
#include <string>

#include <tbb/global_control.h>
#include <tbb/info.h>

#include "algorithms/shortest_paths/dijkstra_all_pairs.hpp"
#include "algorithms/shortest_paths/dijkstra_predecessors.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::best_ms;

// m random edges over n nodes, integer weights 1..10, node names "0".."n-1".
qvx_classes::Graph weighted_graph(std::uint64_t n, std::uint64_t m, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  g.extend_nodes_unrecorded(qvx_bench::number_names(n));
  std::uint64_t added = 0;
  while (added < m) {
    const auto u = rng() % n, v = rng() % n;
    if (u == v || g.has_edge(std::to_string(u), std::to_string(v))) continue;
    qvx::runtime::AttrMap a;
    a.insert("weight", qvx::runtime::CgseValue::from_int(static_cast<std::int64_t>(1 + rng() % 10)));
    g.add_edge(std::to_string(u), std::to_string(v), std::move(a));
    ++added;
  }
  return g;
}

}  // namespace

int main() {
  using namespace qvx::algo;
  std::printf("%-56s %10s\n", "case (Graph)", "time");
  const auto g = weighted_graph(2000, 10000, 1);
  std::printf("%-56s %8.2f ms\n", "weighted_csr, 2e3 nodes 1e4 edges", best_ms([&] { (void)weighted_csr(g, "weight"); }));
  const int all = tbb::info::default_concurrency();
  for (int threads : {1, 2, all}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    char what[80];
    std::snprintf(what, sizeof what, "all_pairs_dijkstra_lengths, %d thr", threads);
    std::printf("%-56s %8.2f ms\n", what, best_ms([&] { (void)all_pairs_dijkstra_lengths(g, "weight"); }, 3));
  }
  const WeightedCsr csr = weighted_csr(g, "weight").csr;
  for (int threads : {1, 2, all}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    char what[80];
    std::snprintf(what, sizeof what, "all_pairs_strict_over_csr (all_pairs_dijkstra), %d thr", threads);
    std::printf("%-56s %8.2f ms\n", what, best_ms([&] { (void)all_pairs_strict_over_csr(csr); }, 3));
  }
  const auto big = weighted_graph(200000, 1000000, 2);
  std::printf("%-56s %8.2f ms\n", "dijkstra_predecessor_and_distance_kernel, 1e6 edges",
              best_ms([&] { (void)dijkstra_predecessor_and_distance_kernel(big, "0", "weight", 0.0, false); }, 3));
  return 0;
}
