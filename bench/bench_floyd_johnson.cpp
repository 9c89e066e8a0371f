// Times the negative-weight all-pairs kernels alone: Floyd-Warshall (distances and predecessors) on
// random Graphs of 500 and 1,000 nodes with 5 edges per node, and Johnson on a random DiGraph of
// 2,000 nodes / 10^4 edges with a tenth of its weights negative (no negative cycle: weights follow a
// potential). bench_floyd_johnson.py gives the Python totals on the same shapes, so the difference
// is the result building.

#include <cstdio>
#include <random>
#include <string>

#include "algorithms/shortest_paths/floyd_warshall.hpp"
#include "algorithms/shortest_paths/johnson.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;

AttrMap weight(double w) {
  AttrMap m;
  m.insert("weight", CgseValue::from_float(w));
  return m;
}

qvx_classes::Graph random_graph(std::uint64_t n, std::uint64_t m, std::mt19937_64& rng) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  for (std::uint64_t i = 0; i < n; ++i) g.add_node(std::to_string(i), AttrMap());
  std::uniform_int_distribution<std::uint64_t> node(0, n - 1);
  std::uniform_real_distribution<double> w(1.0, 10.0);
  for (std::uint64_t k = 0; k < m; ++k)
    g.add_edge(std::to_string(node(rng)), std::to_string(node(rng)), weight(w(rng)));
  return g;
}

// w(u, v) = base + pot[v] - pot[u] keeps every cycle positive while some weights go negative.
qvx_classes::DiGraph potential_digraph(std::uint64_t n, std::uint64_t m, std::mt19937_64& rng) {
  qvx_classes::DiGraph g(qvx::runtime::CompatibilityMode::strict);
  std::vector<double> pot(n);
  std::uniform_real_distribution<double> p(0.0, 3.0), base(0.5, 10.0);
  for (std::uint64_t i = 0; i < n; ++i) {
    pot[i] = p(rng);
    g.add_node(std::to_string(i), AttrMap());
  }
  std::uniform_int_distribution<std::uint64_t> node(0, n - 1);
  for (std::uint64_t k = 0; k < m; ++k) {
    const std::uint64_t u = node(rng), v = node(rng);
    g.add_edge(std::to_string(u), std::to_string(v), weight(base(rng) / 4 + pot[v] - pot[u]));
  }
  return g;
}

}  // namespace

int main() {
  std::mt19937_64 rng(7);
  std::printf("%-52s %10s\n", "kernel", "time");
  for (std::uint64_t n : {500u, 1000u}) {
    const auto g = random_graph(n, 5 * n, rng);
    char what[80];
    std::snprintf(what, sizeof what, "floyd_warshall_kernel, %llu nodes", static_cast<unsigned long long>(n));
    std::printf("%-52s %8.2f ms\n", what,
                qvx_bench::best_ms([&] { (void)qvx::algo::floyd_warshall_kernel(g, "weight"); }, 3));
    std::snprintf(what, sizeof what, "floyd_warshall_predecessor_and_distance_kernel, %llu",
                  static_cast<unsigned long long>(n));
    std::printf(
        "%-52s %8.2f ms\n", what,
        qvx_bench::best_ms([&] { (void)qvx::algo::floyd_warshall_predecessor_and_distance_kernel(g, "weight"); }, 3));
  }
  const auto d = potential_digraph(2000, 10000, rng);
  std::printf("%-52s %8.2f ms\n", "johnson_all_pairs_paths_directed, 2e3 nodes 1e4 edges",
              qvx_bench::best_ms([&] { (void)qvx::algo::johnson_all_pairs_paths_directed(d, "weight"); }, 3));
}
