// A Graph's edges placed in a MultiGraph store under key 0 each, with each row built whole from the
// source's row of its node. The pairs come as G.edges() walks them, so node x's row lists the pairs
// earlier nodes made with it (its earlier neighbours, in node order: the row's lower entries sorted),
// then those x's own row makes (its other entries, in row order). No entry is written anywhere but in
// its own row, where filling the rows in pair order would write each pair's second entry to a random
// row.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "classes/detail/dense_row_runs.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/detail/row_block_prefetch.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

constexpr std::string_view kCreatedSignals[2] = {"left_autocreated", "right_autocreated"};

}  // namespace

std::optional<Refusal> MultiGraph::place_graph_pairs(const Graph& g, const std::vector<detail::SimplePair>& pairs,
                                                     std::vector<AttrMap>&& attrs) {
  // A refused pair or a cached picture to patch: the general placement.
  if (pairs.empty() || int_adj_cache_.holds_value_exclusive() ||
      detail::first_refused_simple_pair(runtime_policy_, pairs) != pairs.size())
    return place_simple_pairs(pairs, std::move(attrs));
  const NodeTable& table = g.node_table();
  const std::vector<Row>& rows = g.adj_indices();
  const std::size_t n = nodes_.slot_count();
  if (key_total_ != 0 || nodes_.live_count() != n || table.live_count() != n || rows.size() < table.slot_count())
    qvx::internal_failure("pairs are placed in a store of the source's nodes without edges or holes");
  if (attrs.size() != pairs.size()) qvx::internal_failure("one map per placed pair");
  std::size_t loops = 0;
  for (const auto& p : pairs) {
    if (p.u >= n || p.v >= n || p.u > p.v) qvx::internal_failure("the pairs come as the rows list them");
    loops += p.u == p.v;
  }
  edge_store_.reserve_entries(pairs.size());
  edge_store_.append_new_run(pairs.size(), [&](std::size_t i) { return SlotPair{pairs[i].u, pairs[i].v}; });
  for (std::size_t i = 0; i < pairs.size(); ++i) edge_store_.value_at_position(i) = KeyedCell(0, std::move(attrs[i]));
  const auto map = table.slot_dense_map();
  const std::uint64_t* dense = map ? map->data() : nullptr;
  std::vector<std::uint32_t> entries;
  std::size_t listed = 0;
  for (std::uint64_t s = 0, ds = 0; s < table.slot_count(); ++s) {
    if (s + detail::kRowBlocksAhead < rows.size()) detail::prefetch_row_block(rows[s + detail::kRowBlocksAhead]);
    if (!table.is_live(s)) continue;
    entries.clear();
    detail::append_sorted_dense_entries(rows[s], dense, [s](RowEntry t) { return t < s; }, entries);
    detail::append_dense_entries(rows[s], dense, [s](RowEntry t) { return t >= s; }, entries);
    listed += entries.size();
    MultiRow& row = adjacency_[ds++];
    if (entries.size() > row.capacity()) row.reserve(entries.size());
    for (const std::uint32_t t : entries) row.append_absent(t, 0);
  }
  if (listed != 2 * pairs.size() - loops) qvx::internal_failure("the rows list every pair");
  key_total_ += pairs.size();
  edge_count_ += pairs.size();
  advance_revision(pairs.size());  // one step per edge placed
  detail::record_simple_pairs(runtime_policy_, pairs, pairs.size(), kCreatedSignals);
  return std::nullopt;
}

}  // namespace qvx_classes
