// Times the distance kernels on the bit-parallel engine against a bare per-source breadth-first
// sweep on the same 32-bit rows (the floor every per-source route pays): diameter, closeness and
// harmonic on sparse random graphs (5 edges per node) at 1 and all worker threads, each arm side by
// side, and the share the set-ordered harmonic pass costs over the engine's level-ordered sums.
//
//   bench_distance [max_nodes]   (default 10000)

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/info.h>

#include "algorithms/centrality/closeness.hpp"
#include "algorithms/distance/bitpar.hpp"
#include "algorithms/distance/distance_measures.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using namespace qvx::algo;
using qvx_bench::best_ms;

qvx_bench::Arcs sparse_random(std::uint64_t n, std::uint64_t m, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  qvx_bench::Arcs out;
  while (out.size() < m) {
    const std::uint64_t u = rng() % n, v = rng() % n;
    if (u != v) out.emplace_back(u, v);
  }
  return out;
}

// One plain breadth-first search per source, summing distances: the bare per-source floor.
std::uint64_t bare_sweep(const CompactRows& rows) {
  const std::uint64_t n = rows.node_count();
  std::vector<std::uint32_t> stamp(n, 0), dist(n), queue(n);
  std::uint64_t total = 0;
  for (std::uint64_t s = 0; s < n; ++s) {
    std::size_t h = 0, t = 0;
    stamp[s] = static_cast<std::uint32_t>(s + 1);
    dist[s] = 0;
    queue[t++] = static_cast<std::uint32_t>(s);
    while (h != t) {
      const std::uint32_t u = queue[h++];
      total += dist[u];
      for (const std::uint32_t v : rows.row(u))
        if (stamp[v] != s + 1) {
          stamp[v] = static_cast<std::uint32_t>(s + 1);
          dist[v] = dist[u] + 1;
          queue[t++] = v;
        }
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t max_nodes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  const int all = tbb::info::default_concurrency();
  std::printf("%-10s %-8s %10s %10s %10s %10s %10s %8s\n", "n", "threads", "bare", "diam ps", "diam chk",
              "close chk", "harm chk", "speedup");
  for (std::uint64_t n = 1000; n <= max_nodes; n *= 10) {
    const qvx_classes::Graph g =
        qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), sparse_random(n, 5 * n, 1));
    const CompactRows rows = compact_rows(g);
    const int reps = n >= 10000 ? 1 : 3;
    for (const int threads : {1, all}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      const double bare = best_ms([&] { volatile std::uint64_t t = bare_sweep(rows); (void)t; }, reps);
      const double ps = best_ms([&] { distance_measures(g, ParallelArm::PerSource); }, reps);
      const double chk = best_ms([&] { distance_measures(g, ParallelArm::Chunked); }, reps);
      const double cl = best_ms([&] { closeness_centrality_kernel(g, ParallelArm::Chunked, true); }, reps);
      const double hm = best_ms([&] { harmonic_centrality_arm_kernel(g, ParallelArm::Chunked); }, reps);
      std::printf("%-10llu %-8d %10.1f %10.1f %10.1f %10.1f %10.1f %7.2fx\n", static_cast<unsigned long long>(n),
                  threads, bare, ps, chk, cl, hm, ps / chk);
    }
    // The set-ordered harmonic kernel (one ordered pass per score) beside the engine's sums.
    std::vector<std::uint64_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    const double ordered = best_ms([&] { harmonic_centrality_kernel(g, order); }, reps);
    const double engine = best_ms([&] { harmonic_centrality_arm_kernel(g, ParallelArm::Auto); }, reps);
    std::printf("%-10llu harmonic set-ordered %10.1f ms, engine %10.1f ms (ordered / engine %.2fx)\n",
                static_cast<unsigned long long>(n), ordered, engine, ordered / engine);
  }
  return 0;
}
