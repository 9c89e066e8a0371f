// A Graph's edges placed in a MultiGraph store under key 0 each, each row written whole. The pairs
// come as G.edges() walks them, so node x's row lists the pairs earlier nodes made with it (in pair
// order), then x's own run of pairs: the pairs are bucketed by their later node into one flat array
// first, where filling the rows in pair order would write each pair's second entry to a random row
// through that row's header.

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "classes/detail/arcs_by_source.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

constexpr std::string_view kCreatedSignals[2] = {"left_autocreated", "right_autocreated"};

}  // namespace

std::optional<Refusal> MultiGraph::place_graph_pairs(const Graph& g, const std::vector<detail::SimplePair>& pairs,
                                                     std::vector<AttrMap>&& attrs) {
  if (attrs.size() != pairs.size()) qvx::internal_failure("one map per placed pair");
  // A refused pair or a cached picture to patch: the general placement.
  if (!place_graph_pairs_bare(g, pairs)) return place_simple_pairs(pairs, std::move(attrs));
  for (std::size_t i = 0; i < pairs.size(); ++i) placed_attrs_unchecked(i) = std::move(attrs[i]);
  return std::nullopt;
}

bool MultiGraph::place_graph_pairs_bare(const Graph& g, const std::vector<detail::SimplePair>& pairs) {
  if (pairs.empty() || int_adj_cache_.holds_value_exclusive() ||
      detail::first_refused_simple_pair(runtime_policy_, pairs) != pairs.size())
    return false;
  const NodeTable& table = g.node_table();
  const std::vector<Row>& rows = g.adj_indices();
  const std::size_t n = nodes_.slot_count();
  if (key_total_ != 0 || nodes_.live_count() != n || table.live_count() != n || rows.size() < table.slot_count())
    qvx::internal_failure("pairs are placed in a store of the source's nodes without edges or holes");
  for (const auto& p : pairs)
    if (p.u >= n || p.v >= n || p.u > p.v) qvx::internal_failure("the pairs come as the rows list them");
  detail::ReplayRecordRoom record_room(runtime_policy_, pairs.size());
  edge_store_.reserve_entries(pairs.size());
  // Each cell starts as key 0 without attributes: the pair's own cell, its map written by the caller.
  edge_store_.append_new_run(pairs.size(), [&](std::size_t i) { return SlotPair{pairs[i].u, pairs[i].v}; });
  // The pairs earlier nodes made with each node, in pair order (which is node order), bucketed into
  // one flat array.
  detail::SlotBuckets earlier;
  if (!detail::bucket_by_first_slot(
          pairs.size(), n, [&](std::size_t i) { return std::pair<std::uint64_t, std::uint64_t>(pairs[i].v, pairs[i].u); },
          earlier))
    qvx::internal_failure("the pairs come as the rows list them");
  // The rows are carved from shared chunks and written in place: an entry costs its bytes, not an
  // append's checks, and a row no allocation of its own.
  std::size_t entries = 0;
  for (std::uint64_t s = 0; s < table.slot_count(); ++s)
    if (table.is_live(s)) entries += rows[s].size();
  MultiRow::ChunkCopier copier(entries);
  using Entry = MultiRow::value_type;
  std::size_t i = 0;
  for (std::uint64_t s = 0, x = 0; s < table.slot_count(); ++s) {
    if (!table.is_live(s)) continue;
    std::size_t j = i;
    while (j < pairs.size() && pairs[j].u == x) ++j;
    // x's self-loop, made in x's own run, comes last in its bucket.
    auto before = earlier.bucket(x);
    if (!before.empty() && before.back().first == x) before = before.first(before.size() - 1);
    const std::size_t size = before.size() + (j - i);
    if (size != rows[s].size()) qvx::internal_failure("the pairs come as the rows list them");
    MultiRow& row = adjacency_[x];
    if (row.size() != 0 || row.capacity() != 0) qvx::internal_failure("the pairs are placed in empty rows");
    if (size != 0) {
      Entry* at = copier.carve(row, size);
      for (const auto& [y, k] : before) new (at++) Entry(y, KeySet(0));
      for (; i < j; ++i) new (at++) Entry(pairs[i].v, KeySet(0));
      MultiRow::ChunkCopier::take_made(row, size);
      MultiRow::ChunkCopier::index_if_long(row);
    }
    ++x;
  }
  if (i != pairs.size()) qvx::internal_failure("the pairs come as the rows list them");
  key_total_ += pairs.size();
  edge_count_ += pairs.size();
  advance_revision(pairs.size());  // one step per edge placed
  detail::record_simple_pairs(runtime_policy_, pairs, pairs.size(), kCreatedSignals, record_room);
  return true;
}

}  // namespace qvx_classes
