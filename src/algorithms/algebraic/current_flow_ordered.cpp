// The current-flow measures over the caller's ordering: position 0 grounded, the grounded
// Laplacian of the other positions inverted once by LU, then one flow row per edge (node and edge
// betweenness, ranked rows summed) or the effective resistances (closeness). The ordering must
// name every node that matters exactly once; anything else is the singular outcome, never a
// lookup failure.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/linalg/linalg.hpp"
#include "algorithms/algebraic/conducting_edges.hpp"
#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::algebraic {

namespace {

constexpr std::size_t kUnordered = std::numeric_limits<std::size_t>::max();

struct OrderedEdge {
  std::size_t s;  // the smaller position
  std::size_t t;
  std::uint64_t u;  // dense index at s
  std::uint64_t v;  // dense index at t
  double w;
};

// The inverse C of the grounded Laplacian, the edges by position (self-loops left out) and every
// node's position (kUnordered when the ordering leaves it out).
struct GroundedSystem {
  std::vector<double> c;
  std::vector<OrderedEdge> edges;
  std::vector<std::size_t> position;
};

using Grounded = ConductanceResult<std::optional<GroundedSystem>>;

Grounded grounded_system(const qvx_classes::Graph& g, std::span<const std::string> ordering,
                         std::optional<std::string_view> weight) {
  const std::size_t n = ordering.size();
  const std::size_t k = n - 1;
  check_dense_block_fits(k, k, sizeof(double) * 2, "current-flow: grounded Laplacian too large");
  GroundedSystem sys;
  sys.position.assign(g.node_count(), kUnordered);
  const auto& nodes = g.node_table();
  for (std::size_t p = 0; p < n; ++p) {
    const std::optional<std::uint64_t> i = nodes.index_of(ordering[p]);
    if (!i || sys.position[*i] != kUnordered) return std::nullopt;
    sys.position[*i] = p;
  }
  std::vector<double> grounded(k * k, 0.0);
  for (const qvx_classes::DenseTriple& e : g.dense_edges_with_attrs()) {
    const std::size_t a = sys.position[e.u], b = sys.position[e.v];
    if (a == kUnordered || b == kUnordered) return std::nullopt;
    const qvx::runtime::WeightReading r = qvx::runtime::read_weight(e.attrs, weight);
    if (r.status == qvx::runtime::WeightStatus::Unusable) return UnusableConductance{e.u, e.v};
    if (a == b) continue;
    const double w = r.value;
    if (a != 0) grounded[(a - 1) * k + (a - 1)] += w;
    if (b != 0) grounded[(b - 1) * k + (b - 1)] += w;
    if (a != 0 && b != 0) {
      grounded[(a - 1) * k + (b - 1)] -= w;
      grounded[(b - 1) * k + (a - 1)] -= w;
    }
    if (a < b)
      sys.edges.push_back(OrderedEdge{a, b, e.u, e.v, w});
    else
      sys.edges.push_back(OrderedEdge{b, a, e.v, e.u, w});
  }
  std::optional<std::vector<double>> c = linalg::dense_inverse(std::move(grounded), k);
  if (!c) return std::nullopt;
  sys.c = std::move(*c);
  return sys;
}

// The current on edge e for a unit injection at every position: (C'(s, l) - C'(t, l)) * w, C' being
// C padded with a zero row and column for the grounded position.
void flow_row(const GroundedSystem& sys, std::size_t n, const OrderedEdge& e, std::span<double> row) {
  const std::size_t k = n - 1;
  row[0] = e.w * 0.0;
  for (std::size_t l = 1; l < n; ++l) {
    const double cs = e.s == 0 ? 0.0 : sys.c[(e.s - 1) * k + (l - 1)];
    const double ct = e.t == 0 ? 0.0 : sys.c[(e.t - 1) * k + (l - 1)];
    row[l] = (cs - ct) * e.w;
  }
}

}  // namespace

std::vector<double> descending_rank_positions(std::span<const double> row, bool offset) {
  const std::size_t n = row.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // `<` with NaN placed above every number, so the comparison stays a strict weak order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const double a = row[x], b = row[y];
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
  });
  std::reverse(order.begin(), order.end());
  std::vector<double> pos(n);
  for (std::size_t j = 0; j < n; ++j) pos[order[j]] = static_cast<double>(j) + (offset ? 1.0 : 0.0);
  return pos;
}

