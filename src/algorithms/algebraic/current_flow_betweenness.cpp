// Current-flow betweenness of nodes and edges from the potential matrix of the weighted Laplacian:
// every unordered pair (s, t) drives a unit current from s to t, and a node's (edge's) score is the
// current it carries summed over the pairs. The current on an edge is its potential difference
// times its conductance, so a uniform scaling of the weights leaves the scores unchanged.

#include <cmath>
#include <cstdint>
#include <new>
#include <unordered_map>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/common/source_sweeps.hpp"
#include "algorithms/linalg/linalg.hpp"
#include "algorithms/algebraic/conducting_edges.hpp"
#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::algebraic {

namespace {

using detail::ConductingEdge;

// Each edge adds its weight to the diagonal cells of both ends and subtracts it from the two cells
// that join them, so rows sum to zero up to rounding: one edge 0-1 of weight 2 gives [2, -2; -2,
// 2]. Repeated pairs accumulate, and the four updates of a self-loop hit one cell and cancel.
std::vector<double> laplacian_of(std::size_t n, const std::vector<ConductingEdge>& edges) {
  std::vector<double> l(n * n, 0.0);
  for (const ConductingEdge& e : edges) {
    const std::size_t a = e.u, b = e.v;
    l[a * n + b] -= e.w;
    l[b * n + a] -= e.w;
    l[a * n + a] += e.w;
    l[b * n + b] += e.w;
  }
  return l;
}

// Puts column x of p into one contiguous row, so loops over the potentials of one source walk
// memory in sequence. The span must hold n * n cells.
std::vector<double> transposed(std::span<const double> p, std::size_t n) {
  std::vector<double> t(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) t[j * n + i] = p[i * n + j];
  return t;
}

// Rows in the store's row order, each entry with the conductance of its edge.
WeightedNeighbourRows weighted_rows(const qvx_classes::Graph& g, std::size_t n,
                                    const std::vector<ConductingEdge>& edges) {
  std::unordered_map<std::uint64_t, double> by_pair;
  by_pair.reserve(edges.size());
  // The smaller index leads, so an edge has one key whichever end's row asks for it: with n = 5,
  // (3, 1) and (1, 3) both give 1 * 5 + 3 = 8.
  auto key = [n](std::uint64_t a, std::uint64_t b) { return a < b ? a * n + b : b * n + a; };
  for (const ConductingEdge& e : edges) by_pair.emplace(key(e.u, e.v), e.w);
  WeightedNeighbourRows rows;
  rows.offsets.reserve(n + 1);
  rows.offsets.push_back(0);
  for (std::size_t j = 0; j < n; ++j) {
    // j is the row position here and the node index in the key below, so the two numberings must
    // agree.
    const std::optional<qvx_classes::RowSpan> row = g.row_at_position(j);
    if (!row) qvx::internal_failure("every live node has a row");
    for (const qvx_classes::RowEntry k : *row) {
      const auto found = by_pair.find(key(j, k));
      if (found == by_pair.end()) qvx::internal_failure("every row entry is an edge");
      rows.targets.push_back(k);
      rows.weights.push_back(found->second);
    }
    rows.offsets.push_back(rows.targets.size());
  }
  return rows;
}

// The per-source vectors added in source order; the pool from kCurrentFlowParallelNodes nodes.
std::vector<double> throughput_totals(std::size_t n, std::span<const double> columns,
                                      const WeightedNeighbourRows& rows) {
  std::vector<double> totals(n, 0.0);
  if (n < kCurrentFlowParallelNodes) {
    // One buffer can serve every source because the callee zeroes it before adding.
    std::vector<double> out(n);
    for (std::size_t s = 0; s < n; ++s) {
      current_flow_source_throughput(n, columns, rows, s, out);
      for (std::size_t i = 0; i < n; ++i) totals[i] = totals[i] + out[i];
    }
    return totals;
  }
  try {
    batched_source_order_sum<std::vector<double>>(
        totals, n, source_batch_size(n, n), false, [] { return 0; },
        [&](int, std::size_t s) {
          // Each call fills its own vector and only reads the captured columns and rows, so calls
          // share no mutable state.
          std::vector<double> out(n);
          current_flow_source_throughput(n, columns, rows, s, out);
          return out;
        },
        [](const std::vector<double>& v) { return std::span<const double>(v); }, [](const std::vector<double>&) {});
  } catch (const std::bad_alloc&) {
    // Memory exhaustion keeps its type for the caller; anything else thrown becomes an internal
    // failure.
    throw;
  } catch (...) {
    qvx::internal_failure("cfb worker panicked");
  }
  return totals;
}

// The potential matrix transposed (row x is column x of P), or none when L + 1/n is singular.
std::optional<std::vector<double>> potential_columns(std::size_t n, const std::vector<ConductingEdge>& edges) {
  std::optional<std::vector<double>> p = laplacian_potential_matrix(laplacian_of(n, edges), n);
  if (!p) return std::nullopt;
  return transposed(*p, n);
}

}  // namespace

