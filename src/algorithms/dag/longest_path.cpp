// Longest paths of a DAG: one dynamic programme over the depth-first topological order, in hops or
// in edge weights.

#include <algorithm>

#include "algorithms/dag/dag.hpp"
#include "algorithms/dag/detail.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::algo {

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// `relax(u, v, dist)` gives false to stop the programme (a refused weight).
template <class Dist, class Relax>
LongestPath longest_over_order(const qvx_classes::DiGraph& g, Relax&& relax) {
  LongestPath out;
  auto order = dfs_topological_order(g).value;
  if (!order) {
    out.cycle = true;
    return out;
  }
  if (order->empty()) return out;
  const std::uint64_t n = g.node_table().live_count();
  const auto succ = dag_detail::successors_of(g);
  std::vector<Dist> dist(n, Dist{0});
  std::vector<std::uint64_t> pred(n, kNone);
  for (const std::uint64_t u : *order)
    for (const auto e : succ.row(u)) {
      const std::uint64_t v = dag_detail::checked(e, n);
      Dist candidate{};
      if (!relax(u, v, dist[u], candidate)) {
        out.unusable = std::pair{u, v};
        return out;
      }
      if (candidate > dist[v]) {  // strictly: an equal candidate keeps the earlier predecessor
        dist[v] = candidate;
        pred[v] = u;
      }
    }
  std::uint64_t end = order->front();
  for (const std::uint64_t u : *order)
    if (dist[u] > dist[end]) end = u;
  for (std::uint64_t at = end; at != kNone; at = pred[at]) out.path.push_back(at);
  std::reverse(out.path.begin(), out.path.end());
  return out;
}

// The weight of one edge; none for a value that is not a finite number.
std::optional<double> edge_weight(const qvx::runtime::AttrMap* attrs, std::string_view weight, double default_weight) {
  const qvx::runtime::WeightReading r = qvx::runtime::read_weight(attrs, weight);
  switch (r.status) {
    case qvx::runtime::WeightStatus::Default:
      return default_weight;
    case qvx::runtime::WeightStatus::Value:
      return r.value;
    case qvx::runtime::WeightStatus::Unusable:
      break;
  }
  return std::nullopt;
}

}  // namespace

LongestPath dag_longest_path_kernel(const qvx_classes::DiGraph& g) {
  return longest_over_order<std::uint64_t>(g, [](std::uint64_t, std::uint64_t, std::uint64_t du, std::uint64_t& c) {
    c = du + 1;
    return true;
  });
}

LongestPath dag_longest_path_weighted(const qvx_classes::DiGraph& g, std::string_view weight, double default_weight) {
  return longest_over_order<double>(g, [&](std::uint64_t u, std::uint64_t v, double du, double& c) {
    const auto w = edge_weight(g.edge_attrs_at_positions(u, v), weight, default_weight);
    if (!w) return false;
    c = *w + du;
    return true;
  });
}

double dag_path_weight(const qvx_classes::DiGraph& g, const Positions& path, std::string_view weight,
                       double default_weight) {
  double total = 0.0;
  for (std::size_t k = 1; k < path.size(); ++k) {
    // Every edge of the path was read by the programme, so none is refused here.
    const auto w = edge_weight(g.edge_attrs_at_positions(path[k - 1], path[k]), weight, default_weight);
    total += w.value_or(default_weight);
  }
  return total;
}

}  // namespace qvx::algo
