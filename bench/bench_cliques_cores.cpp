// Times the clique and core kernels without Python: find_cliques on a random Graph of 1e4 nodes and
// 1e5 edges and on dense 200-node graphs, split into the search alone and the byte-order sorts;
// core_number against a bare bucket peeling over compressed rows and k_truss against a bare CSR
// support count (one pass), both on 1e6 edges. bench_cliques_cores.py gives the Python totals
// beside the peer libraries.

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/cliques/cliques.hpp"
#include "algorithms/cliques/detail.hpp"
#include "algorithms/cores/cores.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

// Batagelj-Zaversnik over compressed rows: the floor for core_number.
std::vector<std::uint32_t> bare_core(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::uint32_t> deg(n), vert(n), pos(n);
  std::uint32_t top = 0;
  for (std::uint64_t i = 0; i < n; ++i) top = std::max(top, deg[i] = static_cast<std::uint32_t>(c.offsets[i + 1] - c.offsets[i]));
  std::vector<std::uint32_t> bin(top + 1, 0);
  for (std::uint64_t i = 0; i < n; ++i) ++bin[deg[i]];
  for (std::uint32_t d = 0, s = 0; d <= top; ++d) s += std::exchange(bin[d], s);
  std::vector<std::uint32_t> next = bin;
  for (std::uint32_t i = 0; i < n; ++i) vert[pos[i] = next[deg[i]]++] = i;
  for (std::uint64_t l = 0; l < n; ++l) {
    const std::uint32_t u = vert[l];
    for (auto p = c.offsets[u]; p != c.offsets[u + 1]; ++p) {
      const std::uint32_t w = c.targets[p];
      if (deg[w] <= deg[u]) continue;
      const std::uint32_t dw = deg[w], pw = pos[w], q = bin[dw], x = vert[q];
      if (x != w) {
        vert[q] = w;
        vert[pw] = x;
        pos[x] = pw;
        pos[w] = q;
      }
      ++bin[dw];
      --deg[w];
    }
  }
  return deg;
}

// One pass of triangle supports over compressed rows with byte marks: the floor for one k-truss pass.
std::uint64_t bare_supports(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::uint8_t> mark(n, 0);
  std::uint64_t total = 0;
  for (std::uint64_t u = 0; u < n; ++u) {
    for (auto p = c.offsets[u]; p != c.offsets[u + 1]; ++p) mark[c.targets[p]] = 1;
    for (auto p = c.offsets[u]; p != c.offsets[u + 1]; ++p) {
      const std::uint32_t v = c.targets[p];
      if (v <= u) continue;
      for (auto q = c.offsets[v]; q != c.offsets[v + 1]; ++q) total += mark[c.targets[q]];
    }
    for (auto p = c.offsets[u]; p != c.offsets[u + 1]; ++p) mark[c.targets[p]] = 0;
  }
  return total;
}

void cliques_case(const char* what, std::uint64_t n, std::uint64_t m) {
  const Arcs edges = qvx_bench::distinct_pairs(n, m);
  const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), edges);
  std::uint64_t count = 0;
  const double search = best_ms(
      [&] {
        const auto rows = qvx::algo::detail::clique_rows(g);
        count = 0;
        std::vector<qvx::algo::DenseClique> all;
        qvx::algo::detail::each_maximal_clique(rows, n, [&](const qvx::algo::DenseClique& c) { all.push_back(c); });
        count = all.size();
      },
      3);
  const double dense = best_ms([&] { (void)qvx::algo::find_cliques_dense(g); }, 3);
  const double named = best_ms([&] { (void)qvx::algo::find_cliques_bron_kerbosch(g); }, 3);
  std::printf("%-34s %8llu cliques  search %9.2f ms  + sorts %9.2f ms (%4.1f%%)  + names %9.2f ms\n", what,
              static_cast<unsigned long long>(count), search, dense - search, 100.0 * (dense - search) / dense,
              named - dense);
}

}  // namespace

int main() {
  cliques_case("find_cliques n=1e4 m=1e5", 10'000, 100'000);
  cliques_case("find_cliques n=200 p=0.5", 200, 9'950);
  cliques_case("find_cliques n=200 p=0.6", 200, 11'940);
  const std::uint64_t n = 100'000, m = 1'000'000;
  const Arcs edges = qvx_bench::distinct_pairs(n, m);
  const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), edges);
  const auto c = qvx_bench::csr(n, edges, true);
  const double bare = best_ms([&] { (void)bare_core(c, n); }, 5);
  const double core = best_ms([&] { (void)qvx::algo::core_number_kernel(g); }, 5);
  std::printf("%-34s %9.2f ms  bare CSR %9.2f ms  %5.2fx bare\n", "core_number n=1e5 m=1e6", core, bare, core / bare);
  std::printf("%-34s %9.2f ms\n", "key_byte_order n=1e5", best_ms([&] { (void)qvx::algo::key_byte_order(g); }, 3));
  // Kept in a volatile word, so that the compiler cannot drop the count it never sees used.
  volatile std::uint64_t sink = 0;
  const double support = best_ms([&] { sink = sink + bare_supports(c, n); }, 3);
  for (const std::uint64_t k : {3ull, 4ull}) {
    const double truss = best_ms([&] { (void)qvx::algo::k_truss_kernel(g, k); }, 3);
    std::printf("k_truss k=%llu n=1e5 m=1e6%-12s %9.2f ms  bare CSR support pass %9.2f ms  %5.2fx bare\n",
                static_cast<unsigned long long>(k), "", truss, support, truss / support);
  }
  return 0;
}
