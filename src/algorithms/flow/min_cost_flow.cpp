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
constexpr double kInfiniteCapacity = std::numeric_limits<double>::max();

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

bool infinite(double capacity) { return capacity >= kInfiniteCapacity; }

// Residual arcs of positive residual; with `infinite_only` just the forward arcs of infinite
// capacity, whose residual no flow ever uses up.
struct ArcFilter {
  bool infinite_only = false;
  bool operator()(const Residual& r, std::uint64_t a) const {
    if (infinite_only) return (a & 1) == 0 && infinite(r.arcs[a >> 1].capacity);
    return r.residual(a) > kTolerance;
  }
};

using Cycles = std::vector<std::vector<std::uint64_t>>;

// Label-correcting passes from every node at distance 0 over the arcs `keep` admits, with a check
// of the predecessor arcs for cycles after each pass that changed a label. Such a cycle is
// negative, one forms within n + 1 passes of a label change while a negative cycle is left, and
// as each node has one predecessor arc the cycles found at once share no node and no arc.
class CycleSearch {
 public:
  CycleSearch(std::uint64_t n, ArcFilter keep) : n_(n), keep_(keep), dist_(n, 0.0), pred_(n, kNone), walk_(n) {}

  // One pass; whether it changed a label.
  bool pass(const Residual& r, KernelOutput<MinCostFlow>& out) {
    bool changed = false;
    for (std::uint64_t w = 0; w < n_; ++w) {
      for (std::uint64_t i = r.offsets[w]; i < r.offsets[w + 1]; ++i) {
        const std::uint64_t a = r.out[i];
        ++out.edges_scanned;
        if (!keep_(r, a)) continue;
        const std::uint64_t v = r.head(a);
        const double d = dist_[w] + r.cost(a);
        if (d < dist_[v] - kTolerance) {
          dist_[v] = d;
          pred_[v] = a;
          changed = true;
        }
      }
    }
    return changed;
  }

  // The negative cycles of predecessor arcs, each in cycle order.
  Cycles cycles(const Residual& r) {
    Cycles found;
    std::fill(walk_.begin(), walk_.end(), kNone);
    for (std::uint64_t start = 0; start < n_; ++start) {
      std::uint64_t x = start;
      while (walk_[x] == kNone && pred_[x] != kNone) {
        walk_[x] = start;
        x = r.tail(pred_[x]);
      }
      if (walk_[x] != start || pred_[x] == kNone) continue;
      std::vector<std::uint64_t> cycle;
      double cost = 0.0;
      std::uint64_t y = x;
      do {
        cycle.push_back(pred_[y]);
        cost += r.cost(pred_[y]);
        y = r.tail(pred_[y]);
      } while (y != x);
      if (cost < 0.0) {
        std::reverse(cycle.begin(), cycle.end());
        found.push_back(std::move(cycle));
      }
    }
    return found;
  }

  // After flow was sent round a cycle its arcs may be full: its nodes' labels stay (they only
  // bound the cheapest costs from above) but lose their predecessors.
  void forget(const Residual& r, const std::vector<std::uint64_t>& cycle) {
    for (const std::uint64_t a : cycle) pred_[r.head(a)] = kNone;
  }

  std::uint64_t pass_limit() const noexcept { return n_ + 2; }

 private:
  std::uint64_t n_;
  ArcFilter keep_;
  std::vector<double> dist_;
  std::vector<std::uint64_t> pred_;
  std::vector<std::uint64_t> walk_;  // the start of the walk that passed a node
};

// Whether the infinite arcs close a cycle of negative cost.
bool infinite_negative_cycle(const Residual& r, std::uint64_t n, KernelOutput<MinCostFlow>& out) {
  CycleSearch search(n, ArcFilter{true});
  for (std::uint64_t pass = 0; pass < search.pass_limit(); ++pass) {
    if (!search.pass(r, out)) return false;
    if (!search.cycles(r).empty()) return true;
  }
  return false;
}

// Sends the most flow the cycle's residuals allow round it; false when every arc of it is
// infinite (the cost has no lower bound).
bool cancel(Residual& r, const std::vector<std::uint64_t>& cycle, double& total_cost) {
  double delta = std::numeric_limits<double>::infinity();
  bool bounded = false;
  for (const std::uint64_t a : cycle) {
    if ((a & 1) != 0 || !infinite(r.arcs[a >> 1].capacity)) bounded = true;
    delta = std::min(delta, r.residual(a));
  }
  if (!bounded) return false;
  for (const std::uint64_t a : cycle) {
    r.flow[a >> 1] += a & 1 ? -delta : delta;
    total_cost += r.cost(a) * delta;
  }
  return true;
}

