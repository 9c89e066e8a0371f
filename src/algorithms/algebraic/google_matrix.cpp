#include <cmath>
#include <vector>

#include "algorithms/algebraic/power.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::algo {

namespace {

// A weight is refused rather than read as 1.0 or left to turn its row into NaN.
template <class Store, bool Undirected>
GoogleMatrix build(const Store& g, std::string_view weight, double alpha) {
  GoogleMatrix m;
  const std::uint64_t n = g.node_table().live_count();
  m.n = n;
  if (n == 0) return m;
  // One buffer passes through the three stages (accumulated weights, row-stochastic, damped):
  // every cell of a stage depends only on its own row of the stage before.
  m.cells.assign(n * n, 0.0);
  for (const auto& e : g.dense_edges_with_attrs()) {
    const runtime::WeightReading r = runtime::read_weight(e.attrs, weight);
    if (r.status == runtime::WeightStatus::Unusable) {
      m.unusable = PagerankRefusal{e.u, e.v};
      m.cells.clear();
      return m;
    }
    m.cells[e.u * n + e.v] += r.value;
    if constexpr (Undirected) m.cells[e.v * n + e.u] += r.value;
  }
  const double uniform = 1.0 / static_cast<double>(n);
  const double teleport = (1.0 - alpha) * (1.0 / static_cast<double>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    double* row = m.cells.data() + i * n;
    double s = -0.0;
    for (std::uint64_t j = 0; j < n; ++j) s += row[j];
    if (s > 0.0) {
      for (std::uint64_t j = 0; j < n; ++j) row[j] = row[j] / s;
    } else {
      for (std::uint64_t j = 0; j < n; ++j) row[j] = uniform;
    }
    for (std::uint64_t j = 0; j < n; ++j) row[j] = row[j] * alpha + teleport;
  }
  return m;
}

}  // namespace

GoogleMatrix google_matrix_dense(const qvx_classes::Graph& g, std::string_view weight, double alpha) {
  return build<qvx_classes::Graph, true>(g, weight, alpha);
}

GoogleMatrix google_matrix_dense_directed(const qvx_classes::DiGraph& g, std::string_view weight, double alpha) {
  return build<qvx_classes::DiGraph, false>(g, weight, alpha);
}

}  // namespace qvx::algo
