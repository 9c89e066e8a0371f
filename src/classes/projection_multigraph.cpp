// The simple projections of the MultiGraph store: the collapse to the first parallel edge and the
// minimum-weight projection.

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/projection_rows.hpp"
#include "classes/projections.hpp"

namespace qvx_classes {

namespace {

std::vector<std::pair<std::string, AttrMap>> copied_nodes(const MultiGraph& g) {
  std::vector<std::pair<std::string, AttrMap>> out;
  const std::vector<std::string_view> order = g.nodes_ordered();
  out.reserve(order.size());
  for (std::string_view name : order) {
    const AttrMap* attrs = g.node_attrs(name);
    out.emplace_back(std::string(name), attrs ? *attrs : AttrMap());
  }
  return out;
}

// One edge per node pair: the first key's without a weight name, else the lightest (strictly
// smaller replaces, so ties stay with the first).
// With `capacity` the pair's capacities are summed into the first key's map instead.
Graph collapse(const MultiGraph& g, std::optional<std::string_view> weight,
               ProjectionRule rule = ProjectionRule::Dijkstra, std::optional<std::string_view> capacity = std::nullopt) {
  Graph out = Graph::with_policy(g.runtime_policy().clone());
  // Node records are dropped with the policy below, so the batch form serves as well as one
  // add_node per node and writes one record instead of n.
  out.extend_nodes_with_attrs_unrecorded(copied_nodes(g));

  const std::vector<MultiNamedEdge> edges = g.edges_ordered();
  std::vector<std::tuple<std::string, std::string, AttrMap>> kept;
  // The walk lists a pair's keys together, so a pair ends where its endpoints change.
  for (std::size_t i = 0; i < edges.size();) {
    std::size_t best = i;
    double best_w = weight ? projection_weight(*edges[i].attrs, *weight, rule) : 0.0;
    std::size_t j = i + 1;
    for (; j < edges.size() && edges[j].u == edges[i].u && edges[j].v == edges[i].v; ++j) {
      if (!weight) continue;
      const double w = projection_weight(*edges[j].attrs, *weight, rule);
      if (w < best_w) {
        best = j;
        best_w = w;
      }
    }
    if (capacity) {
      std::vector<const AttrMap*> maps;
      for (std::size_t k = i; k < j; ++k) maps.push_back(edges[k].attrs);
      kept.emplace_back(std::string(edges[i].u), std::string(edges[i].v), capacity_summed_map(maps, *capacity));
    } else {
      kept.emplace_back(std::string(edges[best].u), std::string(edges[best].v), *edges[best].attrs);
    }
    i = j;
  }
  out.extend_attr_edges_unrecorded(std::move(kept));
  out.apply_row_orders(multigraph_neighbor_rows(g));
  out.set_runtime_policy(g.runtime_policy().clone());
  return out;
}

}  // namespace

Graph project_multigraph_capacity_sum(const MultiGraph& g, std::string_view capacity) {
  return collapse(g, std::nullopt, ProjectionRule::Dijkstra, capacity);
}

Graph multigraph_to_graph(const MultiGraph& g) { return collapse(g, std::nullopt); }

Graph project_multigraph_min_weight(const MultiGraph& g, std::string_view weight, ProjectionRule rule) {
  return collapse(g, weight, rule);
}

}  // namespace qvx_classes
