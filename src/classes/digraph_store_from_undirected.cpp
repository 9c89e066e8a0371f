// The directed store of an undirected one: every edge as its two arcs (a self-loop as one), built
// whole by slots instead of replaying the arcs through the name index.

#include <algorithm>
#include <climits>
#include <cstdint>

#include "classes/detail/edge_admission.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/row_store_walk.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;
using qvx::runtime::RecordText;

std::vector<DiGraph::UndirectedArc> DiGraph::undirected_arcs(const Graph& g, ArcOrder order) {
  // Sized for two arcs per edge and written in place (a push per arc costs a capacity test and a
  // call in this hot loop); cut to the arcs written, fewer where there are self-loops.
  std::vector<UndirectedArc> out(2 * g.edge_store().size());
  UndirectedArc* const first = out.data();
  UndirectedArc* at = first;
  UndirectedArc* const last = first + out.size();
  auto put = [&](std::uint64_t s, std::uint64_t t, std::size_t pos) {
    if (at == last) qvx::internal_failure("an undirected store lists each edge in two rows at most");
    *at++ = UndirectedArc{s, t, pos};
  };
  if (order == ArcOrder::EdgeMajor) {
    detail::walk_rows_with_positions<detail::RowSide::Undirected>(
        g.node_table(), g.adj_indices(), g.edge_store(), [&](std::uint64_t s, std::uint64_t t, std::size_t pos) {
          put(s, t, pos);
          if (s != t) put(t, s, pos);
        });
  } else {
    detail::walk_rows_with_positions<detail::RowSide::Undirected, true>(
        g.node_table(), g.adj_indices(), g.edge_store(), put);
  }
  out.resize(static_cast<std::size_t>(at - first));
  return out;
}

