// The directed store of an undirected one: every edge as its two arcs (a self-loop as one), built
// whole by slots from the source's rows and their edge positions instead of replaying the arcs
// through the name index.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <span>

#include "classes/detail/edge_admission.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/row_copies.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/row_table.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;
using qvx::runtime::RecordText;

namespace {

// The source's row positions; a store too large for them is too large to convert.
const RowPositions& positions_of(const Graph& g) {
  const RowPositions* at = g.row_positions();
  if (at == nullptr) qvx::throw_error(qvx::ErrorKind::Memory, "too many edges for a directed copy");
  return *at;
}

// Rows longer than their inline room live in blocks of their own: a walk over the rows in slot
// order loads those some rows ahead (a few are too close to hide a miss).
constexpr std::size_t kRowsAhead = 12;
void prefetch_row(const std::vector<Row>& rows, std::size_t s) noexcept {
  if (s >= rows.size() || rows[s].is_inline()) return;
  // A row of a sparse graph's typical length spans two lines.
  qvx::runtime::detail::prefetch_line(rows[s].data());
  if (rows[s].size() > 16) qvx::runtime::detail::prefetch_line(rows[s].data() + 16);
}

// The arcs of `order` in turn: `emit(tail, head, edge position)`, slots of g, until it returns
// false. A row entry below its owner is a node walked before it, whose walk met the edge already.
template <class Emit>
void for_each_arc(const Graph& g, const RowPositions& at, DiGraph::ArcOrder order, Emit&& emit) {
  const NodeTable& nodes = g.node_table();
  const std::vector<Row>& rows = g.adj_indices();
  const bool edge_major = order == DiGraph::ArcOrder::EdgeMajor;
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    prefetch_row(rows, s + kRowsAhead);
    if (!nodes.is_live(s)) continue;
    const Row& r = rows[s];
    const auto pos = at.row(s);
    if (pos.size() != r.size()) qvx::internal_failure("row positions follow the rows");
    for (std::size_t j = 0; j < r.size(); ++j) {
      const std::uint64_t t = r[j];
      if (!edge_major) {
        if (!emit(s, t, std::size_t{pos[j]})) return;
        continue;
      }
      if (t < s) continue;
      if (!emit(s, t, std::size_t{pos[j]})) return;
      if (t != s && !emit(t, s, std::size_t{pos[j]})) return;
    }
  }
}

// The arcs for_each_arc emits for the rows of slots `first` on, appended to `out` row by row
// until it holds `at_least` arcs or the rows end; returns the slot after the last row walked.
std::uint64_t arcs_of_rows(const Graph& g, const RowPositions& at, DiGraph::ArcOrder order, std::uint64_t first,
                           std::size_t at_least, std::vector<DiGraph::UndirectedArc>& out) {
  const NodeTable& nodes = g.node_table();
  const std::vector<Row>& rows = g.adj_indices();
  const bool edge_major = order == DiGraph::ArcOrder::EdgeMajor;
  std::uint64_t s = first;
  for (; s < rows.size() && out.size() < at_least; ++s) {
    prefetch_row(rows, s + kRowsAhead);
    if (!nodes.is_live(s)) continue;
    const Row& r = rows[s];
    const auto pos = at.row(s);
    if (pos.size() != r.size()) qvx::internal_failure("row positions follow the rows");
    const std::size_t filled = out.size();
    out.resize(filled + 2 * r.size());
    DiGraph::UndirectedArc* w = out.data() + filled;
    for (std::size_t j = 0; j < r.size(); ++j) {
      const std::uint64_t t = r[j];
      if (!edge_major) {
        *w++ = DiGraph::UndirectedArc{s, t, std::size_t{pos[j]}};
        continue;
      }
      if (t < s) continue;
      *w++ = DiGraph::UndirectedArc{s, t, std::size_t{pos[j]}};
      if (t != s) *w++ = DiGraph::UndirectedArc{t, s, std::size_t{pos[j]}};
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
  }
  return s;
}

}  // namespace

DiGraph::UndirectedArcList DiGraph::undirected_arcs(const Graph& g, ArcOrder order) {
  const RowPositions& at = positions_of(g);
  UndirectedArcList out;
  out.resize(at.positions.size());
  out.order = order;
  out.source = &g;
  out.revision = g.revision();
  std::size_t i = 0;
  for_each_arc(g, at, order, [&](std::uint64_t s, std::uint64_t t, std::size_t pos) {
    if (i == out.size()) qvx::internal_failure("an undirected store lists each edge in two rows at most");
    out[i++] = UndirectedArc{s, t, pos};
    return true;
  });
  out.resize(i);
  return out;
}

