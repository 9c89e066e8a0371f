// The simple projections of the MultiDiGraph store: the directed collapse to the first edge of each
// ordered pair, its undirected form, and the two minimum-weight projections.

#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/projection_rows.hpp"
#include "classes/projections.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

using EdgeItems = std::vector<std::tuple<std::string, std::string, AttrMap>>;

std::vector<std::pair<std::string, AttrMap>> copied_nodes(const MultiDiGraph& g) {
  const NodeTable& nodes = g.node_table();
  std::vector<std::pair<std::string, AttrMap>> out;
  out.reserve(nodes.live_count());
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s)
    if (auto name = nodes.name_in_slot(s)) out.emplace_back(std::string(*name), g.node_attr_maps()[s]);
  return out;
}

// The chosen edge of one ordered pair.
struct Pick {
  const AttrMap* attrs;
  double weight;
};

// The first key's edge without a weight name, else the lightest (ties stay with the first key).
Pick pick_in_cell(const KeyedCell& cell, std::optional<std::string_view> weight,
                  ProjectionRule rule = ProjectionRule::Dijkstra, double default_weight = 1.0) {
  std::optional<Pick> best;
  cell.for_each([&](std::uint64_t, const AttrMap& attrs) {
    if (best && !weight) return;
    const double w = weight ? projection_weight(attrs, *weight, rule, default_weight) : 0.0;
    if (!best || w < best->weight) best = Pick{&attrs, w};
  });
  if (!best) qvx::internal_failure("a stored pair holds an edge");
  return *best;
}

// Every ordered pair once, in `MultiDiGraph::edges_ordered` order: sources in node order, targets
// in successor-row order. `emit(s, t, u, v, cell)`.
template <class Emit>
void walk_pairs(const MultiDiGraph& g, Emit&& emit) {
  const NodeTable& nodes = g.node_table();
  const auto& rows = g.succ_rows();
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    const auto u = nodes.name_in_slot(s);
    if (!u) continue;
    if (s >= rows.size()) qvx::internal_failure("index out of bounds");
    for (const auto& [t, keys] : rows[s]) {
      const KeyedCell* cell = g.edge_store().get(std::pair{s, t});
      if (!cell) continue;
      const auto v = nodes.name_in_slot(t);
      if (!v) qvx::internal_failure("index rows hold valid node slots");
      emit(s, t, *u, *v, *cell);
    }
  }
}

// With `capacity` the pair's capacities are summed into the first key's map instead.
DiGraph directed_collapse(const MultiDiGraph& g, std::optional<std::string_view> weight,
                          ProjectionRule rule = ProjectionRule::Dijkstra, double default_weight = 1.0,
                          std::optional<std::string_view> capacity = std::nullopt) {
  DiGraph out = DiGraph::with_policy(g.runtime_policy().clone());
  // Build records go with the policy below, so one batch record serves as well as n add_node ones.
  out.extend_nodes_with_attrs_unrecorded(copied_nodes(g));
  EdgeItems kept;
  kept.reserve(g.edge_store().size());
  walk_pairs(g, [&](std::uint64_t, std::uint64_t, std::string_view u, std::string_view v, const KeyedCell& cell) {
    if (capacity) {
      std::vector<const AttrMap*> maps;
      cell.for_each([&](std::uint64_t, const AttrMap& attrs) { maps.push_back(&attrs); });
      kept.emplace_back(std::string(u), std::string(v), capacity_summed_map(maps, *capacity));
      return;
    }
    kept.emplace_back(std::string(u), std::string(v), *pick_in_cell(cell, weight, rule, default_weight).attrs);
  });
  out.extend_attr_edges_unrecorded(std::move(kept));
  const DirectedNeighborRows rows = multidigraph_neighbor_rows(g);
  out.apply_row_orders(rows.successors, 0);
  out.apply_row_orders(rows.predecessors, 1);
  out.set_runtime_policy(g.runtime_policy().clone());
  return out;
}

}  // namespace

DiGraph project_multidigraph_capacity_sum(const MultiDiGraph& g, std::string_view capacity) {
  return directed_collapse(g, std::nullopt, ProjectionRule::Dijkstra, 1.0, capacity);
}

DiGraph multidigraph_to_digraph(const MultiDiGraph& g) { return directed_collapse(g, std::nullopt); }

DiGraph project_multidigraph_min_weight(const MultiDiGraph& g, std::string_view weight, ProjectionRule rule,
                                        double default_weight) {
  return directed_collapse(g, weight, rule, default_weight);
}

Graph multidigraph_to_undirected(const MultiDiGraph& g) { return multidigraph_to_digraph(g).to_undirected(); }

Graph project_multidigraph_undirected_min_weight(const MultiDiGraph& g, std::string_view weight, ProjectionRule rule) {
  Graph out = Graph::with_policy(g.runtime_policy().clone());
  out.extend_nodes_with_attrs_unrecorded(copied_nodes(g));

  struct Kept {
    std::string_view u, v;  // as first met, like the undirected projection's first arc
    Pick pick;
  };
  std::vector<Kept> kept;
  kept.reserve(g.edge_store().size());
  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::size_t, detail::SlotPairHash> position;
  position.reserve(g.edge_store().size());
  walk_pairs(g, [&](std::uint64_t s, std::uint64_t t, std::string_view u, std::string_view v, const KeyedCell& cell) {
    const Pick pick = pick_in_cell(cell, weight, rule);
    const auto [it, fresh] = position.try_emplace(s < t ? std::pair{s, t} : std::pair{t, s}, kept.size());
    if (fresh)
      kept.push_back(Kept{u, v, pick});
    else if (pick.weight < kept[it->second].pick.weight)
      kept[it->second].pick = pick;  // the reverse direction is strictly lighter
  });

  // Inserted in order of first meeting, the edges build the rows the undirected projection has.
  EdgeItems items;
  items.reserve(kept.size());
  for (const Kept& k : kept) items.emplace_back(std::string(k.u), std::string(k.v), *k.pick.attrs);
  out.extend_attr_edges_unrecorded(std::move(items));
  out.set_runtime_policy(g.runtime_policy().clone());
  return out;
}

}  // namespace qvx_classes
