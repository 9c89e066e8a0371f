// The two kernels that form a dense n x n matrix of the graph: subgraph centrality and the
// Laplacian spectrum.

#include "algorithms/common/dense_block.hpp"
#include "algorithms/linalg/linalg.hpp"
#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::algebraic {

std::vector<std::pair<std::string, double>> subgraph_centrality_kernel(const qvx_classes::Graph& g,
                                                                       const PairCount* count) {
  const std::uint64_t n = g.node_count();
  std::vector<std::pair<std::string, double>> out;
  if (n == 0) return out;
  // A and the exponential's working set, before any of them is made.
  check_dense_block_fits(n, n, sizeof(double) * (1 + linalg::kMatrixExponentialWorkingSet),
                         "subgraph centrality: matrix too large");
  std::vector<double> a(n * n, 0.0);
  for (const qvx_classes::DensePair& e : g.dense_edge_pairs()) {
    const double c = count != nullptr ? static_cast<double>((*count)(e.u, e.v)) : 1.0;
    // Assigned rather than added, so a self-loop, whose two cells are the same one, holds c once.
    // Writing both cells keeps the matrix symmetric.
    a[e.u * n + e.v] = c;
    a[e.v * n + e.u] = c;
  }
  const std::vector<double> e = linalg::matrix_exponential(a, n);
  out.reserve(n);
  std::uint64_t i = 0;
  g.node_table().for_each_live_name([&](std::string_view name) {
    // The diagonal entry sums the closed walks from node i, those of length k divided by k!. For
    // two nodes joined by one edge each gets cosh(1), about 1.543. The pairing relies on the names
    // arriving in dense index order, because i merely counts along.
    out.emplace_back(std::string(name), e[i * n + i]);
    ++i;
  });
  return out;
}

std::optional<std::vector<double>> unweighted_laplacian_spectrum_kernel(const qvx_classes::Graph& g,
                                                                        std::optional<std::string_view> weight_attr,
                                                                        std::uint64_t max_n) {
  const std::uint64_t n = g.node_count();
  if (n == 0 || n > max_n) return std::nullopt;
  const auto& edges = g.edge_store();
  // One edge carrying the attribute is enough to decline, whatever its value; a key that no edge
  // has still counts as unweighted.
  if (weight_attr)
    for (const auto& entry : edges)
      if (entry.second.get(*weight_attr) != nullptr) return std::nullopt;
  // The Laplacian and the solver's copy of it.
  check_dense_block_fits(n, n, 2 * sizeof(double), "Laplacian spectrum: matrix too large");
  // Edge keys are slot numbers. When there is a map they are translated to dense indices; without
  // one they index the matrix directly.
  const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();
  std::vector<double> l(n * n, 0.0);
  for (const auto& entry : edges) {
    std::uint64_t u = entry.first.first, v = entry.first.second;
    if (dense) {
      u = (*dense)[u];
      v = (*dense)[v];
    }
    // A self-loop would add 2 to its diagonal cell and take 2 away again, so skipping it changes
    // nothing.
    if (u == v) continue;
    // Each edge keeps its two row sums at zero. A path of three nodes gets the diagonal 1, 2, 1
    // and the eigenvalues 0, 1 and 3.
    l[u * n + u] += 1.0;
    l[v * n + v] += 1.0;
    l[u * n + v] -= 1.0;
    l[v * n + u] -= 1.0;
  }
  return linalg::symmetric_eigvals_kernel(l, n);
}

}  // namespace qvx::algo::algebraic
