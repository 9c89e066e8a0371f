// Graph::extend_distinct_index_attr_edges_unrecorded: the distinct-edge batch with a map per edge,
// for conversions whose pairs are distinct once repeats are folded in (the undirected copy of a
// digraph): placed without the edge index, which the first lookup builds.

#include <tuple>
#include <utility>
#include <vector>

#include "classes/graph_store_distinct_edges.hpp"

namespace qvx_classes {

void Graph::extend_distinct_index_attr_edges_unrecorded(
    std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& items, bool merged) {
  compact_if_holes();
  const std::size_t base = edge_store_.size();
  extend_distinct_index_edges(
      items.size(),
      [&](auto&& emit) {
        for (const auto& e : items) emit(std::get<0>(e), std::get<1>(e));
      },
      false);
  for (std::size_t i = 0; i < items.size(); ++i) edge_store_.value_at_position(base + i) = std::move(std::get<2>(items[i]));
  // A folded repeat that changed a map is one more step, as the batch merging it takes.
  if (merged) advance();
}

}  // namespace qvx_classes
