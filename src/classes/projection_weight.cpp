// The weight reading of the minimum-weight projections and of the multigraph pair weight.

#include <limits>
#include <optional>

#include "classes/multigraph_store.hpp"
#include "classes/projections.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/bellman_ford_weight.hpp"
#include "runtime/flow_capacity.hpp"

namespace qvx_classes {

double projection_weight(const qvx::runtime::AttrMap& attrs, std::string_view weight) {
  return qvx::runtime::min_weight_rank(qvx::runtime::dijkstra_edge_weight(&attrs, weight));
}

// `default_weight` counts only under the Longest rule; the other two never read it.
double projection_weight(const qvx::runtime::AttrMap& attrs, std::string_view weight, ProjectionRule rule,
                         double default_weight) {
  if (rule == ProjectionRule::Dijkstra) return projection_weight(attrs, weight);
  if (rule == ProjectionRule::Longest) {
    // Ranked by the negated weight, the least rank winning; nothing usable ranks as low as -inf.
    constexpr double kLowestUsable = std::numeric_limits<double>::lowest();
    const qvx::runtime::WeightReading r = qvx::runtime::read_weight(&attrs, weight);
    // Minus infinity is kept for unusable values, so the strict comparisons of the callers let
    // them beat every usable edge.
    if (r.status == qvx::runtime::WeightStatus::Unusable) return -std::numeric_limits<double>::infinity();
    // Negation makes the heaviest edge the least: weights 2 and 5 rank as -2 and -5, and 5 wins.
    const double rank = -(r.status == qvx::runtime::WeightStatus::Value ? r.value : default_weight);
    // An infinite `default_weight` would rank as -inf, and a NaN one fails the comparison; both
    // become the lowest finite rank, still above the unusable one.
    return rank >= kLowestUsable ? rank : kLowestUsable;
  }
  const qvx::runtime::BellmanFordWeight w = qvx::runtime::bellman_ford_edge_weight(&attrs, weight);
  // The reading is repacked so that one ranking function serves both searches' rules.
  return qvx::runtime::min_weight_rank(qvx::runtime::DijkstraWeight{w.value, w.use, w.integral, 0});
}

std::optional<qvx::runtime::DijkstraWeight> multigraph_min_edge_weight_dense(const MultiGraph& g, std::uint64_t i,
                                                                            std::uint64_t j, std::string_view weight) {
  std::optional<qvx::runtime::DijkstraWeight> best;
  double best_rank = 0.0;
  g.for_each_edge_between_dense(i, j, [&](std::uint64_t, const qvx::runtime::AttrMap& attrs) {
    const qvx::runtime::DijkstraWeight w = qvx::runtime::dijkstra_edge_weight(&attrs, weight);
    const double rank = qvx::runtime::min_weight_rank(w);
    // The first edge is taken through `!best`, so the initial 0.0 in `best_rank` is never
    // compared; a later edge needs a strictly smaller rank, so ties stay with the first visited.
    if (!best || rank < best_rank) {
      best = w;
      best_rank = rank;
    }
  });
  return best;
}

std::optional<qvx::runtime::DijkstraWeight> multigraph_min_edge_weight(const MultiGraph& g, std::string_view u,
                                                                      std::string_view v, std::string_view weight) {
  const auto i = g.node_index_of(u);
  const auto j = g.node_index_of(v);
  if (!i || !j) return std::nullopt;
  return multigraph_min_edge_weight_dense(g, *i, *j, weight);
}

AttrMap capacity_summed_map(std::span<const AttrMap* const> maps, std::string_view capacity) {
  AttrMap out = *maps.front();
  // A lone edge without the attribute does not gain a 1.0 here.
  if (maps.size() == 1) return out;
  double sum = 0.0;
  // Capacities 2, missing and 3.5 add up to 6.5.
  for (const AttrMap* m : maps) {
    const qvx::runtime::CgseValue* v = m->get(capacity);
    if (v == nullptr) {
      sum += 1.0;
      continue;
    }
    const qvx::runtime::CapacityReading r = qvx::runtime::capacity_of_value(*v);
    if (!r.usable) {
      // The partial sum is dropped and later edges are not read; the other attributes remain those
      // of the first map.
      out.insert(capacity, *v);
      return out;
    }
    sum += r.value;
  }
  out.insert(capacity, qvx::runtime::CgseValue::from_float(sum));
  return out;
}

}  // namespace qvx_classes
