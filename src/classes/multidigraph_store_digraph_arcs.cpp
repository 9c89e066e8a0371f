// A DiGraph's arcs placed in a MultiDiGraph store under key 0 each, each successor row written whole.
// The arcs come as the source's successor rows list them, so a successor row is its node's run of
// arcs, and a predecessor row lists its tails in arc order, which is the successor rows turned
// around: those are left to the store's pending turn, made on first need.

#include <cstdint>
#include <new>
#include <vector>

#include "classes/detail/batch_record_room.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/detail/row_block_prefetch.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

std::uint64_t MultiDiGraph::place_digraph_arcs(const DiGraph& g, const std::vector<detail::SimplePair>& arcs,
                                               std::vector<AttrMap>&& attrs) {
  turn_pred_rows();
  if (attrs.size() != arcs.size()) qvx::internal_failure("one map per placed arc");
  const std::uint64_t placed = place_digraph_arcs_bare(g, arcs);
  for (std::size_t i = 0; i < arcs.size(); ++i) placed_attrs_unchecked(i) = std::move(attrs[i]);
  return placed;
}

// The predecessor rows are not made first: the store has no arcs (checked below), so its rows,
// pending or not, are empty rows, and they are left to the pending turn once the arcs are in.
std::uint64_t MultiDiGraph::place_digraph_arcs_bare(const DiGraph& g, const std::vector<detail::SimplePair>& arcs) {
  if (arcs.empty()) {
    turn_pred_rows();
    return place_simple_arcs(arcs, {});
  }
  detail::BatchRecordRoom room(runtime_policy_, 1);
  const NodeTable& table = g.node_table();
  const std::size_t n = nodes_.slot_count();
  if (!edge_store_.empty() || nodes_.has_holes() || table.live_count() != n)
    qvx::internal_failure("arcs are placed in a store of the source's nodes without edges or holes");
  edge_store_.reserve_entries(arcs.size());
  // Each cell starts as key 0 without attributes: the arc's own cell, its map written by the caller.
  edge_store_.append_new_run(arcs.size(), [&](std::size_t i) { return SlotPair{arcs[i].u, arcs[i].v}; });
  // The rows are carved from shared chunks and written in place: an entry costs its bytes, not an
  // append's checks, and a row no allocation of its own.
  KeyedRow::ChunkCopier copier(arcs.size());
  using Entry = KeyedRow::value_type;
  const auto carve = [&](KeyedRow& row, std::size_t size) {
    if (row.size() != 0 || row.capacity() != 0) qvx::internal_failure("the arcs are placed in empty rows");
    return copier.carve(row, size);
  };
  const auto made = [](KeyedRow& row, std::size_t size) {
    KeyedRow::ChunkCopier::take_made(row, size);
    KeyedRow::ChunkCopier::index_if_long(row);
  };
  // Each tail's run of arcs, runs in node order, each as long as the source's row of its node.
  const std::vector<Row>& succ = g.succ_rows().rows();
  if (succ.size() < table.slot_count()) qvx::internal_failure("the arcs come as the successor rows list them");
  std::size_t i = 0;
  for (std::uint64_t s = 0, u = 0; s < table.slot_count(); ++s) {
    if (!table.is_live(s)) continue;
    std::size_t j = i;
    while (j < arcs.size() && arcs[j].u == u) ++j;
    if (j - i != succ[s].size()) qvx::internal_failure("the arcs come as the successor rows list them");
    for (std::size_t k = i; k < j; ++k)
      if (arcs[k].v >= n) qvx::internal_failure("index out of bounds");
    if (j != i) {
      KeyedRow& row = succ_[u];
      Entry* at = carve(row, j - i);
      for (std::size_t k = i; k < j; ++k) new (at++) Entry(arcs[k].v, KeySet(0));
      made(row, j - i);
    }
    i = j;
    ++u;
  }
  if (i != arcs.size()) qvx::internal_failure("the arcs come as the successor rows list them");
  // Each head's tails come in arc order, which is ascending slot: the successor rows turned around,
  // which is what the pending turn makes on first need (every key set here is key 0 on both sides).
  // The empty rows go: the turn makes its own.
  std::vector<KeyedRow>().swap(pred_);
  pred_turn_.set_pending(true);
  finish_placed_arcs(arcs.size(), room);
  return arcs.size();
}

// The arcs need no list of their own: the edge store and every successor row are g's successor
// rows read in slot order, both written in that order in one pass, so nothing is written but the
// store's own entries.
// As above, the predecessor rows are not made first.
std::uint64_t MultiDiGraph::place_digraph_rows_bare(const DiGraph& g) {
  const NodeTable& table = g.node_table();
  const std::vector<Row>& succ = g.succ_rows().rows();
  const std::size_t n = nodes_.slot_count();
  if (!edge_store_.empty() || nodes_.has_holes() || table.live_count() != n || succ.size() < table.slot_count())
    qvx::internal_failure("arcs are placed in a store of the source's nodes without edges or holes");
  const auto map = table.slot_dense_map();
  const std::uint64_t* dense = map ? map->data() : nullptr;
  const std::uint64_t slots = table.slot_count();
  const auto dense_of = [&](std::uint64_t s) -> std::uint64_t {
    const std::uint64_t d = s < slots ? (dense ? dense[s] : s) : n;
    if (d >= n) qvx::internal_failure("rows name live slots");  // a free slot maps past them too
    return d;
  };
  std::size_t m = 0;
  for (std::uint64_t s = 0; s < table.slot_count(); ++s)
    if (table.is_live(s)) m += succ[s].size();
  if (m == 0) {
    turn_pred_rows();
    return place_simple_arcs({}, {});
  }
  detail::BatchRecordRoom room(runtime_policy_, 1);
  edge_store_.reserve_entries(m);
  // One pass: each row of g gives its run of the edge store (each cell key 0 without attributes)
  // and its node's successor row; the rows' blocks lie scattered, each loaded some rows ahead.
  KeyedRow::ChunkCopier copier(m);
  using Entry = KeyedRow::value_type;
  for (std::uint64_t s = 0, u = 0; s < slots; ++s) {
    if (s + detail::kRowBlocksAhead < slots) detail::prefetch_row_block(succ[s + detail::kRowBlocksAhead]);
    if (!table.is_live(s)) continue;
    const Row& from = succ[s];
    if (from.size() != 0) {
      KeyedRow& row = succ_[u];
      if (row.size() != 0 || row.capacity() != 0) qvx::internal_failure("the arcs are placed in empty rows");
      Entry* const at = copier.carve(row, from.size());
      Entry* to = at;
      for (const RowEntry t : from) new (to++) Entry(dense_of(t), KeySet(0));
      KeyedRow::ChunkCopier::take_made(row, from.size());
      // The row's run of the edge store from the entries just written (still in cache), the
      // store's room checked once a row.
      edge_store_.append_new_run(from.size(), [&](std::size_t k) { return SlotPair{u, at[k].first}; });
      KeyedRow::ChunkCopier::index_if_long(row);
    }
    ++u;
  }
  // The predecessor rows are the successor rows turned around (tails in ascending slot, as the arcs
  // come): left to the pending turn.
  std::vector<KeyedRow>().swap(pred_);
  pred_turn_.set_pending(true);
  finish_placed_arcs(m, room);
  return m;
}

}  // namespace qvx_classes
