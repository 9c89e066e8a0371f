// Local clustering coefficients with their average (and, undirected, the transitivity): the
// undirected kernel counts triangles by the chunk plan and does the float steps afterwards on the
// calling thread in node order; the directed kernel is sequential.

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/clustering/detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kClaim = "O(|V| * d_max^2)";

// Row entries other than the node itself.
template <class Row>
std::uint64_t degree_without_self(const Row& row, std::uint64_t k) {
  std::uint64_t d = 0;
  for (const auto x : row) d += (x != k) ? 1 : 0;
  return d;
}

// Plain double additions in node order, left to right, from -0.0, then one division.
double node_order_average(const std::vector<double>& scores) {
  double sum = -0.0;
  for (const double c : scores) sum += c;
  return sum / static_cast<double>(scores.size());
}

}  // namespace

ClusteringOutput clustering_coefficient(const qvx_classes::Graph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  ClusteringOutput out;
  out.algorithm = "clustering_coefficient";
  out.complexity = kClaim;
  if (n == 0) return out;
  const detail::IndexRows store_rows(nodes, g.row_table());
  std::vector<std::uint64_t> degree(n);
  std::uint64_t triples = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    degree[k] = degree_without_self(store_rows.row(k), k);
    triples += degree[k] * (degree[k] - (degree[k] != 0 ? 1 : 0));
  }
  const detail::TriangleCounts t = detail::count_triangles<detail::TriangleTally::triangles>(store_rows, n);

  out.scores.resize(n);
  std::uint64_t corners = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t d = degree[k];
    const std::uint64_t tk = t.counts[k];
    corners += tk;
    out.scores[k] = d >= 2 ? static_cast<double>(tk) / static_cast<double>(d * (d - 1) / 2) : 0.0;
  }
  out.average = node_order_average(out.scores);
  out.transitivity = triples == 0 ? 0.0 : (2.0 * static_cast<double>(corners)) / static_cast<double>(triples);
  out.nodes_touched = n;
  out.edges_scanned = t.tally;
  return out;
}

ClusteringOutput clustering_coefficient_directed(const qvx_classes::DiGraph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  ClusteringOutput out;
  out.algorithm = "clustering_coefficient_directed";
  out.complexity = kClaim;
  if (n == 0) return out;
  const detail::IndexRows pred(nodes, g.pred_rows());
  const detail::IndexRows succ(nodes, g.succ_rows());
  std::vector<std::uint8_t> in_p(n, 0), in_s(n, 0);
  out.scores.resize(n);
  std::uint64_t visits = 0;
  for (std::uint64_t j = 0; j < n; ++j) {
    detail::DirectedMarks marks(pred, succ, j, in_p.data(), in_s.data());
    const std::uint64_t total = marks.total_degree();
    const std::uint64_t reciprocal = marks.reciprocal_degree();
    const std::uint64_t m = total * (total - (total != 0 ? 1 : 0));
    double c = 0.0;
    // A zero denominator gives 0.0 without seeking triangles.
    if (2 * reciprocal != m) {
      visits += total;
      c = static_cast<double>(marks.triangles()) / (2.0 * static_cast<double>(m - 2 * reciprocal));
    }
    out.scores[j] = c;
    marks.clear();
  }
  out.average = node_order_average(out.scores);
  out.nodes_touched = n;
  out.edges_scanned = visits;
  return out;
}

}  // namespace qvx::algo
