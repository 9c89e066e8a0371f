// Times the triangle and clustering kernels on random Graphs of 1e5 and 1e6 edges (n = m / 10) at
// 1, 2 and all worker threads, against a bare sequential triangle count over compressed rows (the
// same forward scan with byte marks, no store in between); square clustering, the generalized
// degree and the Robins-Alexander counts on 1e5 edges against the same bare loop.
// bench_clustering.py gives the Python totals on the same shapes, beside the peer libraries.

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/info.h>

#include "algorithms/clustering/clustering.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

// The floor: the forward scan over compressed rows, sequential.
std::vector<std::uint64_t> bare_triangle_count(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::uint64_t> counts(n, 0);
  std::vector<std::uint8_t> marks(n, 0);
  for (std::uint64_t a = 0; a < n; ++a) {
    const auto *b0 = c.targets.data() + c.offsets[a], *b1 = c.targets.data() + c.offsets[a + 1];
    for (auto p = b0; p != b1; ++p) marks[*p] = 1;
    for (auto p = b0; p != b1; ++p) {
      const std::uint64_t b = *p;
      if (b <= a) continue;
      for (auto q = c.targets.data() + c.offsets[b], e = c.targets.data() + c.offsets[b + 1]; q != e; ++q)
        if (*q > b && marks[*q] != 0) ++counts[a], ++counts[b], ++counts[*q];
    }
    for (auto p = b0; p != b1; ++p) marks[*p] = 0;
  }
  return counts;
}

// The same scan with every edge oriented from the endpoint of smaller (degree, index) to the other
// (the orientation is built inside the timing, as the kernels build theirs).
std::vector<std::uint64_t> bare_oriented_triangle_count(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::uint64_t> deg(n);
  for (std::uint64_t x = 0; x < n; ++x) deg[x] = c.offsets[x + 1] - c.offsets[x];
  auto after = [&](std::uint64_t x, std::uint64_t y) { return deg[y] > deg[x] || (deg[y] == deg[x] && y > x); };
  qvx_bench::Csr f;
  f.offsets.assign(n + 1, 0);
  for (std::uint64_t x = 0; x < n; ++x) {
    std::uint64_t k = 0;
    for (auto p = c.offsets[x]; p != c.offsets[x + 1]; ++p) k += after(x, c.targets[p]) ? 1 : 0;
    f.offsets[x + 1] = f.offsets[x] + k;
  }
  f.targets.resize(f.offsets[n]);
  for (std::uint64_t x = 0, w = 0; x < n; ++x)
    for (auto p = c.offsets[x]; p != c.offsets[x + 1]; ++p)
      if (after(x, c.targets[p])) f.targets[w++] = c.targets[p];
  std::vector<std::uint64_t> counts(n, 0);
  std::vector<std::uint8_t> marks(n, 0);
  for (std::uint64_t a = 0; a < n; ++a) {
    const auto *b0 = f.targets.data() + f.offsets[a], *b1 = f.targets.data() + f.offsets[a + 1];
    for (auto p = b0; p != b1; ++p) marks[*p] = 1;
    for (auto p = b0; p != b1; ++p)
      for (auto q = f.targets.data() + f.offsets[*p], e = f.targets.data() + f.offsets[*p + 1]; q != e; ++q)
        if (marks[*q] != 0) ++counts[a], ++counts[*p], ++counts[*q];
    for (auto p = b0; p != b1; ++p) marks[*p] = 0;
  }
  return counts;
}

void row(const char* what, std::uint64_t m, int threads, double ms, double floor_ms) {
  char label[96];
  if (threads > 0)
    std::snprintf(label, sizeof label, "%s, m=%llu, %d thr", what, static_cast<unsigned long long>(m), threads);
  else
    std::snprintf(label, sizeof label, "%s, m=%llu", what, static_cast<unsigned long long>(m));
  std::printf("%-56s %9.2f ms %7.2fx bare\n", label, ms, ms / floor_ms);
}

}  // namespace

int main() {
  using namespace qvx::algo;
  std::printf("%-56s %12s %12s\n", "case (Graph, n = m / 10)", "time", "vs bare CSR");
  const int all = tbb::info::default_concurrency();
  for (const std::uint64_t m : {100'000ull, 1'000'000ull}) {
    const std::uint64_t n = m / 10;
    const Arcs edges = qvx_bench::distinct_pairs(n, m);
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), edges);
    const auto c = qvx_bench::csr(n, edges, true);
    const double plain = best_ms([&] { (void)bare_triangle_count(c, n); }, 5);
    const double bare = best_ms([&] { (void)bare_oriented_triangle_count(c, n); }, 5);
    row("bare CSR triangle count, index order", m, 1, plain, bare);
    row("bare CSR triangle count, oriented", m, 1, bare, bare);
    for (const int threads : {1, 2, all}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      row("triangle_count", m, threads, best_ms([&] { (void)triangle_count(g); }, 5), bare);
      row("clustering_coefficient", m, threads, best_ms([&] { (void)clustering_coefficient(g); }, 5), bare);
      row("transitivity_kernel", m, threads, best_ms([&] { (void)transitivity_kernel(g); }, 5), bare);
    }
    if (m == 100'000) {
      row("all_triangles_kernel", m, 0, best_ms([&] { (void)all_triangles_kernel(g); }, 5), bare);
      row("square_clustering_kernel", m, 0, best_ms([&] { (void)square_clustering_kernel(g); }, 3), bare);
      row("square_clustering_fast_kernel", m, 0, best_ms([&] { (void)square_clustering_fast_kernel(g); }, 3), bare);
      std::vector<std::uint64_t> every(n);
      for (std::uint64_t i = 0; i < n; ++i) every[i] = i;
      row("generalized_degree_kernel", m, 0, best_ms([&] { (void)generalized_degree_kernel(g, every); }, 5), bare);
      row("robins_alexander_kernel", m, 0, best_ms([&] { (void)robins_alexander_kernel(g); }, 3), bare);
      row("approx_average_clustering_kernel, 1e5 trials", m, 0,
          best_ms([&] { (void)approx_average_clustering_kernel(g, 100'000, 7); }, 5), bare);
    }
  }
  return 0;
}
