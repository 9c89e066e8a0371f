// Times the chordality and greedy clique kernels without Python: is_chordal on a random 10-tree of
// 1e4 nodes (about 1e5 edges), split into the sorted neighbour rows it builds and the whole test,
// beside a bare maximum cardinality search over compressed rows (no order kept, no test); and
// max_clique on random graphs of 1e4 and 1e5 edges. bench_chordal_covering.py gives the Python
// totals beside the peer library.

#include <cstdio>
#include <random>
#include <vector>

#include "algorithms/chordal/chordal.hpp"
#include "algorithms/cliques/detail.hpp"
#include "algorithms/cliques/heuristic.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

Arcs k_tree(std::uint64_t n, std::uint64_t k) {
  std::mt19937_64 rng(1);
  Arcs edges;
  std::vector<std::vector<std::uint64_t>> cliques;
  for (std::uint64_t u = 0; u <= k; ++u)
    for (std::uint64_t v = u + 1; v <= k; ++v) edges.emplace_back(u, v);
  for (std::uint64_t skip = 0; skip <= k; ++skip) {
    auto& c = cliques.emplace_back();
    for (std::uint64_t u = 0; u <= k; ++u)
      if (u != skip) c.push_back(u);
  }
  for (std::uint64_t v = k + 1; v < n; ++v) {
    const std::vector<std::uint64_t> base = cliques[rng() % cliques.size()];
    for (const auto u : base) edges.emplace_back(u, v);
    for (const auto skip : base) {
      auto& c = cliques.emplace_back();
      for (const auto u : base)
        if (u != skip) c.push_back(u);
      c.push_back(v);
    }
  }
  return edges;
}

// Maximum cardinality search with linked weight buckets: the floor of the search alone.
std::uint64_t bare_mcs(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::uint32_t> weight(n, 0), next(n), prev(n), head(n + 1, UINT32_MAX);
  std::vector<std::uint8_t> done(n, 0);
  const auto unlink = [&](std::uint32_t v) {
    if (prev[v] != UINT32_MAX) next[prev[v]] = next[v]; else head[weight[v]] = next[v];
    if (next[v] != UINT32_MAX) prev[next[v]] = prev[v];
  };
  const auto link = [&](std::uint32_t v) {
    prev[v] = UINT32_MAX;
    next[v] = head[weight[v]];
    if (next[v] != UINT32_MAX) prev[next[v]] = v;
    head[weight[v]] = v;
  };
  for (std::uint32_t v = 0; v < n; ++v) link(v);
  std::uint64_t top = 0, sum = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    while (head[top] == UINT32_MAX) --top;
    const std::uint32_t v = head[top];
    unlink(v);
    done[v] = 1;
    sum += v;
    for (auto p = c.offsets[v]; p != c.offsets[v + 1]; ++p) {
      const std::uint32_t y = c.targets[p];
      if (done[y]) continue;
      unlink(y);
      ++weight[y];
      link(y);
      top = std::max<std::uint64_t>(top, weight[y]);
    }
  }
  return sum;
}

}  // namespace

int main() {
  {
    const std::uint64_t n = 10'000;
    const Arcs edges = k_tree(n, 10);
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), edges);
    const auto c = qvx_bench::csr(n, edges, true);
    volatile std::uint64_t sink = 0;
    std::printf("is_chordal 10-tree n=%llu m=%zu\n", static_cast<unsigned long long>(n), edges.size());
    std::printf("  sorted rows          %8.2f ms\n", best_ms([&] { sink = sink + qvx::algo::detail::clique_rows(g).targets.size(); }));
    std::printf("  is_chordal_kernel    %8.2f ms\n", best_ms([&] { sink = sink + qvx::algo::is_chordal_kernel(g); }));
    std::printf("  bare search (floor)  %8.2f ms\n", best_ms([&] { sink = sink + bare_mcs(c, n); }));
  }
  for (const std::uint64_t m : {10'000ULL, 100'000ULL}) {
    const std::uint64_t n = m / 10;
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), qvx_bench::distinct_pairs(n, m));
    volatile std::uint64_t sink = 0;
    std::printf("max_clique n=%llu m=%llu  %8.2f ms\n", static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(m), best_ms([&] { sink = sink + qvx::algo::max_clique_kernel(g).size(); }));
  }
  return 0;
}