// Cancels negative residual cycles until none is left: the flow is then a cheapest circulation for
// its excesses, and shortest augmenting paths keep it so. False on a cycle of infinite arcs.
bool cancel_negative_cycles(Residual& r, std::uint64_t n, double& total_cost, KernelOutput<MinCostFlow>& out,
                            bool& cancelled) {
  cancelled = false;
  CycleSearch search(n, ArcFilter{});
  for (std::uint64_t idle = 0; idle < search.pass_limit(); ++idle) {
    if (!search.pass(r, out)) return true;
    const Cycles cycles = search.cycles(r);
    if (cycles.empty()) continue;
    for (const auto& cycle : cycles) {
      if (!cancel(r, cycle, total_cost)) return false;
      search.forget(r, cycle);
    }
    cancelled = true;
    idle = 0;
  }
  return true;
}

// Whether the supplies can all be met, by shortest augmenting paths from every remaining supply
// at once to the first deficit reached (costs aside). The flow of `r` is used up.
bool feasible(Residual& r, std::vector<double> excess) {
  const std::uint64_t n = excess.size();
  std::vector<std::uint64_t> pred(n), queue;
  queue.reserve(n);
  for (;;) {
    std::fill(pred.begin(), pred.end(), kNone);
    std::vector<std::uint8_t> seen(n, 0);
    queue.clear();
    for (std::uint64_t v = 0; v < n; ++v)
      if (excess[v] > kTolerance) {
        seen[v] = 1;
        queue.push_back(v);
      }
    if (queue.empty()) return true;
    std::uint64_t t = kNone;
    for (std::size_t front = 0; front < queue.size() && t == kNone; ++front) {
      const std::uint64_t w = queue[front];
      for (std::uint64_t i = r.offsets[w]; i < r.offsets[w + 1]; ++i) {
        const std::uint64_t a = r.out[i];
        const std::uint64_t v = r.head(a);
        if (seen[v] != 0 || !(r.residual(a) > kTolerance)) continue;
        seen[v] = 1;
        pred[v] = a;
        if (excess[v] < -kTolerance) {
          t = v;
          break;
        }
        queue.push_back(v);
      }
    }
    if (t == kNone) return false;
    std::uint64_t s = t;
    double delta = -excess[t];
    for (; pred[s] != kNone; s = r.tail(pred[s])) delta = std::min(delta, r.residual(pred[s]));
    delta = std::min(delta, excess[s]);
    for (std::uint64_t x = t; x != s; x = r.tail(pred[x])) r.flow[pred[x] >> 1] += pred[x] & 1 ? -delta : delta;
    excess[s] -= delta;
    excess[t] += delta;
  }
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
  // Negative costs may close residual cycles that the shortest-path search cannot price. One of
  // infinite arcs leaves the cost unbounded once the demands can be met at all; the others are
  // cancelled first, so the paths start from a cheapest circulation.
  bool negative_infinite = false, negative_cost = false;
  for (const CostArc& a : net.arcs) {
    if (!(a.cost < 0.0)) continue;
    negative_cost = true;
    negative_infinite = negative_infinite || infinite(a.capacity);
  }
  if (negative_infinite && infinite_negative_cycle(r, n, out)) {
    result.status = feasible(r, net.supply) ? MinCostStatus::NegativeCycle : MinCostStatus::Unfeasible;
    return out;
  }
  bool cancelled = false;
  if (negative_cost && !cancel_negative_cycles(r, n, result.total_cost, out, cancelled))
    qvx::internal_failure("a negative cycle of infinite arcs after the check for one");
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
    // The chain from t leads back to s within n steps unless a negative cycle broke it; the
    // cancelled flow leaves none, so one found here came from rounding: cancel it and search again.
    std::uint64_t steps = 0;
    bool broken = false;
    for (std::uint64_t x = t; x != s; x = r.tail(pred[x]), ++steps) {
      if (steps == n || pred[x] == kNone) {
        broken = true;
        break;
      }
      const double rho = r.residual(pred[x]);
      if (rho < delta) delta = rho;
    }
    if (broken) {
      if (!cancel_negative_cycles(r, n, result.total_cost, out, cancelled) || !cancelled)
        qvx::internal_failure("a cheapest-path chain that does not lead back to its source");
      --made;
      continue;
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
