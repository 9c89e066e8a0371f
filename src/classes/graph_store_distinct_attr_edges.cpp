// Graph::extend_distinct_index_attr_edges_unrecorded: the distinct-edge batch with a map per edge,
// for conversions whose pairs are distinct once repeats are folded in (the undirected copy of a
// digraph): placed without the edge index, which the first lookup builds; with the rows given, the
// maps may be written in place after the pairs.

#include <algorithm>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/batch_record_room.hpp"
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

void Graph::extend_distinct_index_attr_edges_with_rows_unrecorded(
    std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& items, std::vector<Row>&& rows, bool merged) {
  std::vector<DensePair> pairs;
  pairs.reserve(items.size());
  for (const auto& e : items) pairs.push_back({std::get<0>(e), std::get<1>(e)});
  extend_distinct_index_pairs_with_rows_unrecorded(pairs, std::move(rows));
  for (std::size_t i = 0; i < items.size(); ++i) edge_store_.value_at_position(i) = std::move(std::get<2>(items[i]));
  if (merged) fold_changed_a_map();
}

void Graph::extend_distinct_index_pairs_with_rows_unrecorded(std::span<const DensePair> pairs, std::vector<Row>&& rows) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  compact_if_holes();
  // Without edges every row is empty: the given rows replace them whole.
  if (!edge_store_.empty() || !edge_flipped_.empty()) qvx::internal_failure("given rows go into a store without edges");
  const std::uint64_t n = nodes_.live_count();
  if (rows.size() != n || adj_.size() != n) qvx::internal_failure("one given row per node");
  for (const DensePair& p : pairs)
    if (p.u >= n || p.v >= n) qvx::internal_failure(p.u >= n ? "validated left node index" : "validated right node index");
  const std::size_t count = pairs.size();
  if (count == 0) return;
  edge_store_.reserve_entries(count);
  detail::reserve_more(edge_flipped_, count);
  const std::uint64_t identity = nodes_.identity_prefix();
  for (const DensePair& p : pairs) {
    edge_store_.append_new(SlotPair{std::min(p.u, p.v), std::max(p.u, p.v)});
    if (p.u == p.v) may_have_self_loops_ = true;
    push_orientation(oriented_within(p.u, p.v, identity));
  }
  adj_.rows_mut() = std::move(rows);
  record_edge_batch(count, false, room);
}

}  // namespace qvx_classes
