// Successive shortest paths over a residual network that gives every arc its own pair of residual
// arcs: 2k is arc k forward (residual c - f, cost w), 2k + 1 its reverse (residual f, cost -w).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "algorithms/flow/flow.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr double kTolerance = 1e-10;
constexpr double kUnreached = std::numeric_limits<double>::max();
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

struct Residual {
  const std::vector<CostArc>& arcs;
  std::vector<double> flow;            // per arc
  std::vector<std::uint64_t> offsets;  // node u: residual arcs [offsets[u], offsets[u + 1])
  std::vector<std::uint64_t> out;      // residual arc ids, each node's in edge order

  std::uint64_t tail(std::uint64_t a) const { return a & 1 ? arcs[a >> 1].head : arcs[a >> 1].tail; }
  std::uint64_t head(std::uint64_t a) const { return a & 1 ? arcs[a >> 1].tail : arcs[a >> 1].head; }
  double cost(std::uint64_t a) const { return a & 1 ? -arcs[a >> 1].cost : arcs[a >> 1].cost; }
  // C - F: the reverse arc has capacity 0 and flow -f.
  double residual(std::uint64_t a) const {
    const double f = flow[a >> 1];
    return a & 1 ? 0.0 - (-f) : arcs[a >> 1].capacity - f;
  }
};

Residual build_residual(const CostNetwork& net) {
  const std::size_t n = net.supply.size();
  Residual r{net.arcs, std::vector<double>(net.arcs.size(), 0.0), std::vector<std::uint64_t>(n + 1, 0), {}};
  for (const CostArc& a : net.arcs) {
    ++r.offsets[a.tail + 1];
    ++r.offsets[a.head + 1];
  }
  for (std::size_t i = 0; i < n; ++i) r.offsets[i + 1] += r.offsets[i];
  r.out.resize(2 * net.arcs.size());
  std::vector<std::uint64_t> cursor(r.offsets.begin(), r.offsets.end() - 1);
  for (std::uint64_t k = 0; k < net.arcs.size(); ++k) {
    r.out[cursor[net.arcs[k].tail]++] = 2 * k;
    r.out[cursor[net.arcs[k].head]++] = 2 * k + 1;
  }
  return r;
}

}  // namespace

KernelOutput<MinCostFlow> min_cost_flow_kernel(const CostNetwork& net) {
  KernelOutput<MinCostFlow> out{{}, "min_cost_flow_ssp", "O(|V|^3 * (|V| + |E|))"};
  MinCostFlow& result = out.value;
  const std::uint64_t n = net.supply.size();
  if (n == 0) return out;
  for (const CostArc& a : net.arcs)
    if (a.tail >= n || a.head >= n || a.tail == a.head) qvx::internal_failure("cost arcs join two distinct nodes");

  double positive = 0.0;
  double negative = 0.0;
  for (const double b : net.supply) {
    if (b > 0.0) positive += b;
    if (b < 0.0) negative += -b;
  }
  if (std::abs(positive - negative) > kTolerance) {
    result.status = MinCostStatus::Unfeasible;
    return out;
  }

  Residual r = build_residual(net);
  std::vector<double> excess = net.supply;
  std::vector<double> dist(n);
  std::vector<std::uint64_t> pred(n);
  // An excess that has fallen within the tolerance never leaves it again (only s and t change, each
  // toward 0), so the lowest supply and the lowest sink only move up.
  std::uint64_t s = 0;
  std::uint64_t lowest_sink = 0;
  const std::uint64_t limit = n > std::numeric_limits<std::uint32_t>::max() ? kNone : n * n;
  std::uint64_t made = 0;
  for (; made < limit; ++made) {
    while (s < n && !(excess[s] > kTolerance)) ++s;
    while (lowest_sink < n && !(excess[lowest_sink] < -kTolerance)) ++lowest_sink;
    if (s == n || lowest_sink == n) break;

    std::fill(dist.begin(), dist.end(), kUnreached);
    std::fill(pred.begin(), pred.end(), kNone);
    dist[s] = 0.0;
    std::uint64_t passes = 0;
    for (bool changed = true; changed && passes < n; ++passes) {
      changed = false;
      for (std::uint64_t w = 0; w < n; ++w) {
        if (dist[w] >= kUnreached) continue;
        for (std::uint64_t i = r.offsets[w]; i < r.offsets[w + 1]; ++i) {
          const std::uint64_t a = r.out[i];
          ++out.edges_scanned;
          if (!(r.residual(a) > kTolerance)) continue;
          const std::uint64_t v = r.head(a);
          const double d = dist[w] + r.cost(a);
          if (d < dist[v] - kTolerance) {
            dist[v] = d;
            pred[v] = a;
            changed = true;
          }
        }
      }
    }
    out.queue_peak = std::max(out.queue_peak, passes);
    // The lowest sink that s reaches: when none is reached, no flow can carry s's excess (what a
    // feasible flow adds to this one runs from excesses to deficits through residual arcs), but one
    // sink cut off from s alone may still be served by another supply.
    std::uint64_t t = lowest_sink;
    while (t < n && (!(excess[t] < -kTolerance) || dist[t] >= kUnreached)) ++t;
    if (t == n) {
      result.status = MinCostStatus::Unfeasible;
      return out;
    }

    double delta = excess[s];
    if (-excess[t] < delta) delta = -excess[t];
    // The chain from t leads back to s within n steps unless a negative cycle broke it.
    std::uint64_t steps = 0;
    for (std::uint64_t x = t; x != s; x = r.tail(pred[x]), ++steps) {
      if (steps == n || pred[x] == kNone) {
        result.status = MinCostStatus::NegativeCycle;
        return out;
      }
      const double rho = r.residual(pred[x]);
      if (rho < delta) delta = rho;
    }
    for (std::uint64_t x = t; x != s; x = r.tail(pred[x])) {
      const std::uint64_t a = pred[x];
      r.flow[a >> 1] += a & 1 ? -delta : delta;
      result.total_cost += r.cost(a) * delta;
    }
    excess[s] -= delta;
    excess[t] += delta;
    ++out.nodes_touched;
  }
  if (made == limit)
    for (const double e : excess)
      if (e > kTolerance || e < -kTolerance) {
        result.status = MinCostStatus::LimitReached;
        return out;
      }
  result.arc_flow = std::move(r.flow);
  return out;
}

}  // namespace qvx::algo
