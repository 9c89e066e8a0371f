// The MultiDiGraph store of an undirected one, both ways: every edge of the Graph store as its two
// arcs under key 0 (a self-loop as one), written whole from the source's rows and store instead of
// batching the arcs through the pair numbering and the grouped row adds.

#include <cstdint>
#include <utility>
#include <vector>

#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/row_copies.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

bool MultiDiGraph::absorb_graph_both_ways_unrecorded(const Graph& g,
                                                     std::vector<std::pair<std::size_t, AttrMap>>&& edge_attrs) {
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
    if (detail::has_incompatible_key(store.at_position(p).second)) return false;
  }
  const DiGraph::UndirectedArcList arcs = DiGraph::undirected_arcs(g, DiGraph::ArcOrder::RowMajor);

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
  const std::vector<Row>& rows = g.adj_indices();
  std::vector<RowEntry> sorted, scratch;
  std::uint64_t entries = 0;
  for (std::uint64_t s = 0; s < from.slot_count(); ++s) {
    if (!from.is_live(s)) continue;
    const std::uint64_t k = slot_of[s];
    if (nodes_.name_in_slot(k) != from.name_in_slot(s)) qvx::internal_failure("the store holds g's nodes in slot order");
    const Row& r = rows[s];
    KeyedRow& out = succ_[k];
    KeyedRow& in = pred_[k];
    out.reserve(r.size());
    in.reserve(r.size());
    sorted.assign(r.begin(), r.end());
    if (scratch.size() < sorted.size()) scratch.resize(sorted.size());
    detail::sort_row_run(sorted.data(), sorted.size(), scratch.data());
    for (const RowEntry t : r) out.append_absent(new_slot(t), std::uint64_t{0});
    for (const RowEntry t : sorted) in.append_absent(new_slot(t), std::uint64_t{0});
    entries += r.size();
  }
  const std::size_t m = arcs.size();
  if (entries != m) qvx::internal_failure("the rows list every arc");

  // The arcs of distinct pairs go in without the pair index (the first lookup builds it); their
  // maps are copied in arc order, each loaded some arcs ahead.
  edge_store_.reserve_entries(m);
  for (const auto& a : arcs) {
    if (a.edge >= store.size()) qvx::internal_failure("arcs name edges of the undirected store");
    edge_store_.append_new(SlotPair{slot_of[a.tail], slot_of[a.head]});
  }
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::size_t> given_at;
  if (!edge_attrs.empty()) {
    given_at.assign(store.size(), kNone);
    for (std::size_t j = 0; j < edge_attrs.size(); ++j) given_at[edge_attrs[j].first] = j;
  }
  constexpr std::size_t kEntryAhead = 32, kBodyAhead = 16;
  for (std::size_t i = 0; i < m; ++i) {
    if (i + kEntryAhead < m) store.prefetch_position(arcs[i + kEntryAhead].edge);
    if (i + kBodyAhead < m) store.at_position(arcs[i + kBodyAhead].edge).second.prefetch_body();
    const std::size_t pos = arcs[i].edge;
    const std::size_t j = given_at.empty() ? kNone : given_at[pos];
    const AttrMap& map = j == kNone ? store.at_position(pos).second : edge_attrs[j].second;
    if (!map.empty()) edge_store_.value_at_position(i) = KeyedCell(0, map);
  }
  if (m == 0) return true;
  edge_count_ = m;
  advance(m);  // one step per edge created
  EvidenceTerms ev;
  ev.push_back(detail::term("batch_edge_count", detail::count_text(m), -1.0));
  record_batch("extend_keyed_edges_with_attrs_unrecorded", std::move(ev));
  return true;
}

}  // namespace qvx_classes
