// The MultiDiGraph store of an undirected one, both ways: every edge of the Graph store as its two
// arcs under key 0 (a self-loop as one), written whole from the source's rows and store instead of
// batching the arcs through the pair numbering and the grouped row adds.

#include <cstdint>
#include <utility>
#include <vector>

#include "classes/detail/batch_record_room.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/row_copies.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/row_table.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

bool MultiDiGraph::absorb_graph_both_ways_unrecorded(const Graph& g,
                                                     std::vector<std::pair<std::size_t, AttrMap>>&& edge_attrs) {
  turn_pred_rows();
  detail::BatchRecordRoom room(runtime_policy_, 1);
  const NodeTable& from = g.node_table();
  const EdgeAttrStore& store = g.edge_store();
  const std::uint64_t n = from.live_count();
  if (nodes_.live_count() != n || nodes_.slot_count() != n || edge_count_ != 0 || !edge_store_.empty())
    qvx::internal_failure("a store of the source's nodes alone takes its edges both ways");
  for (std::size_t j = 0; j < edge_attrs.size(); ++j)
    if (edge_attrs[j].first >= store.size() || (j > 0 && edge_attrs[j - 1].first >= edge_attrs[j].first))
      qvx::internal_failure("given maps name store positions in order");
  // The gate of the batch: a stored map is read in store order, where the maps lie in sequence.
  for (std::size_t p = 0, r = 0; p < store.size(); ++p) {
    if (r < edge_attrs.size() && edge_attrs[r].first == p) {
      ++r;
      continue;
    }
    if (store.at_position(p).second.has_reserved_key()) return false;
  }
  // Row-major arcs are the row entries in slot order, each with its edge's store position.
  const RowPositions* at = g.row_positions();
  if (at == nullptr) qvx::throw_error(qvx::ErrorKind::Memory, "too many edges for a directed copy");

  // g's slot -> this store's slot, its place among g's live slots (monotone, so a row sorted by
  // g's slots is sorted by the new ones).
  std::vector<std::uint64_t> slot_of(from.slot_count(), kNoSlot);
  for (std::uint64_t s = 0, next = 0; s < from.slot_count(); ++s)
    if (from.is_live(s)) slot_of[s] = next++;
  const auto new_slot = [&](std::uint64_t s) {
    if (s >= slot_of.size() || slot_of[s] == kNoSlot) qvx::internal_failure("rows name live slots");
    return slot_of[s];
  };
  // Row-major arcs: a node's successors are its row, and it is the head of each neighbour's arc in
  // neighbour order, so its predecessors are its row sorted. Every pair is new, under key 0.
  // The rows are carved from shared chunks, the arcs of distinct pairs go in without the pair
  // index (the first lookup builds it).
  const std::vector<Row>& rows = g.adj_indices();
  const std::size_t m = at->positions.size();
  std::vector<RowEntry> sorted, scratch;
  std::uint64_t entries = 0;
  KeyedRow::ChunkCopier copier(2 * m);
  using Entry = KeyedRow::value_type;
  edge_store_.reserve_entries(m);
  for (std::uint64_t s = 0; s < from.slot_count(); ++s) {
    if (!from.is_live(s)) {
      if (!at->row(s).empty()) qvx::internal_failure("row positions follow the rows");
      continue;
    }
    const std::uint64_t k = slot_of[s];
    if (nodes_.name_in_slot(k) != from.name_in_slot(s)) qvx::internal_failure("the store holds g's nodes in slot order");
    const Row& r = rows[s];
    if (at->row(s).size() != r.size()) qvx::internal_failure("row positions follow the rows");
    if (r.size() == 0) continue;
    sorted.assign(r.begin(), r.end());
    if (scratch.size() < sorted.size()) scratch.resize(sorted.size());
    detail::sort_row_run(sorted.data(), sorted.size(), scratch.data());
    KeyedRow& out = succ_[k];
    KeyedRow& in = pred_[k];
    Entry* succ_at = copier.carve(out, r.size());
    Entry* pred_at = copier.carve(in, r.size());
    for (std::size_t j = 0; j < r.size(); ++j) {
      new (succ_at + j) Entry(new_slot(r[j]), KeySet(0));
      new (pred_at + j) Entry(new_slot(sorted[j]), KeySet(0));
      edge_store_.append_new(SlotPair{k, slot_of[r[j]]});
    }
    KeyedRow::ChunkCopier::take_made(out, r.size());
    KeyedRow::ChunkCopier::take_made(in, r.size());
    KeyedRow::ChunkCopier::index_if_long(out);
    KeyedRow::ChunkCopier::index_if_long(in);
    entries += r.size();
  }
  if (entries != m) qvx::internal_failure("the rows list every arc");
  const std::vector<std::uint32_t>& arc_edge = at->positions;
  for (const std::uint32_t e : arc_edge)
    if (e >= store.size()) qvx::internal_failure("arcs name edges of the undirected store");

  // The maps are copied in arc order, each loaded some arcs ahead.
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::size_t> given_at;
  if (!edge_attrs.empty()) {
    given_at.assign(store.size(), kNone);
    for (std::size_t j = 0; j < edge_attrs.size(); ++j) given_at[edge_attrs[j].first] = j;
  }
  constexpr std::size_t kEntryAhead = 32, kBodyAhead = 16;
  for (std::size_t i = 0; i < m; ++i) {
    if (i + kEntryAhead < m) store.prefetch_position(arc_edge[i + kEntryAhead]);
    if (i + kBodyAhead < m) store.at_position(arc_edge[i + kBodyAhead]).second.prefetch_body();
    const std::size_t pos = arc_edge[i];
    const std::size_t j = given_at.empty() ? kNone : given_at[pos];
    const AttrMap& map = j == kNone ? store.at_position(pos).second : edge_attrs[j].second;
    if (!map.empty()) edge_store_.value_at_position(i) = KeyedCell(0, map);
  }
  if (m == 0) return true;
  edge_count_ = m;
  advance(m);  // one step per edge created
  EvidenceTerms ev;
  ev.push_back(detail::term("batch_edge_count", room.count_text(m), -1.0));
  record_batch("extend_keyed_edges_with_attrs_unrecorded", std::move(ev));
  return true;
}

}  // namespace qvx_classes
