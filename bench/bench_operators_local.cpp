// Times the neighbourhood operators' kernels: the ego graph on 1e6 edges (n = 1e5) at radius 2 and
// 10 against a bare bounded BFS over compressed rows; the power (k = 2) on a sparse graph of 1e4
// nodes against the bare per-source bounded BFS; the quotient, node identification, SNAP and
// dedensification on 1e5 nodes against one bare pass over the rows; double edge swaps (nswap = 1000
// on 1e5 edges) with the share of the store copy and of the edge-list rebuilds.
// bench_operators_local.py gives the Python totals beside the peer libraries.

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "algorithms/operators/local.hpp"
#include "algorithms/structure/double_edge_swap.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// Nodes within `radius` of `src`, and the edges among them counted: the ego graph without a store.
std::uint64_t bare_ego(const qvx_bench::Csr& c, std::uint64_t n, std::uint64_t src, std::uint64_t radius) {
  std::vector<std::uint64_t> dist(n, kNone), queue{src};
  dist[src] = 0;
  for (std::size_t h = 0; h < queue.size(); ++h) {
    const std::uint64_t x = queue[h];
    if (dist[x] >= radius) continue;
    for (auto p = c.offsets[x]; p != c.offsets[x + 1]; ++p)
      if (dist[c.targets[p]] == kNone) dist[c.targets[p]] = dist[x] + 1, queue.push_back(c.targets[p]);
  }
  std::uint64_t edges = 0;
  for (std::uint64_t x : queue)
    for (auto p = c.offsets[x]; p != c.offsets[x + 1]; ++p) edges += dist[c.targets[p]] != kNone ? 1 : 0;
  return edges;
}

std::uint64_t bare_power(const qvx_bench::Csr& c, std::uint64_t n, std::uint64_t k) {
  std::vector<std::uint64_t> dist(n, kNone), queue;
  std::uint64_t pairs = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    queue.assign(1, i);
    dist[i] = 0;
    for (std::size_t h = 0; h < queue.size(); ++h) {
      const std::uint64_t x = queue[h];
      if (dist[x] >= k) continue;
      for (auto p = c.offsets[x]; p != c.offsets[x + 1]; ++p) {
        const std::uint64_t y = c.targets[p];
        if (dist[y] != kNone) continue;
        dist[y] = dist[x] + 1;
        queue.push_back(y);
        pairs += y > i ? 1 : 0;
      }
    }
    for (std::uint64_t x : queue) dist[x] = kNone;
  }
  return pairs;
}

// One pass over every row entry: the floor of any linear rebuild.
std::uint64_t bare_pass(const qvx_bench::Csr& c, std::uint64_t n) {
  std::uint64_t s = 0;
  for (std::uint64_t x = 0; x < n; ++x)
    for (auto p = c.offsets[x]; p != c.offsets[x + 1]; ++p) s += c.targets[p] ^ x;
  return s;
}

void row(const char* what, double ms, double floor_ms) {
  std::printf("%-52s %10.2f ms %8.2fx bare\n", what, ms, ms / floor_ms);
}

std::string key(std::string_view s) { return "str:" + std::to_string(s.size()) + ":" + std::string(s); }

}  // namespace

int main() {
  volatile std::uint64_t sink = 0;
  {
    const std::uint64_t n = 100'000, m = 1'000'000;
    const Arcs a = qvx_bench::distinct_pairs(n, m);
    auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), a);
    const auto c = qvx_bench::csr(n, a, true);
    for (std::uint64_t r : {2u, 10u}) {
      const double bare = best_ms([&] { sink = sink + bare_ego(c, n, 0, r); }, 3);
      const double ms = best_ms([&] { sink = sink + qvx::algo::ego_graph_kernel(g, "0", r).edge_count(); }, 3);
      char label[64];
      std::snprintf(label, sizeof label, "ego_graph m=1e6 radius=%llu", static_cast<unsigned long long>(r));
      row(label, ms, bare);
    }
  }
  {
    const std::uint64_t n = 10'000;
    const Arcs a = qvx_bench::distinct_pairs(n, 3 * n);
    auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), a);
    const auto c = qvx_bench::csr(n, a, true);
    const double bare = best_ms([&] { sink = sink + bare_power(c, n, 2); }, 3);
    const double ms = best_ms([&] { sink = sink + qvx::algo::power_kernel(g, 2).edge_count(); }, 3);
    row("power n=1e4 m=3e4 k=2", ms, bare);
  }
  {
    const std::uint64_t n = 100'000;
    const Arcs a = qvx_bench::distinct_pairs(n, 5 * n);
    auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), a);
    const auto c = qvx_bench::csr(n, a, true);
    const double bare = best_ms([&] { sink = sink + bare_pass(c, n); }, 5);
    std::vector<std::vector<std::string>> blocks(n / 10);
    for (std::uint64_t i = 0; i < n; ++i) blocks[i % blocks.size()].push_back(std::to_string(i));
    row("quotient n=1e5 m=5e5 (1e4 blocks)",
        best_ms([&] { sink = sink + qvx::algo::quotient_graph_kernel(g, blocks).edge_count(); }, 3), bare);
    row("identified_nodes n=1e5 m=5e5",
        best_ms([&] { sink = sink + qvx::algo::identified_nodes_kernel(g, "0", "1").edge_count(); }, 3), bare);
    row("snap_aggregation n=1e5 m=5e5 (no attributes)",
        best_ms([&] { sink = sink + qvx::algo::snap_aggregation_kernel(g, {}, &key).edge_count(); }, 3), bare);
    row("dedensify n=1e5 m=5e5 threshold=12",
        best_ms([&] { sink = sink + qvx::algo::dedensify_kernel(g, 12, &key).store.edge_count(); }, 3), bare);
  }
  {
    const std::uint64_t n = 20'000, m = 100'000;
    auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), qvx_bench::distinct_pairs(n, m));
    const double copy = best_ms([&] {
      auto w = g.clone();
      sink = sink + w.edge_count();
    }, 3);
    const double list = best_ms([&] { sink = sink + g.edges_ordered().size(); }, 3);
    const double ms = best_ms([&] {
      auto w = g.clone();
      sink = sink + qvx::algo::double_edge_swap_kernel(w, 1000, 100, 0);
    }, 3);
    std::printf("%-52s %10.2f ms  copy %.1f%%, edge-list rebuilds ~%.1f%%\n", "double_edge_swap m=1e5 nswap=1000", ms,
                100.0 * copy / ms, 100.0 * 1000 * list / ms);
  }
  return sink == 42 ? 1 : 0;
}
