#include "algorithms/connectivity/edge_connectivity.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "algorithms/flow/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kPairName = "edmonds_karp_edge_connectivity";
constexpr const char* kPairClaim = "O(|V| * |E|^2)";
constexpr const char* kGlobalName = "edmonds_karp_global_edge_connectivity";
constexpr const char* kGlobalClaim = "O(|D| * |V| * |E|^2)";
constexpr const char* kDirectedName = "edmonds_karp_global_edge_connectivity_directed";
constexpr const char* kDirectedClaim = "O(|V| * |E|^2)";

template <class Store>
FlowOutcome<double> pair_value(const Store& g, std::string_view s, std::string_view t, std::string_view capacity) {
  FlowOutcome<double> out;
  const auto si = g.node_table().index_of(s);
  const auto ti = g.node_table().index_of(t);
  if (!si || !ti) {
    out.missing = std::string(!si ? s : t);
    return out;
  }
  if (s == t) {
    out.output = KernelOutput<double>{0.0, kPairName, kPairClaim, 1, 0, 1};
    return out;
  }
  flow_detail::FlowNetwork net;
  out.unusable = flow_detail::build_network(g, capacity, false, net);
  if (out.unusable) return out;
  flow_detail::SearchCounters c;
  const double value =
      flow_detail::augment_to_maximum(net.residual, net.rank_of_dense[*si], net.rank_of_dense[*ti], c);
  out.output = KernelOutput<double>{value, kPairName, kPairClaim, c.nodes, c.arcs, c.peak};
  return out;
}

// Whether every node is reached from rank 0 over every arc entry, those no flow has created yet
// included (so a directed store counts as weakly connected).
bool all_reached(const IndexedResidual& r) {
  const std::uint64_t n = r.size();
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<std::uint64_t> stack{0};
  seen[0] = 1;
  std::uint64_t reached = 1;
  while (!stack.empty()) {
    const std::uint64_t u = stack.back();
    stack.pop_back();
    for (std::uint64_t a = r.offsets[u]; a < r.offsets[u + 1]; ++a) {
      const std::uint64_t v = r.heads[a];
      if (seen[v] != 0) continue;
      seen[v] = 1;
      ++reached;
      stack.push_back(v);
    }
  }
  return reached == n;
}

double existing(double residual) noexcept { return residual < 0.0 ? 0.0 : residual; }

// One whole-graph computation over a network set up once: each pair's flow starts from the
// capacities as built.
struct GlobalRun {
  flow_detail::FlowNetwork net;
  std::vector<double> fresh;
  flow_detail::SearchCounters counters;
  double least = std::numeric_limits<double>::infinity();

  std::vector<std::uint64_t> touched;

  // Lowers the answer by the flow between two ranks; whether the answer is still positive. A flow
  // that reaches the answer so far cannot lower it, so it stops there; only the arcs it changed
  // are put back for the next pair.
  bool pair(std::uint64_t s, std::uint64_t t) {
    for (const std::uint64_t a : touched) net.residual.residual[a] = fresh[a];
    touched.clear();
    flow_detail::SearchCounters c;
    const double value = flow_detail::augment_to_maximum(net.residual, s, t, c, least, &touched);
    counters.nodes += c.nodes;
    counters.arcs += c.arcs;
    counters.peak = std::max(counters.peak, c.peak);
    if (value < least) least = value;
    return least > 0.0;
  }
  FlowOutcome<double> answer(const char* name, const char* claim) const {
    FlowOutcome<double> out;
    const double value = std::isfinite(least) ? least : 0.0;
    out.output = KernelOutput<double>{value, name, claim, counters.nodes, counters.arcs, counters.peak};
    return out;
  }
};

template <class Store>
std::optional<FlowOutcome<double>> start_global(const Store& g, std::string_view capacity, GlobalRun& run,
                                                const char* name, const char* claim) {
  FlowOutcome<double> out;
  out.unusable = flow_detail::build_network(g, capacity, false, run.net);
  if (out.unusable) return out;
  const std::uint64_t n = run.net.residual.size();
  if (n < 2 || !all_reached(run.net.residual)) {
    out.output = KernelOutput<double>{0.0, name, claim, n, 0, 0};
    return out;
  }
  run.fresh = run.net.residual.residual;
  return std::nullopt;
}

}  // namespace

FlowOutcome<double> edmonds_karp_edge_connectivity(const qvx_classes::Graph& g, std::string_view s,
                                                   std::string_view t, std::string_view capacity) {
  return pair_value(g, s, t, capacity);
}

FlowOutcome<double> edmonds_karp_edge_connectivity_digraph(const qvx_classes::DiGraph& g, std::string_view s,
                                                           std::string_view t, std::string_view capacity) {
  return pair_value(g, s, t, capacity);
}