// L maps the constant vector to zero and so has no inverse. Adding 1/n to every cell moves that
// eigenvalue from 0 to 1 and leaves the others alone; subtracting 1/n from the inverse takes it
// back out, which yields the pseudoinverse. For one unit edge, [1.5, -0.5; -0.5, 1.5] inverts to
// [0.75, 0.25; 0.25, 0.75], giving [0.25, -0.25; -0.25, 0.25]. A disconnected graph has a further
// zero eigenvalue, hence the empty result.
std::optional<std::vector<double>> laplacian_potential_matrix(std::span<const double> laplacian, std::size_t n) {
  const double c = 1.0 / static_cast<double>(n);
  std::vector<double> m(laplacian.begin(), laplacian.end());
  for (double& x : m) x = x + c;
  std::optional<std::vector<double>> p = linalg::gauss_jordan_inverse(m, n);
  if (!p) return std::nullopt;
  for (double& x : *p) x = x - c;
  return p;
}

void current_flow_source_throughput(std::size_t n, std::span<const double> columns,
                                    const WeightedNeighbourRows& rows, std::size_t s, std::span<double> out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = 0.0;
  const double* ps = columns.data() + s * n;
  std::vector<double> d(n);
  // Only t above s is visited, so summing over the sources counts each unordered pair once, and
  // the last source contributes zeros. d holds the node potentials for a unit current entering at
  // s and leaving at t.
  for (std::size_t t = s + 1; t < n; ++t) {
    const double* pt = columns.data() + t * n;
    for (std::size_t x = 0; x < n; ++x) d[x] = ps[x] - pt[x];
    for (std::size_t j = 0; j < n; ++j) {
      if (j == s || j == t) continue;
      // At a node between s and t inflow equals outflow, so the absolute edge currents add up to
      // twice what passes through. On the unit path 0-1-2 with s = 0 and t = 2, node 1 sums 1 + 1
      // and scores 1.
      double sum = 0.0;
      for (std::size_t e = rows.offsets[j]; e < rows.offsets[j + 1]; ++e)
        sum += std::fabs((d[j] - d[rows.targets[e]]) * rows.weights[e]);
      out[j] += 0.5 * sum;
    }
  }
}

ConductanceResult<std::vector<double>> current_flow_betweenness_kernel(const qvx_classes::Graph& g, bool normalized,
                                                                       std::string_view weight) {
  const std::size_t n = g.node_count();
  // Below three nodes no pair has a node between its ends; returning here also keeps n - 2 in the
  // scale from being zero or wrapping.
  if (n < 3) return std::vector<double>(n, 0.0);
  // L, its shifted copy, the Gauss-Jordan block (two), P and its transpose.
  check_dense_block_fits(n, n, sizeof(double) * 6, "current-flow betweenness: matrix too large");
  auto edges = detail::conducting_edges(g, weight);
  if (auto* bad = std::get_if<UnusableConductance>(&edges)) return *bad;
  const auto& list = std::get<std::vector<ConductingEdge>>(edges);
  const std::optional<std::vector<double>> columns = potential_columns(n, list);
  if (!columns) return std::vector<double>(n, 0.0);
  const WeightedNeighbourRows rows = weighted_rows(g, n, list);
  std::vector<double> totals = throughput_totals(n, *columns, rows);
  if (normalized) {
    // Divides by the (n - 1)(n - 2) / 2 pairs that exclude a given node: for n = 5 that is 6
    // pairs, a factor of 2 / 12.
    const double scale = 2.0 / static_cast<double>(static_cast<std::uint64_t>(n - 1) * (n - 2));
    for (double& x : totals) x = x * scale;
  }
  return totals;
}

ConductanceResult<std::vector<EdgeFlowScore>> edge_current_flow_betweenness_kernel(const qvx_classes::Graph& g,
                                                                                  bool normalized,
                                                                                  std::string_view weight) {
  const std::size_t n = g.node_count();
  std::vector<EdgeFlowScore> out;
  if (n < 2) return out;
  check_dense_block_fits(n, n, sizeof(double) * 6, "edge current-flow betweenness: matrix too large");
  auto edges = detail::conducting_edges(g, weight);
  if (auto* bad = std::get_if<UnusableConductance>(&edges)) return *bad;
  const auto& list = std::get<std::vector<ConductingEdge>>(edges);
  const std::optional<std::vector<double>> columns = potential_columns(n, list);
  // A singular system yields an empty list here, where the node kernel yields zeros.
  if (!columns) return out;
  std::vector<double> sums(list.size(), 0.0);
  std::vector<double> d(n);
  for (std::size_t s = 0; s + 1 < n; ++s) {
    const double* ps = columns->data() + s * n;
    for (std::size_t t = s + 1; t < n; ++t) {
      const double* pt = columns->data() + t * n;
      for (std::size_t x = 0; x < n; ++x) d[x] = ps[x] - pt[x];
      // No halving is needed, as an edge's current is seen once per pair. sums runs parallel to
      // list.
      for (std::size_t e = 0; e < list.size(); ++e) sums[e] += std::fabs((d[list[e].u] - d[list[e].v]) * list[e].w);
    }
  }
  // Pairs ending at the edge's own nodes count too, so the divisor is all n(n - 1) / 2 pairs.
  const double scale = normalized ? 2.0 / static_cast<double>(static_cast<std::uint64_t>(n - 1) * n) : 1.0;
  const auto& nodes = g.node_table();
  out.reserve(list.size());
  for (std::size_t e = 0; e < list.size(); ++e) {
    std::uint64_t u = list[e].u, v = list[e].v;
    // Orders the ends by node name, not by index; the score is a magnitude, so swapping leaves it
    // valid.
    if (*nodes.name_at(v) < *nodes.name_at(u)) std::swap(u, v);
    out.push_back(EdgeFlowScore{u, v, normalized ? sums[e] * scale : sums[e]});
  }
  return out;
}

}  // namespace qvx::algo::algebraic