DiGraph DiGraph::from_undirected(const Graph& g, std::span<const UndirectedArc> arcs,
                                 std::vector<std::pair<std::uint64_t, AttrMap>>&& node_attrs,
                                 std::vector<std::pair<std::size_t, AttrMap>>&& arc_attrs, RuntimePolicy policy,
                                 ArcRecords records) {
  DiGraph d(std::move(policy), 0);
  const NodeTable& from = g.node_table();
  d.nodes_ = from;
  // g's slot -> the new slot (its dense index); empty while g has no holes.
  std::vector<std::uint64_t> slot_map;
  if (d.nodes_.has_holes()) slot_map = d.nodes_.compact();
  auto new_slot = [&](std::uint64_t s) {
    if (slot_map.empty()) {
      if (s >= from.slot_count()) qvx::internal_failure("arcs name live slots of the undirected store");
      return s;
    }
    if (s >= slot_map.size() || slot_map[s] == kNoSlot)
      qvx::internal_failure("arcs name live slots of the undirected store");
    return slot_map[s];
  };
  const std::uint64_t n = d.nodes_.live_count();
  const std::vector<AttrMap>& maps = g.node_attr_maps();
  const std::vector<Row>& rows = g.adj_indices();
  d.node_attr_maps_.reserve(n);
  std::vector<Row>& succ = d.succ_.rows_mut();
  std::vector<Row>& pred = d.pred_.rows_mut();
  succ.resize(n);
  pred.resize(n);
  // The given maps are taken in their order, each where the walk meets its node or arc; the stored
  // ones are copied only where none is given.
  std::size_t given = 0;
  for (std::uint64_t s = 0; s < from.slot_count(); ++s) {
    if (!from.is_live(s)) continue;
    // Every undirected row entry becomes one successor and one predecessor entry.
    const std::uint64_t k = d.node_attr_maps_.size();
    succ[k].reserve(rows[s].size());
    pred[k].reserve(rows[s].size());
    if (given < node_attrs.size() && node_attrs[given].first == s)
      d.node_attr_maps_.push_back(std::move(node_attrs[given++].second));
    else
      d.node_attr_maps_.push_back(maps[s]);
  }
  if (given != node_attrs.size()) qvx::internal_failure("node attributes name live slots in slot order");

  const EdgeAttrStore& edges = g.edge_store();
  // The arcs of distinct edges are distinct: they go in without the edge index, which the first
  // lookup builds in one pass.
  d.edge_store_.reserve_entries(arcs.size());
  // The arcs whose map is the source edge's stored one, by source position (an edge's arc from its
  // smaller slot, or its only arc, and the other one): the maps are copied afterwards in source
  // order, where their bodies lie in sequence (the arcs visit them out of order, and each copy
  // writes the body's holder count). The arc pass only writes these, never reads them.
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<bool> carries(edges.size(), false);
  bool any_carries = false;
  for (std::size_t pos = 0; pos < edges.size(); ++pos) {
    carries[pos] = !edges.at_position(pos).second.empty();
    any_carries = any_carries || carries[pos];
  }
  // Per arc, its map's size and whether the gate's incompatibility test fails on it, found where
  // the map is read anyway (the records and the gate then touch no map again).
  std::vector<std::uint32_t> arc_size(arcs.size(), 0);
  std::vector<bool> arc_bad(arcs.size(), false);
  std::vector<std::size_t> arc_lo, arc_hi;
  if (any_carries) {
    arc_lo.assign(edges.size(), kNone);
    arc_hi.assign(edges.size(), kNone);
  }
  // The rows of an arc some arcs ahead are loaded while this one goes in: the misses on them are
  // most of the cost.
  constexpr std::size_t kAhead = 8;
  given = 0;
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    if (i + kAhead < arcs.size()) {
      const UndirectedArc& next = arcs[i + kAhead];
      const std::uint64_t ns = new_slot(next.tail), nt = new_slot(next.head);
      qvx::runtime::detail::prefetch_line(&succ[ns]);
      qvx::runtime::detail::prefetch_line(&pred[nt]);
    }
    const UndirectedArc& a = arcs[i];
    const std::uint64_t s = new_slot(a.tail), t = new_slot(a.head);
    if (a.edge >= edges.size()) qvx::internal_failure("arcs name edges of the undirected store");
    d.edge_store_.append_new(SlotPair{s, t});
    if (given < arc_attrs.size() && arc_attrs[given].first == i) {
      AttrMap& m = arc_attrs[given++].second;
      arc_size[i] = static_cast<std::uint32_t>(std::min<std::size_t>(m.size(), UINT32_MAX));
      arc_bad[i] = detail::has_incompatible_key(m);
      d.edge_store_.value_at_position(i) = std::move(m);
    } else if (carries[a.edge]) {
      (a.tail <= a.head ? arc_lo : arc_hi)[a.edge] = i;
    }
    succ[s].push_back(t);
    pred[t].push_back(s);
  }
  if (given != arc_attrs.size()) qvx::internal_failure("arc attributes name arcs in arc order");
  for (std::size_t pos = 0; any_carries && pos < edges.size(); ++pos) {
    if (pos + kAhead < edges.size()) {
      if (arc_lo[pos + kAhead] != kNone) __builtin_prefetch(&d.edge_store_.value_at_position(arc_lo[pos + kAhead]), 1);
      if (arc_hi[pos + kAhead] != kNone) __builtin_prefetch(&d.edge_store_.value_at_position(arc_hi[pos + kAhead]), 1);
    }
    const AttrMap& m = edges.at_position(pos).second;
    if (arc_lo[pos] == kNone && arc_hi[pos] == kNone) continue;
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(m.size(), UINT32_MAX));
    const bool bad = detail::has_incompatible_key(m);
    for (std::size_t i : {arc_lo[pos], arc_hi[pos]}) {
      if (i == kNone) continue;
      d.edge_store_.value_at_position(i) = m;
      arc_size[i] = size;
      arc_bad[i] = bad;
    }
  }
  d.advance(n);
  d.advance(arcs.size());

  if (records != ArcRecords::EachItem) {
    if (n != 0) d.record_batch("extend_nodes_unrecorded", "batch_node_count", n);
    if (records == ArcRecords::Batches && !arcs.empty())
      d.record_batch("extend_edges_unrecorded", "batch_edge_count", arcs.size());
    return d;
  }
  // The records of adding each node and then each arc in turn: every arc passes the gate first (a
  // refusal throws as add_edge does, and the store is dropped), then runs of equal observation.
  const std::size_t m_arcs = d.edge_store_.size();
  std::vector<bool> loop(m_arcs);
  static const AttrMap kNoAttrs;
  for (std::size_t i = 0; i < m_arcs; ++i) {
    const UndirectedArc& a = arcs[i];
    loop[i] = a.tail == a.head;
    // A map the incompatibility test passes is gated as an empty one is.
    detail::admit_edge_or_throw(d, d.runtime_policy_, arc_bad[i] ? d.edge_store_.at_position(i).second : kNoAttrs,
                                loop[i]);
  }
  constexpr std::uint64_t kStatic = qvx::runtime::kBorrowedIndexLabels;
  auto each = [&](std::size_t start, std::size_t count, std::string_view op, double x, std::size_t terms,
                  bool static_counts, auto&& fill) {
    if (count == 0) return;
    if (static_counts) {
      d.runtime_policy_.record_decision_run(count, op, x, terms, [&](std::size_t i, qvx::runtime::EvidenceTerms& ev) {
        fill(start + i, ev);
      });
      return;
    }
    for (std::size_t i = 0; i < count; ++i)
      d.runtime_policy_.record_decision_with(RecordText::fixed(op), x, false,
                                             [&](qvx::runtime::EvidenceTerms& ev) { fill(start + i, ev); });
  };
  bool nodes_static = true;
  for (const AttrMap& m : d.node_attr_maps_) nodes_static = nodes_static && m.size() < kStatic;
  each(0, d.node_attr_maps_.size(), "add_node", 0.0, 2, nodes_static, [&](std::size_t i, qvx::runtime::EvidenceTerms& ev) {
    detail::write_add_node_evidence(ev, false, d.node_attr_maps_[i].size());
  });
  bool arcs_static = true;
  for (std::size_t i = 0; i < m_arcs; ++i) arcs_static = arcs_static && arc_size[i] < kStatic;
  static constexpr std::string_view kCreated[2] = {"source_autocreated", "target_autocreated"};
  std::size_t start = 0;
  while (start < m_arcs) {
    std::size_t end = start + 1;
    while (end < m_arcs && loop[end] == loop[start]) ++end;
    each(start, end - start, "add_edge", loop[start] ? 0.22 : 0.08, 4, arcs_static,
         [&](std::size_t i, qvx::runtime::EvidenceTerms& ev) {
           detail::write_add_edge_evidence(ev, loop[i], arc_size[i], kCreated, false, false);
         });
    start = end;
  }
  return d;
}

}  // namespace qvx_classes
