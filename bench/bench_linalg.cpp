// Times the dense routines at n = 100, 200, 300, 1000: the matrix exponential of a 0/1 adjacency matrix
// (ten neighbours a node, what subgraph centrality hands it), Gauss-Jordan and LU inverses of a
// dense well-conditioned matrix, the symmetric solver on a graph Laplacian, and the product against
// a bare i-k-j product without the zero skip. GFLOP/s from the nominal operation counts.
// `--json` prints one object per line for bench_algebraic.py, which sets them beside LAPACK.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "algorithms/linalg/linalg.hpp"
#include "bench_common.hpp"

namespace {

using namespace qvx::algo::linalg;
using Vec = std::vector<double>;

Vec adjacency(std::size_t n, std::uint64_t m) {
  Vec a(n * n, 0.0);
  for (auto [u, v] : qvx_bench::distinct_pairs(n, m)) a[u * n + v] = a[v * n + u] = 1.0;
  return a;
}

Vec laplacian(const Vec& a, std::size_t n) {
  Vec l(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (a[i * n + j] != 0.0 && i != j) {
        l[i * n + j] = -1.0;
        l[i * n + i] += 1.0;
      }
  return l;
}

Vec well_conditioned(std::size_t n) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Vec a(n * n);
  for (double& v : a) v = u(rng);
  for (std::size_t i = 0; i < n; ++i) a[i * n + i] += static_cast<double>(n);
  return a;
}

Vec bare_product(const Vec& a, const Vec& b, std::size_t n) {
  Vec c(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < n; ++k) {
      const double x = a[i * n + k];
      for (std::size_t j = 0; j < n; ++j) c[i * n + j] += x * b[k * n + j];
    }
  return c;
}

// Squarings of the scaling step for a 1-norm.
int squarings(const Vec& a, std::size_t n) {
  double norm1 = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += std::fabs(a[i * n + j]);
    norm1 = std::max(norm1, s);
  }
  return norm1 <= 5.371920351148152 ? 0 : static_cast<int>(std::ceil(std::log2(norm1 / 5.371920351148152)));
}

bool json = false;

void row(const char* what, std::size_t n, double ms, double flops) {
  const double gflops = flops / (ms * 1e6);
  if (json)
    std::printf("{\"case\": \"%s\", \"n\": %zu, \"ms\": %.4f, \"gflops\": %.4f}\n", what, n, ms, gflops);
  else
    std::printf("%-34s n=%-5zu %11.2f ms %8.2f GFLOP/s\n", what, n, ms, gflops);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  json = argc > 1 && std::strcmp(argv[1], "--json") == 0;
  for (const std::size_t n : {100u, 200u, 300u, 1000u}) {
    const double n3 = static_cast<double>(n) * n * n;
    const int repeats = n >= 1000 ? 1 : 3;
    const Vec a = adjacency(n, 5 * n);
    const int s = squarings(a, n);
    // Six products, the solve (2/3 n^3 + 2 n^3 for n right-hand sides) and s squarings.
    row("matrix_exponential", n, qvx_bench::best_ms([&] { (void)matrix_exponential(a, n); }, repeats),
        (6 + s) * 2 * n3 + (2.0 / 3 + 2) * n3);
    const Vec w = well_conditioned(n);
    row("gauss_jordan_inverse", n, qvx_bench::best_ms([&] { (void)gauss_jordan_inverse(w, n); }, repeats), 4 * n3);
    row("dense_inverse", n, qvx_bench::best_ms([&] { (void)dense_inverse(w, n); }, repeats), 2 * n3);
    row("dense_matmul (dense operands)", n, qvx_bench::best_ms([&] { (void)dense_matmul(w, w, n); }, repeats), 2 * n3);
    row("bare i-k-j product", n, qvx_bench::best_ms([&] { (void)bare_product(w, w, n); }, repeats), 2 * n3);
    const Vec l = laplacian(a, n);
    row("symmetric_eigvals_kernel", n, qvx_bench::best_ms([&] { (void)symmetric_eigvals_kernel(l, n); }, repeats),
        4.0 / 3 * n3);
  }
  return 0;
}