namespace {

// Whether `arcs` is the list undirected_arcs(g, order) gives.
bool arcs_in_order(const Graph& g, const RowPositions& at, DiGraph::ArcOrder order,
                   std::span<const DiGraph::UndirectedArc> arcs) {
  std::size_t i = 0;
  bool same = true;
  for_each_arc(g, at, order, [&](std::uint64_t s, std::uint64_t t, std::size_t pos) {
    same = i < arcs.size() && arcs[i].tail == s && arcs[i].head == t && arcs[i].edge == pos;
    ++i;
    return same;
  });
  return same && i == arcs.size();
}

}  // namespace

DiGraph DiGraph::from_undirected(const Graph& g, std::span<const UndirectedArc> arcs,
                                 std::vector<std::pair<std::uint64_t, AttrMap>>&& node_attrs,
                                 std::vector<std::pair<std::size_t, AttrMap>>&& arc_attrs, RuntimePolicy policy,
                                 ArcRecords records) {
  return from_undirected_arcs(g, arcs, std::nullopt, false, std::move(node_attrs), std::move(arc_attrs),
                              std::move(policy), records);
}

DiGraph DiGraph::from_undirected(const Graph& g, const UndirectedArcList& arcs,
                                 std::vector<std::pair<std::uint64_t, AttrMap>>&& node_attrs,
                                 std::vector<std::pair<std::size_t, AttrMap>>&& arc_attrs, RuntimePolicy policy,
                                 ArcRecords records) {
  // A saturated revision no longer tells two states of g apart.
  const bool as_listed = arcs.source == &g && arcs.revision == g.revision() && g.revision() != ~std::uint64_t{0};
  return from_undirected_arcs(g, arcs, as_listed ? std::optional<ArcOrder>(arcs.order) : std::nullopt, false,
                              std::move(node_attrs), std::move(arc_attrs), std::move(policy), records);
}

DiGraph DiGraph::from_undirected(const Graph& g, ArcOrder order,
                                 std::vector<std::pair<std::uint64_t, AttrMap>>&& node_attrs,
                                 std::vector<std::pair<std::size_t, AttrMap>>&& arc_attrs, RuntimePolicy policy,
                                 ArcRecords records) {
  return from_undirected_arcs(g, {}, order, true, std::move(node_attrs), std::move(arc_attrs), std::move(policy),
                              records);
}

