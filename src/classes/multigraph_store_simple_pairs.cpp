// The edges of a simple graph placed in a MultiGraph store under key 0 each, as replay_edges places
// them, written in one go: with every pair new, the edge store is the pairs in their order and each
// row lists its pairs in that order too, so nothing is searched and each row is sized once.

#include <algorithm>
#include <memory>

#include "classes/detail/grouped_row_adds.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

constexpr std::string_view kCreatedSignals[2] = {"left_autocreated", "right_autocreated"};

}  // namespace

std::optional<Refusal> MultiGraph::place_simple_pairs(const std::vector<detail::SimplePair>& pairs,
                                                      std::vector<AttrMap>&& attrs) {
  ready_rows();
  if (key_total_ != 0 || nodes_.live_count() != nodes_.slot_count())
    qvx::internal_failure("an edge replay starts on a store without edges or holes");
  if (attrs.size() != pairs.size()) qvx::internal_failure("one map per placed pair");
  if (int_adj_cache_.holds_value_exclusive()) {
    // A cached picture is patched edge by edge: the replay does that.
    std::vector<detail::ReplayedKeyedEdge> edges(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) edges[i] = {pairs[i].u, pairs[i].v, 0, std::move(attrs[i])};
    return replay_edges(std::move(edges));
  }
  const std::size_t n = nodes_.slot_count();
  const std::size_t placed = detail::first_refused_simple_pair(runtime_policy_, pairs);
  detail::ReplayRecordRoom record_room(runtime_policy_, placed, placed < pairs.size());
  for (std::size_t i = 0; i < placed; ++i)
    if (pairs[i].u >= n || pairs[i].v >= n) qvx::internal_failure("replayed edges join replayed nodes");
  edge_store_.reserve_entries(placed);
  edge_store_.append_new_run(placed, [&](std::size_t i) {
    return SlotPair{std::min(pairs[i].u, pairs[i].v), std::max(pairs[i].u, pairs[i].v)};
  });
  // Appended just now: the cells start at `first`.
  const std::size_t first = edge_store_.size() - placed;
  for (std::size_t i = 0; i < placed; ++i) edge_store_.value_at_position(first + i) = KeyedCell(0, std::move(attrs[i]));
  detail::add_row_entries_sized(
      rows(), placed,
      [&](std::size_t i, auto&& entry) {
        const auto [u, v] = pairs[i];
        entry(u, v, 0, true);
        if (u != v) entry(v, u, 0, true);
      },
      [](MultiRow& row, std::uint64_t neighbor, std::uint64_t key, bool) { row.append_absent(neighbor, key); });
  key_total_ += placed;
  edge_count_ += placed;
  advance_revision(placed);  // one step per edge placed
  detail::record_simple_pairs(runtime_policy_, pairs, placed, kCreatedSignals, record_room);
  if (placed == pairs.size()) return std::nullopt;
  // The gate's own refusal of pairs[placed], after the edges before it are in.
  if (admit_edge(attrs[placed], pairs[placed].u == pairs[placed].v))
    qvx::internal_failure("the gate refuses what it was seen to refuse");
  return Refusal{"add_edge", "incompatible edge metadata"};
}

}  // namespace qvx_classes