ConductanceResult<std::optional<std::vector<double>>> current_flow_betweenness_ordered_kernel(
    const qvx_classes::Graph& g, std::span<const std::string> ordering, bool normalized,
    std::optional<std::string_view> weight) {
  const std::size_t n = ordering.size();
  if (n < 3) return std::optional(std::vector<double>(g.node_count(), 0.0));
  Grounded found = grounded_system(g, ordering, weight);
  if (auto* bad = std::get_if<UnusableConductance>(&found)) return *bad;
  const std::optional<GroundedSystem>& sys = std::get<std::optional<GroundedSystem>>(found);
  if (!sys) return std::nullopt;
  std::vector<double> b(n, 0.0);
  std::vector<double> row(n);
  for (const OrderedEdge& e : sys->edges) {
    flow_row(*sys, n, e, row);
    const std::vector<double> pos = descending_rank_positions(row, false);
    double x = 0.0, y = 0.0;
    for (std::size_t l = 0; l < n; ++l) {
      x += (static_cast<double>(l) - pos[l]) * row[l];
      y += (static_cast<double>(n - 1 - l) - pos[l]) * row[l];
    }
    b[e.s] += x;
    b[e.t] += y;
  }
  const double nb = normalized ? static_cast<double>(n - 2) * static_cast<double>(n - 1) : 2.0;
  std::vector<double> scores(g.node_count());
  for (std::size_t i = 0; i < scores.size(); ++i) {
    const std::size_t p = sys->position[i];
    if (p == kUnordered) return std::nullopt;
    scores[i] = ((b[p] - static_cast<double>(p)) * 2.0) / nb;
  }
  return std::optional(std::move(scores));
}

ConductanceResult<std::optional<std::vector<EdgeFlowScore>>> edge_current_flow_betweenness_ordered_kernel(
    const qvx_classes::Graph& g, std::span<const std::string> ordering, bool normalized,
    std::optional<std::string_view> weight) {
  const std::size_t n = ordering.size();
  std::vector<EdgeFlowScore> out;
  if (n < 2) return std::optional(std::move(out));
  Grounded found = grounded_system(g, ordering, weight);
  if (auto* bad = std::get_if<UnusableConductance>(&found)) return *bad;
  const std::optional<GroundedSystem>& sys = std::get<std::optional<GroundedSystem>>(found);
  if (!sys) return std::nullopt;
  const double nb = normalized ? static_cast<double>(n - 2) * static_cast<double>(n - 1) : 2.0;
  std::vector<double> row(n);
  out.reserve(sys->edges.size());
  for (const OrderedEdge& e : sys->edges) {
    flow_row(*sys, n, e, row);
    const std::vector<double> pos = descending_rank_positions(row, true);
    double v = 0.0;
    for (std::size_t l = 0; l < n; ++l) v += (static_cast<double>(n + 1) - (pos[l] + pos[l])) * row[l];
    out.push_back(EdgeFlowScore{e.u, e.v, v / nb});
  }
  return std::optional(std::move(out));
}

ConductanceResult<std::optional<std::vector<double>>> current_flow_closeness_kernel(
    const qvx_classes::Graph& g, std::span<const std::string> ordering, std::optional<std::string_view> weight) {
  const std::size_t n = ordering.size();
  if (n == 0) return std::optional(std::vector<double>{});
  Grounded found = grounded_system(g, ordering, weight);
  if (auto* bad = std::get_if<UnusableConductance>(&found)) return *bad;
  const std::optional<GroundedSystem>& sys = std::get<std::optional<GroundedSystem>>(found);
  if (!sys) return std::nullopt;
  const std::size_t k = n - 1;
  std::vector<double> d(n, 0.0), r(n, 0.0);
  for (std::size_t p = 1; p < n; ++p) {
    d[p] = sys->c[(p - 1) * k + (p - 1)];
    double sum = 0.0;
    for (std::size_t c = 0; c < k; ++c) sum += sys->c[(p - 1) * k + c];
    r[p] = sum;
  }
  std::vector<double> s(n, 0.0);
  const double fn = static_cast<double>(n);
  for (std::size_t p = 0; p < n; ++p) {
    s[p] = (d[p] * fn - (r[p] + r[p])) + s[p];
    for (std::size_t l = 0; l < n; ++l) s[l] += d[p];
  }
  for (double& x : s) x = 1.0 / x;
  return std::optional(std::move(s));
}

}  // namespace qvx::algo::algebraic