DiGraph DiGraph::from_undirected_arcs(const Graph& g, std::span<const UndirectedArc> arcs,
                                      std::optional<ArcOrder> order, bool walk,
                                      std::vector<std::pair<std::uint64_t, AttrMap>>&& node_attrs,
                                      std::vector<std::pair<std::size_t, AttrMap>>&& arc_attrs, RuntimePolicy policy,
                                      ArcRecords records) {
  DiGraph d(std::move(policy), 0);
  const NodeTable& from = g.node_table();
  // The arcs of either order give rows that follow from g's rows alone (below); any other list of
  // g's arcs is placed arc by arc.
  if (walk && !order) qvx::internal_failure("a walk of the arcs names its order");
  if (!order) {
    const RowPositions& at = positions_of(g);
    if (arcs_in_order(g, at, ArcOrder::EdgeMajor, arcs))
      order = ArcOrder::EdgeMajor;
    else if (arcs_in_order(g, at, ArcOrder::RowMajor, arcs))
      order = ArcOrder::RowMajor;
  }
  d.nodes_ = from;
  // g's slot -> the new slot (its dense index); empty while g has no holes. The map keeps the
  // order of slots, so rows sorted by slot stay sorted.
  std::vector<std::uint64_t> slot_map;
  if (d.nodes_.has_holes()) slot_map = d.nodes_.compact();
  auto new_slot = [&](std::uint64_t s) -> RowEntry {
    if (slot_map.empty()) {
      if (s >= from.slot_count()) qvx::internal_failure("arcs name live slots of the undirected store");
      return static_cast<RowEntry>(s);
    }
    if (s >= slot_map.size() || slot_map[s] == kNoSlot)
      qvx::internal_failure("arcs name live slots of the undirected store");
    return static_cast<RowEntry>(slot_map[s]);
  };
  const std::uint64_t n = d.nodes_.live_count();
  const std::vector<AttrMap>& maps = g.node_attr_maps();
  const std::vector<Row>& rows = g.adj_indices();
  d.node_attr_maps_.reserve(n);
  std::vector<Row>& succ = d.succ_.rows_mut();
  std::vector<Row>& pred = d.pred_.rows_mut();
  succ.resize(n);
  pred.resize(n);
  // The rows of either order follow from the node's own row. Edge-major: a node gets the arcs of
  // its edges to nodes walked before it in their walk order (by slot), then those of its own walk
  // (its row from itself on, in row order); as tail and as head alike, so both of its rows are
  // that list. Row-major: its successors are its row, and it is the head of each neighbour's arc in
  // neighbour order, so its predecessors are its row sorted.
  std::vector<RowEntry> row, scratch;
  auto sort_run = [&](std::vector<RowEntry>& run) {
    if (scratch.size() < run.size()) scratch.resize(run.size());
    detail::sort_row_run(run.data(), run.size(), scratch.data());
  };
  std::size_t given = 0;
  // Both rows of a node are as long as its undirected row: they are carved one after the other out
  // of shared chunks, as copies carve theirs, instead of a heap block each.
  Row::ChunkCarver carver(order ? 2 * detail::entries_past_inline(rows) : 0);
  for (std::uint64_t s = 0; s < from.slot_count(); ++s) {
    prefetch_row(rows, s + kRowsAhead);
    if (!from.is_live(s)) continue;
    const std::uint64_t k = d.node_attr_maps_.size();
    const Row& r = rows[s];
    row.clear();
    if (order == ArcOrder::EdgeMajor) {
      for (const RowEntry t : r)
        if (t < s) row.push_back(new_slot(t));
      sort_run(row);
      for (const RowEntry t : r)
        if (t >= s) row.push_back(new_slot(t));
      carver.copy(row.data(), row.size(), succ[k]);
      carver.copy(row.data(), row.size(), pred[k]);
    } else if (order == ArcOrder::RowMajor) {
      for (const RowEntry t : r) row.push_back(new_slot(t));
      carver.copy(row.data(), row.size(), succ[k]);
      sort_run(row);
      carver.copy(row.data(), row.size(), pred[k]);
    } else {
      // Every undirected row entry becomes one successor and one predecessor entry.
      succ[k].reserve(r.size());
      pred[k].reserve(r.size());
    }
    if (given < node_attrs.size() && node_attrs[given].first == s)
      d.node_attr_maps_.push_back(std::move(node_attrs[given++].second));
    else
      d.node_attr_maps_.push_back(maps[s]);
  }
  if (given != node_attrs.size()) qvx::internal_failure("node attributes name live slots in slot order");

  const EdgeAttrStore& edges = g.edge_store();
  // The arcs of distinct edges are distinct: they go in without the edge index, which the first
  // lookup builds in one pass. Their maps are copied in a second pass that loads them some arcs
  // ahead (arc order is not the source's; a pass in the source's order, writing to the arcs at
  // random, is the slower one once the stores outgrow the cache). Walked arcs come in chunks that
  // stay in cache between the two passes.
  const RowPositions* walked = walk ? &positions_of(g) : nullptr;
  // A walk meets every row entry once: as many arcs as positions.
  const std::size_t m_arcs = walk ? walked->positions.size() : arcs.size();
  std::vector<bool> loop(m_arcs);
  d.edge_store_.reserve_entries(m_arcs);
  // Per arc, its map's size and whether the gate's incompatibility test fails on it, found where
  // the map is read anyway (the records and the gate then touch no map again); only the per-item
  // records and the gate need them.
  const bool per_item = records == ArcRecords::EachItem;
  std::vector<std::uint32_t> arc_size(per_item ? m_arcs : 0, 0);
  std::vector<bool> arc_bad(per_item ? m_arcs : 0, false);
  constexpr std::size_t kEntryAhead = 32, kBodyAhead = 16;
  // Without a given map and without a stored map with a body, every arc's map stays empty: the
  // second pass has nothing to read. The test reads the store in order and stops at the first map.
  bool bare = arc_attrs.empty();
  for (std::size_t pos = 0; bare && pos < edges.size(); ++pos) bare = !edges.at_position(pos).second.has_body();
  given = 0;
  // Whether the previous arc holds its edge's stored map (not a given one): the next arc of the
  // same edge (edge-major lists the two together) then holds the same map, measured already.
  bool prev_stored = false;
  std::size_t placed = 0;
  // Walked arcs come whole rows per chunk, so that the two arcs of an edge (edge-major lists them
  // together) share one; listed arcs are one chunk.
  constexpr std::size_t kChunk = 4096;
  std::vector<UndirectedArc> walked_chunk;
  std::uint64_t next_row = 0;
  for (bool first = true;; first = false) {
    std::span<const UndirectedArc> chunk = arcs;
    if (walk) {
      if (next_row >= rows.size()) break;
      walked_chunk.clear();
      next_row = arcs_of_rows(g, *walked, *order, next_row, kChunk, walked_chunk);
      chunk = walked_chunk;
    } else if (!first) {
      break;
    }
    const std::size_t base = placed;
    if (chunk.size() > m_arcs - base) qvx::internal_failure("a walk meets as many arcs as row entries");
    for (std::size_t c = 0; c < chunk.size(); ++c) {
      const UndirectedArc& a = chunk[c];
      if (a.edge >= edges.size()) qvx::internal_failure("arcs name edges of the undirected store");
      const RowEntry s = new_slot(a.tail), t = new_slot(a.head);
      d.edge_store_.append_new(SlotPair{s, t});
      loop[base + c] = a.tail == a.head;
      if (!order) {
        succ[s].push_back(t);
        pred[t].push_back(s);
      }
    }
    for (std::size_t c = 0; !bare && c < chunk.size(); ++c) {
      const std::size_t i = base + c;
      if (c + kEntryAhead < chunk.size()) edges.prefetch_position(chunk[c + kEntryAhead].edge);
      if (c + kBodyAhead < chunk.size()) {
        // The holder count, the size and whether a key the gate refuses went in all sit in the
        // body's header: its entries are not read.
        edges.at_position(chunk[c + kBodyAhead].edge).second.prefetch_body();
      }
      AttrMap& target = d.edge_store_.value_at_position(i);
      const bool after_twin = prev_stored && c > 0 && chunk[c - 1].edge == chunk[c].edge;
      if (given < arc_attrs.size() && arc_attrs[given].first == i) {
        target = std::move(arc_attrs[given++].second);
        prev_stored = false;
      } else {
        prev_stored = true;
        const AttrMap& m = edges.at_position(chunk[c].edge).second;
        if (m.empty()) continue;
        target = m;
        if (after_twin && per_item) {
          arc_size[i] = arc_size[i - 1];
          arc_bad[i] = arc_bad[i - 1];
          continue;
        }
      }
      if (!per_item) continue;
      arc_size[i] = static_cast<std::uint32_t>(std::min<std::size_t>(target.size(), UINT32_MAX));
      arc_bad[i] = target.has_reserved_key();
    }
    placed += chunk.size();
  }
  if (placed != m_arcs) qvx::internal_failure("a walk meets as many arcs as row entries");
  if (given != arc_attrs.size()) qvx::internal_failure("arc attributes name arcs in arc order");
  d.advance(n);
  d.advance(m_arcs);

  if (records != ArcRecords::EachItem) {
    if (n != 0) d.record_batch("extend_nodes_unrecorded", "batch_node_count", n);
    if (records == ArcRecords::Batches && m_arcs != 0)
      d.record_batch("extend_edges_unrecorded", "batch_edge_count", m_arcs);
    return d;
  }
  // The records of adding each node and then each arc in turn: every arc passes the gate first (a
  // refusal throws as add_edge does, and the store is dropped), then runs of equal observation.
  // An admitted arc changes nothing, so the policy is the same for every arc: only the first arc
  // the gate refuses (an incompatible map, or a weight the policy refuses) is run through it.
  const bool admitted[2] = {detail::edge_admitted(d.runtime_policy_, 0.08),
                            detail::edge_admitted(d.runtime_policy_, 0.22)};
  for (std::size_t i = 0; i < m_arcs; ++i) {
    if (!arc_bad[i] && admitted[loop[i] ? 1 : 0]) continue;
    detail::admit_edge_or_throw(d, d.runtime_policy_, d.edge_store_.at_position(i).second, loop[i]);
    qvx::internal_failure("the gate refuses what it refused before");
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
