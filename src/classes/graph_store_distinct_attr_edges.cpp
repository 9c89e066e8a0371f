// Graph::extend_distinct_index_attr_edges_unrecorded: the distinct-edge batch with a map per edge,
// for conversions whose pairs are distinct once repeats are folded in (the undirected copy of a
// digraph): placed without the edge index, which the first lookup builds.

#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/decimal_order.hpp"
#include "classes/graph_store_distinct_edges.hpp"
#include "classes/detail/reserve_more.hpp"
#include "runtime/error.hpp"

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
    std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& items, bool merged, std::vector<Row>&& rows) {
  if (!edge_store_.empty() || !edge_flipped_.empty() || nodes_.has_holes())
    qvx::internal_failure("edges with their rows go into a store without edges or holes");
  const std::uint64_t n = nodes_.live_count();
  if (rows.size() != n) qvx::internal_failure("one row per node");
  for (const auto& e : items)
    if (std::get<0>(e) >= n || std::get<1>(e) >= n)
      qvx::internal_failure(std::get<0>(e) >= n ? "validated left node index" : "validated right node index");
  const std::size_t count = items.size();
  if (count == 0) return;
  edge_store_.reserve_entries(count);
  detail::reserve_more(edge_flipped_, count);
  // Oriented as place_distinct_edges orients them.
  const std::uint64_t identity = nodes_.identity_prefix();
  for (std::size_t i = 0; i < count; ++i) {
    auto& [a, b, attrs] = items[i];
    edge_store_.append_new(SlotPair{std::min(a, b), std::max(a, b)});
    edge_store_.value_at_position(i) = std::move(attrs);
    if (a == b) may_have_self_loops_ = true;
    push_orientation(a < identity && b < identity
                         ? (detail::decimal_text_sorts_at_or_before(a, b) ? SlotPair{a, b} : SlotPair{b, a})
                         : oriented(a, b));
  }
  adj_.rows_mut() = std::move(rows);
  record_edge_batch(count, false);
  if (merged) advance();
}

}  // namespace qvx_classes