FlowOutcome<double> edmonds_karp_global_edge_connectivity(const qvx_classes::Graph& g, std::string_view capacity) {
  GlobalRun run;
  if (auto early = start_global(g, capacity, run, kGlobalName, kGlobalClaim)) return std::move(*early);
  const IndexedResidual& r = run.net.residual;
  const std::uint64_t n = r.size();
  // Weighted degrees (self-loops left out), and whether every capacity is a unit.
  bool unit = true;
  std::vector<std::uint64_t> loopless(n, 0);
  for (std::uint64_t u = 0; u < n; ++u) {
    double degree = 0.0;
    for (std::uint64_t a = r.offsets[u]; a < r.offsets[u + 1]; ++a) {
      if (r.heads[a] == u) continue;
      degree += run.fresh[a];
      unit = unit && run.fresh[a] == 1.0;
      ++loopless[u];
    }
    if (degree < run.least) run.least = degree;
  }
  const std::vector<std::uint64_t>& rank = run.net.rank_of_dense;
  if (!unit) {
    // Any minimum cut separates the first node from some other node.
    for (std::uint64_t v = 1; v < n && run.least > 0.0; ++v)
      if (!run.pair(rank[0], rank[v])) break;
    return run.answer(kGlobalName, kGlobalClaim);
  }
  // A dominating list with two names: unless the least degree is the answer, both sides of a
  // minimum cut hold one of its names. Only a start node adjacent to every other one gives less.
  std::vector<std::uint64_t> list;
  for (std::uint64_t x = 0; x < n; ++x) {
    const std::uint64_t xr = rank[x];
    if (loopless[xr] + 1 >= n) continue;
    std::vector<std::uint8_t> remaining(n, 1), member(n, 0);
    list.push_back(xr);
    member[xr] = 1;
    remaining[xr] = 0;
    for (std::uint64_t a = r.offsets[xr]; a < r.offsets[xr + 1]; ++a) remaining[r.heads[a]] = 0;
    for (std::uint64_t v = 0; v < n; ++v) {
      if (remaining[v] == 0) continue;
      remaining[v] = 0;
      list.push_back(v);
      member[v] = 1;
      for (std::uint64_t a = r.offsets[v]; a < r.offsets[v + 1]; ++a)
        if (member[r.heads[a]] == 0) remaining[r.heads[a]] = 0;
    }
    break;
  }
  if (list.size() >= 2) {
    const std::uint64_t last = list.back();
    for (std::size_t i = 0; i + 1 < list.size() && run.least > 0.0; ++i)
      if (!run.pair(last, list[i])) break;
  }
  return run.answer(kGlobalName, kGlobalClaim);
}

FlowOutcome<double> edmonds_karp_global_edge_connectivity_directed(const qvx_classes::DiGraph& g,
                                                                   std::string_view capacity) {
  GlobalRun run;
  if (auto early = start_global(g, capacity, run, kDirectedName, kDirectedClaim)) return std::move(*early);
  const IndexedResidual& r = run.net.residual;
  const std::uint64_t n = r.size();
  for (std::uint64_t u = 0; u < n; ++u) {
    double degree = 0.0;
    for (std::uint64_t a = r.offsets[u]; a < r.offsets[u + 1]; ++a) {
      if (r.heads[a] == u) continue;
      degree += existing(run.fresh[a]) + existing(run.fresh[r.reverse[a]]);
    }
    if (degree < run.least) run.least = degree;
  }
  // Some consecutive pair around the node order lies across every cut.
  const std::vector<std::uint64_t>& rank = run.net.rank_of_dense;
  for (std::uint64_t i = 1; i <= n && run.least > 0.0; ++i)
    if (!run.pair(rank[i - 1], rank[i == n ? 0 : i])) break;
  return run.answer(kDirectedName, kDirectedClaim);
}

FlowOutcome<bool> is_k_edge_connected_kernel(const qvx_classes::Graph& g, std::uint64_t k) {
  FlowOutcome<bool> out;
  if (k == 0) {
    out.output = kernel_output(true, "is_k_edge_connected", "O(|D| * |V| * |E|^2)");
    return out;
  }
  FlowOutcome<double> whole = edmonds_karp_global_edge_connectivity(g, "weight");
  out.unusable = std::move(whole.unusable);
  if (out.unusable) return out;
  const double x = whole.output->value;
  std::uint64_t count = 0;
  if (x >= 18446744073709551616.0)
    count = std::numeric_limits<std::uint64_t>::max();
  else if (x > 0.0)
    count = static_cast<std::uint64_t>(x);
  out.output = kernel_output(count >= k, "is_k_edge_connected", "O(|D| * |V| * |E|^2)");
  return out;
}

}  // namespace qvx::algo
