// Communicability betweenness: for every node, the exponential of the adjacency matrix without
// its edges against exp(A), the relative loss summed over the pairs of other nodes. One
// exponential per node, each independent, so the pool's share of them changes no bit.

#include <cstdint>
#include <new>

#include <tbb/task_arena.h>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/common/source_sweeps.hpp"
#include "algorithms/linalg/linalg.hpp"
#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::algebraic {

double communicability_betweenness_term(std::span<const double> a, std::size_t n, std::span<const double> e,
                                        bool normalized, std::size_t r) {
  std::vector<double> b(a.begin(), a.end());
  for (std::size_t i = 0; i < n; ++i) {
    b[r * n + i] = 0.0;
    b[i * n + r] = 0.0;
  }
  const std::vector<double> er = linalg::matrix_exponential(b, n);
  double total = 0.0;
  for (std::size_t p = 0; p < n; ++p) {
    if (p == r) continue;
    for (std::size_t q = p + 1; q < n; ++q) {
      if (q == r) continue;
      const double g = e[p * n + q];
      if (g > 1e-15) total += (g - er[p * n + q]) / g;
    }
  }
  if (normalized) total = total / (static_cast<double>(static_cast<std::uint64_t>(n - 1) * (n - 2)) * 0.5);
  return total;
}

std::vector<double> communicability_betweenness_kernel(const qvx_classes::Graph& g, bool normalized,
                                                       const PairCount* count) {
  const std::size_t n = g.node_count();
  if (n < 3) return std::vector<double>(n, 0.0);
  const bool pooled = n >= kCurrentFlowParallelNodes;
  const std::uint64_t workers =
      pooled ? static_cast<std::uint64_t>(std::max(1, tbb::this_task_arena::max_concurrency())) : 1;
  // A and exp(A), then per term at work its reduced matrix and the exponential's working set.
  const std::uint64_t blocks = 2 + workers * (1 + linalg::kMatrixExponentialWorkingSet);
  check_dense_block_fits(n, n, sizeof(double) * blocks, "communicability betweenness: matrices too large");
  std::vector<double> a(n * n, 0.0);
  for (const qvx_classes::DensePair& p : g.dense_edge_pairs()) {
    const double c = count != nullptr ? static_cast<double>((*count)(p.u, p.v)) : 1.0;
    a[p.u * n + p.v] = c;
    a[p.v * n + p.u] = c;
  }
  const std::vector<double> e = linalg::matrix_exponential(a, n);
  try {
    return collect_indexed<double>(
        n, pooled, [] { return 0; },
        [&](int, std::size_t r) { return communicability_betweenness_term(a, n, e, normalized, r); });
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    qvx::internal_failure("cbc worker panicked");
  }
}

}  // namespace qvx::algo::algebraic
