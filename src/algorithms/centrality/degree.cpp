// Degree centralities. Two scalings are kept apart on purpose: the total-degree paths multiply
// by the reciprocal of n − 1, the in-degree path divides by n − 1 (they differ in the last bit for
// some n).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kClaim = "O(|V| + |E|)";

}  // namespace

std::uint64_t undirected_degree_at(const qvx_classes::Graph& g, std::uint64_t dense) {
  const std::optional<qvx_classes::RowSpan> row = g.row_at_position(dense);
  if (!row) qvx::internal_failure("degree centrality index must resolve to node");
  // A self-loop stands once in its own row; scanning the short row beats an edge-store probe.
  const bool loop = std::find(row->begin(), row->end(), dense) != row->end();
  return row->size() + (loop ? 1 : 0);
}

KernelOutput<std::vector<double>> degree_centrality_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  KernelOutput<std::vector<double>> out = kernel_output(std::vector<double>{}, "degree_centrality", kClaim);
  out.nodes_touched = n;
  if (n == 0) return out;
  if (n == 1) {
    out.value.assign(1, 1.0);
    return out;
  }
  const double r = 1.0 / static_cast<double>(n - 1);
  out.value.resize(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    const std::uint64_t d = undirected_degree_at(g, j);
    out.value[j] = r * static_cast<double>(d);
    out.edges_scanned += d;
  }
  return out;
}

KernelOutput<std::vector<double>> degree_centrality_directed(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_count();
  KernelOutput<std::vector<double>> out = kernel_output(std::vector<double>{}, "degree_centrality_directed", kClaim);
  out.nodes_touched = n;
  if (n == 0) return out;
  if (n == 1) {
    out.value.assign(1, 1.0);
    return out;
  }
  const double s = 1.0 / static_cast<double>(n - 1);
  out.value.resize(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    const std::uint64_t d = g.out_degree_at(j) + g.in_degree_at(j);
    out.value[j] = s * static_cast<double>(d);
    out.edges_scanned += d;
  }
  return out;
}

std::vector<double> in_degree_centrality_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_count();
  if (n <= 1) return std::vector<double>(n, 1.0);
  std::vector<double> out(n);
  const double denom = static_cast<double>(n - 1);
  for (std::uint64_t j = 0; j < n; ++j) out[j] = static_cast<double>(g.in_degree_at(j)) / denom;
  return out;
}

}  // namespace qvx::algo
