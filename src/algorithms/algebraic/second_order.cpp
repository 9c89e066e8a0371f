// Second-order centrality: the lazy random walk made regular by self-steps (each node moves to a
// neighbour with probability 1 / dmax), its fundamental matrix by one Gauss-Jordan inversion, and
// every node's value from the diagonal.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/linalg/linalg.hpp"
#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::algebraic {

std::vector<double> second_order_centrality_kernel(const qvx_classes::Graph& g, const PairCount* count) {
  const std::size_t n = g.node_count();
  if (n < 2) return std::vector<double>(n, 0.0);
  std::vector<qvx_classes::RowSpan> rows(n);
  // Each node's degree: its row length, or the parallel edges its row entries stand for.
  std::vector<std::size_t> degree(n, 0);
  std::size_t dmax = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<qvx_classes::RowSpan> row = g.row_at_position(i);
    if (!row) qvx::internal_failure("every live node has a row");
    rows[i] = *row;
    if (count == nullptr) degree[i] = row->size();
    else
      for (const qvx_classes::RowEntry w : *row) degree[i] += (*count)(i, w);
    dmax = std::max(dmax, degree[i]);
  }
  // Without an edge the walk is undefined (0 / 0): the singular outcome.
  if (dmax == 0) return std::vector<double>(n, 0.0);
  // The system matrix, the Gauss-Jordan block (two) and the inverse.
  check_dense_block_fits(n, n, sizeof(double) * 4, "second-order centrality: matrix too large");
  const double fmax = static_cast<double>(dmax);
  const double step = 1.0 / fmax;
  std::vector<double> p(n * n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    for (const qvx_classes::RowEntry w : rows[j])
      p[j * n + w] += count != nullptr ? static_cast<double>((*count)(j, w)) * step : step;
    p[j * n + j] += (fmax - static_cast<double>(degree[j])) / fmax;
  }
  const double inv_n = 1.0 / static_cast<double>(n);
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t c = 0; c < n; ++c) {
      double& x = p[k * n + c];
      x = inv_n - x;
      if (k == c) x = x + 1.0;
    }
  const std::optional<std::vector<double>> z = linalg::gauss_jordan_inverse(p, n);
  if (!z) return std::vector<double>(n, 0.0);
  const double fn = static_cast<double>(n);
  const double scale = (fn + fn) * fn;
  const double shift = (1.0 + fn) * fn;
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = std::sqrt(std::max((*z)[i * n + i] * scale - shift, 0.0));
  return out;
}

}  // namespace qvx::algo::algebraic
