// Edges between names given by position: what a builder that holds its nodes in a list (a search
// tree) hands the store, so that no name is looked up once per edge.

#include "classes/detail/batch_record_room.hpp"
#include "classes/detail/reserve_more.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

void DiGraph::extend_positional_edges_unrecorded(std::span<const std::string_view> names,
                                                 std::span<const std::pair<std::uint64_t, std::uint64_t>> edges) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  for (const auto& [j, k] : edges)
    if (j >= names.size() || k >= names.size()) qvx::internal_failure("edge position past the names");
  compact_if_holes();
  nodes_.reserve(names.size());
  detail::reserve_more(node_attr_maps_, names.size());
  detail::reserve_more(edge_store_, edges.size());
  std::vector<std::uint64_t> slots;
  slots.reserve(names.size());
  for (std::string_view n : names) slots.push_back(resolve_or_create(n));
  std::uint64_t created = 0;
  for (const auto& [j, k] : edges)
    if (emplace_edge(slots[j], slots[k]).second) ++created;
  if (created == 0) return;
  advance(created);
  record_batch("extend_edges_unrecorded", "batch_edge_count", created, room);
}

}  // namespace qvx_classes
