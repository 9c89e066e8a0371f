// Times the Bellman-Ford queue kernel on the DiGraph of bench_bellman_ford.py (2 * 10^4 nodes,
// 10^5 edges from lower to higher numbers, a backbone 0 -> 1 -> ..., one edge in ten negative),
// with the work counters, so the Python total there splits into kernel time and conversion.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;

AttrMap weight(std::int64_t w) {
  AttrMap m;
  m.insert("weight", CgseValue::from_int(w));
  return m;
}

// Builds the backbone first, then adds random forward arcs until m distinct pairs exist. The
// result has exactly m edges when n - 1 <= m <= n(n - 1) / 2; above that range no new pair is left
// to draw and the loop cannot end.
qvx_classes::DiGraph dag(int n, int m, unsigned seed) {
  std::mt19937_64 rng(seed);
  qvx_classes::DiGraph g(CompatibilityMode::strict);
  for (int i = 0; i < n; ++i) g.add_node(std::to_string(i), AttrMap());
  std::set<std::pair<int, int>> seen;
  std::uniform_int_distribution<int> node(0, n - 1), pos(1, 10), neg(1, 5), tenth(0, 9);
  // Backbone weights are 1 to 10, never negative, and the chain puts every node within reach of
  // node 0.
  for (int u = 0; u + 1 < n; ++u) {
    seen.emplace(u, u + 1);
    g.add_edge(std::to_string(u), std::to_string(u + 1), weight(pos(rng)));
  }
  while (static_cast<int>(seen.size()) < m) {
    int u = node(rng), v = node(rng);
    if (u == v) continue;
    // Ordering the ends keeps the graph acyclic, so negative weights cannot form a negative cycle:
    // a draw of (7, 3) becomes 3 -> 7.
    if (u > v) std::swap(u, v);
    // A repeated pair is dropped before a weight is drawn, so seen.size() stays equal to the edge
    // count.
    if (!seen.emplace(u, v).second) continue;
    g.add_edge(std::to_string(u), std::to_string(v), weight(tenth(rng) == 0 ? -neg(rng) : pos(rng)));
  }
  return g;
}

}  // namespace

int main() {
  const qvx_classes::DiGraph g = dag(20000, 100000, 1);
  qvx::algo::KernelOutput<qvx::algo::BellmanFordRun> out;
  const int repeats = std::getenv("BF_REPEATS") ? std::atoi(std::getenv("BF_REPEATS")) : 7;
  const double ms = qvx_bench::best_ms([&] { out = qvx::algo::bellman_ford_shortest_paths_directed(g, "0", "weight"); }, repeats);
  // Times 1e6 turns milliseconds into nanoseconds: 2 ms over 400,000 scanned entries prints 5.0.
  std::printf("bellman_ford_shortest_paths_directed: %.2f ms; reached %zu, scanned %llu, widest queue %llu"
              " (%.1f ns per scanned entry)\n",
              ms, out.value.entries.size(), static_cast<unsigned long long>(out.edges_scanned),
              static_cast<unsigned long long>(out.queue_peak), ms * 1e6 / static_cast<double>(out.edges_scanned));
  return 0;
}
