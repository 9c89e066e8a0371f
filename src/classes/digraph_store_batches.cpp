// Batch inserts of the DiGraph store: no per-item records, at most one summary record per call, one
// compaction and one reservation up front. Every batch whose values changed advances the revision,
// so revision-stamped caches never outlive a change.

#include <algorithm>

#include "classes/detail/batch_record_room.hpp"
#include "classes/detail/edge_batch_commit.hpp"
#include "classes/detail/edge_catch_up.hpp"
#include "classes/detail/fresh_edge_commit.hpp"
#include "classes/detail/fresh_pair_rows.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/reserve_more.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

using detail::count_text;
using detail::term;
using qvx::runtime::AttrMap;
using qvx::runtime::RecordText;

namespace {

// Handed to validate_indices, one text for each end of a pair, so a bad source and a bad target
// can be told apart.
constexpr const char* kSourceIndex = "validated source index";
constexpr const char* kTargetIndex = "validated target index";

}  // namespace

// Takes no revision step for a node it makes. The edge batches below need none: a node made here
// is at once the end of a new edge, and that edge is counted.
std::uint64_t DiGraph::resolve_or_create(std::string_view name) {
  if (auto slot = nodes_.slot_of(name)) return *slot;
  return create_node(name, AttrMap());
}

void DiGraph::record_batch(std::string_view op, std::string_view signal, std::uint64_t count) {
  // The evidence is a single term, the signal with its count as text. The decision is recorded as
  // not forced, with an observation of 0.0.
  EvidenceTerms ev;
  ev.push_back(term(signal, count_text(count), -1.0));
  record_decision(RecordText::fixed(op), false, std::move(ev), 0.0);
}

void DiGraph::record_batch(std::string_view op, std::string_view signal, std::uint64_t count,
                           detail::BatchRecordRoom& room) {
  record_decision(RecordText::fixed(op), false, room.count_evidence(signal, count), 0.0);
}

void DiGraph::extend_nodes_unrecorded(std::span<const std::string_view> names) {
  // Made before the compaction and the first insertion, so room for the record is asked for while
  // the store is still untouched.
  detail::BatchRecordRoom room(runtime_policy_, 1);
  // Has to come before any slot is looked up, since compaction renumbers slots. The returned token
  // is dropped at once, so a step still owed for an earlier compaction is taken here, even if the
  // batch then adds nothing.
  compact_if_holes();
  nodes_.reserve(names.size());
  detail::reserve_more(node_attr_maps_, names.size());
  std::uint64_t created = 0;
  for (std::string_view n : names) {
    // Also catches repeats within the batch, because the first occurrence is already in the table.
    // With "b" stored, the names "a", "b", "a" make one node, so the revision moves by 1 and the
    // record counts 1.
    if (nodes_.slot_of(n)) continue;
    create_node(n, AttrMap());
    ++created;
  }
  if (created == 0) return;
  advance(created);
  record_batch("extend_nodes_unrecorded", "batch_node_count", created, room);
}

void DiGraph::extend_nodes_unrecorded(std::vector<std::string>&& names) {
  // The node table keeps its own compact texts, so the owned form copies like the lent one.
  std::vector<std::string_view> views(names.begin(), names.end());
  // The views point into `names`, which outlives this call.
  extend_nodes_unrecorded(std::span<const std::string_view>(views));
}

void DiGraph::extend_nodes_with_attrs_unrecorded(std::vector<std::pair<std::string, AttrMap>>&& items) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  compact_if_holes();
  nodes_.reserve(items.size());
  detail::reserve_more(node_attr_maps_, items.size());
  std::uint64_t created = 0;
  bool merged_change = false;
  for (auto& [name, attrs] : items) {
    if (auto slot = nodes_.slot_of(name)) {
      // A name repeated in the batch lands here from its second occurrence on, its map merged into
      // the node the first one made.
      if (detail::merge_into(node_attr_maps_[*slot], std::move(attrs))) merged_change = true;
      continue;
    }
    create_node(name, std::move(attrs));
    ++created;
  }
  // Merged values are a change too: one step for the batch, so stamped caches go stale.
  if (merged_change) advance();
  // A batch that only merged values has taken its one step by now and leaves no record.
  if (created == 0) return;
  // Comes on top of the step for merged values: two new nodes and one changed node move the
  // revision by 3, while the record counts 2.
  advance(created);
  record_batch("extend_nodes_unrecorded", "batch_node_count", created, room);
}

// Bare names bring no attributes to merge, so this is the plain node batch, record included.
void DiGraph::extend_nodes_with_attrs_unrecorded(std::span<const std::string_view> names) {
  extend_nodes_unrecorded(names);
}

void DiGraph::extend_edges_unrecorded(std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  compact_if_holes();
  nodes_.reserve(pairs.size());
  detail::reserve_more(edge_store_, pairs.size());
  std::uint64_t created = 0;
  for (const auto& [u, v] : pairs) {
    const std::uint64_t s = resolve_or_create(u);
    // For a self-loop the slot just found or made is used again, saving a second lookup. Otherwise
    // `s` stays good while `v` is created, since creation appends a slot and the holes went before
    // the loop.
    const std::uint64_t t = u == v ? s : resolve_or_create(v);
    // A repeated pair counts once, but (a, b) and (b, a) are two arcs and count twice.
    if (emplace_edge(s, t).second) ++created;
  }
  // No new edge also means no new node, so nothing was changed by the loop.
  if (created == 0) return;
  advance(created);
  record_batch("extend_edges_unrecorded", "batch_edge_count", created, room);
}

void DiGraph::extend_edges_unrecorded(std::vector<std::pair<std::string, std::string>>&& pairs) {
  std::vector<std::pair<std::string_view, std::string_view>> views;
  views.reserve(pairs.size());
  for (const auto& [u, v] : pairs) views.emplace_back(u, v);
  extend_edges_unrecorded(std::span<const std::pair<std::string_view, std::string_view>>(views));
}

void DiGraph::extend_attr_edges_unrecorded(std::vector<std::tuple<std::string, std::string, AttrMap>>&& items,
                                           std::span<std::pair<std::size_t, AttrMap>> caught_up) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  compact_if_holes();
  nodes_.reserve(items.size());
  detail::reserve_more(edge_store_, items.size());
  std::uint64_t created = 0;
  bool changed = false, caught = false;
  // A single cursor walks `caught_up` alongside the items, so its indices must rise strictly. With
  // entries for items 2 and 5 it waits at the first until i is 2. Given as 5 and then 2, the
  // second entry would never match and its map would go unused.
  std::size_t next_caught = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto& [u, v, attrs] = items[i];
    const std::uint64_t s = resolve_or_create(u);
    const std::uint64_t t = u == v ? s : resolve_or_create(v);
    auto [stored, inserted] = emplace_edge(s, t);
    AttrMap* base = nullptr;
    // The entry is consumed even when the edge turns out to be new; its map is then ignored and
    // the item's own attributes are stored. `base` stays null for an item without an entry.
    if (next_caught < caught_up.size() && caught_up[next_caught].first == i) base = &caught_up[next_caught++].second;
    if (inserted) {
      *stored = std::move(attrs);
      ++created;
      continue;
    }
    // The call stands left of `||` so that it runs for every existing edge; the other way round,
    // the first catch-up would short-circuit all later ones. It precedes the merge so that the new
    // values land on the caught-up map.
    caught = detail::catch_up_stored(*stored, base) || caught;
    if (detail::merge_into(*stored, std::move(attrs))) changed = true;
  }
  // Catching up alone changes stored maps, so it takes one step to make stamped caches stale, but
  // writes no record.
  if (created == 0 && !changed) {
    if (caught) advance();
    return;
  }
  // Three new edges and one merged change move the revision by 3, not 4, as any step is enough to
  // outdate the caches. A batch that only merged takes 1 step and records a count of 0.
  advance(created == 0 ? 1 : created);
  record_batch("extend_edges_unrecorded", "batch_edge_count", created, room);
}

// Lets the shared commit code work on this store. `emplace` adds the entry and both row listings
// together, while `link` and `unlink` handle the rows alone. Several members reach pred_ directly,
// so turn_pred_rows() must have run before a commit starts.
struct DiGraph::BatchHooks {
  DiGraph& g;
  // The pair keeps its order, which is what makes (s, t) and (t, s) separate edges.
  static SlotPair key(std::uint64_t s, std::uint64_t t) noexcept { return {s, t}; }
  std::pair<AttrMap*, bool> emplace(std::uint64_t s, std::uint64_t t) { return g.emplace_edge(s, t); }
  void prefetch(std::uint64_t s, std::uint64_t t) const noexcept { g.prefetch_edge(s, t); }
  // link_new_edge, wholly or not at all.
  void link(std::uint64_t s, std::uint64_t t) {
    Row& out = g.succ_.row_mut(s);
    const std::size_t at_out = out.size();
    try {
      g.link_new_edge(s, t);
    } catch (...) {
      // The size test tells whether the failure came before or after the successor entry went in.
      // If the row grew from 3 to 4 and the predecessor side then threw, this brings it back to 3.
      if (out.size() > at_out) out.pop_back();
      throw;
    }
  }
  // What link adds besides the rows: nothing for an arc.
  void orient(std::uint64_t, std::uint64_t) const noexcept {}
  // The arc linked last in both its rows.
  void unlink(SlotPair key) noexcept {
    // Pops the last entry of each row without looking at it, so links must be undone newest first.
    // A self-loop loses one entry on each side, like any other arc.
    g.succ_.row_mut(key.first).pop_back();
    g.pred_.row_mut(key.second).pop_back();
  }
  void prefetch_link(std::uint64_t s, std::uint64_t t) const noexcept { g.prefetch_link(s, t); }
  // Validated slots: the rows exist.
  void prefetch_row_ends(std::uint64_t s, std::uint64_t t) const noexcept {
    // The rows are indexed without checks. The addresses hinted are one past the last entries,
    // where the next append writes if the row has capacity left; nothing is read there.
    const Row& out = g.succ_.rows()[s];
    const Row& in = g.pred_.rows()[t];
    qvx::runtime::detail::prefetch_line(out.data() + out.size());
    qvx::runtime::detail::prefetch_line(in.data() + in.size());
  }
};

void DiGraph::extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  // The hooks and the rows handed over below use pred_ itself, not pred_mut(), so a copy's pending
  // predecessor rows must be made first.
  turn_pred_rows();
  // The indices given are dense, yet are used as slots from here on. With slots 0 and 2 live,
  // dense index 1 means slot 2; after compaction that node is slot 1 and the two agree.
  compact_if_holes();
  // Without holes a dense index is its slot.
  detail::validate_indices(
      nodes_, pairs, [](const auto& p) { return p; }, kSourceIndex, kTargetIndex);
  const auto pair_at = [&](std::size_t i) { return pairs[i]; };
  std::uint64_t created;
  // The first attempt succeeds only for the whole batch, hence pairs.size() as its count. On
  // false, the second commit starts over with the same pairs and returns its own count, so it
  // relies on the first having placed none.
  if (detail::fresh_commit_pays(edge_store_, succ_.size(), pairs.size())) {
    created = detail::commit_distinct_fresh_pairs(edge_store_, succ_.rows_mut(), &pred_.rows_mut(), pairs.size(),
                                                  BatchHooks{*this}, pair_at, [] {})
                  ? pairs.size()
                  : detail::commit_fresh_edges(edge_store_, succ_.rows_mut(), &pred_.rows_mut(), pairs.size(),
                                               BatchHooks{*this}, pair_at, detail::kNoEdgeValue, [] {});
  } else {
    detail::reserve_more(edge_store_, pairs.size());
    created = detail::commit_index_edge_batch(edge_store_, pairs.size(), BatchHooks{*this}, pair_at, detail::kNoEdgeValue);
  }
  if (created == 0) return;
  advance(created);
  record_batch("extend_edges_unrecorded", "batch_edge_count", created, room);
}

// Shared by the recorded and unrecorded forms; it takes the revision steps itself and leaves the
// record to the caller. `created` is assigned only once a commit returns, so callers start it at
// zero. The maps in `items` may be moved from.
bool DiGraph::commit_index_attr_edges(std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>& items,
                                      std::uint64_t& created) {
  turn_pred_rows();
  compact_if_holes();
  detail::validate_indices(
      nodes_, items,
      [](const auto& t) {
        return std::pair{std::get<0>(t), std::get<1>(t)};
      },
      kSourceIndex, kTargetIndex);
  // Set through the callable from take_or_merge while the commit runs. It is declared outside the
  // try because the handler needs it too.
  bool changed = false;
  try {
    if (detail::fresh_commit_pays(edge_store_, succ_.size(), items.size())) {
      created = detail::commit_fresh_edges(
          edge_store_, succ_.rows_mut(), &pred_.rows_mut(), items.size(), BatchHooks{*this},
          [&](std::size_t i) { return std::pair{std::get<0>(items[i]), std::get<1>(items[i])}; },
          detail::take_or_merge(items, changed), [] {});
    } else {
      detail::reserve_more(edge_store_, items.size());
      // Each item names the one row it lengthens on each side: its source here, its target in the
      // next line. Items (0, 1) and (0, 2) name successor row 0 twice and predecessor rows 1 and 2
      // once each.
      detail::reserve_row_growth(succ_.rows_mut(), items.size(), [&](std::size_t i, auto&& add) { add(std::get<0>(items[i])); });
      detail::reserve_row_growth(pred_.rows_mut(), items.size(), [&](std::size_t i, auto&& add) { add(std::get<1>(items[i])); });
      created = detail::commit_index_edge_batch(
          edge_store_, items.size(), BatchHooks{*this},
          [&](std::size_t i) { return std::pair{std::get<0>(items[i]), std::get<1>(items[i])}; },
          detail::take_or_merge(items, changed));
    }
  } catch (...) {
    // The batch's edges were taken back; a value it merged into an edge stored before stays.
    if (changed) advance();
    throw;
  }
  if (created == 0 && !changed) return false;
  advance(created == 0 ? 1 : created);
  return true;
}

void DiGraph::extend_index_attr_edges_unrecorded(
    std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& items) {
  // Bulk loads of kernels: no record at all.
  std::uint64_t created = 0;
  // The result only matters for a record, so it is dropped; the revision has already moved if
  // anything changed.
  commit_index_attr_edges(items, created);
}

void DiGraph::extend_index_attr_edges_recorded(std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& items) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  std::uint64_t created = 0;
  // A batch that only changed values still gets its record, with a count of 0.
  if (commit_index_attr_edges(items, created)) record_batch("extend_edges_unrecorded", "batch_edge_count", created, room);
}

void DiGraph::extend_fresh_index_edges_unrecorded(
    std::vector<std::string>&& names, std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& edges) {
  turn_pred_rows();
  if (edge_store_.empty() && detail::forget_store_of_holes(nodes_, listener_)) {
    // These columns hold one entry per slot, so they are emptied together with the node table; the
    // check below requires both row sides to be empty.
    node_attr_maps_.clear();
    succ_.rows_mut().clear();
    pred_.rows_mut().clear();
  }
  // A store with content is left alone without an error, and `names` and `edges` have not been
  // consumed at this point.
  if (nodes_.live_count() != 0 || succ_.size() != 0 || pred_.size() != 0 || !edge_store_.empty()) return;
  detail::BatchRecordRoom room(runtime_policy_, 1, 2);
  // Read before `names` is moved into the table.
  const std::uint64_t n = names.size();
  // All of it made before any of it goes in: running out of memory here leaves the store empty, never
  // nodes without their rows.
  NodeTable table = NodeTable::from_names(std::move(names));
  std::vector<AttrMap> maps(n);
  std::vector<Row> succ(n), pred(n);
  // Table, maps and both row sides each come with n entries, so slot i has its name, map and rows
  // as soon as these moves are done.
  nodes_ = std::move(table);
  node_attr_maps_ = std::move(maps);
  succ_.rows_mut() = std::move(succ);
  pred_.rows_mut() = std::move(pred);
  // Items naming no node made here are skipped.
  std::erase_if(edges, [n](const auto& e) { return std::get<0>(e) >= n || std::get<1>(e) >= n; });
  bool changed = false;
  std::uint64_t created = 0;
  // Positions count the items kept by the filter above. With n = 3 and edges (0, 2), (1, 3), (2,
  // 1), the middle one is gone and position 1 gives (2, 1).
  const auto ends_at = [&](std::size_t i) { return std::pair{std::get<0>(edges[i]), std::get<1>(edges[i])}; };
  try {
    // Items without values (int pairs) are plain pairs: an empty map is what a new entry holds.
    const bool bare = std::ranges::all_of(edges, [](const auto& e) { return std::get<2>(e).empty(); });
    // `ends_at` passes on slots only, so this way is open just to batches whose maps are all
    // empty; otherwise their values would be lost. A false answer falls through to the general
    // commit, which gets the same edges with their maps.
    if (bare && detail::commit_distinct_fresh_pairs(edge_store_, succ_.rows_mut(), &pred_.rows_mut(), edges.size(),
                                                    BatchHooks{*this}, ends_at, [] {}))
      created = edges.size();
    else
      created = detail::commit_fresh_edges(edge_store_, succ_.rows_mut(), &pred_.rows_mut(), edges.size(),
                                           BatchHooks{*this}, ends_at, detail::take_or_merge(edges, changed), [] {});
  } catch (...) {
    advance(n);  // the batch's edges were taken back; the nodes made here stay
    throw;
  }
  if (n == 0 && created == 0 && !changed) return;
  // One step per node and one per edge: 3 nodes and 2 edges move the revision by 5. Merged values
  // need no step of their own, since the store began without edges and a merge can only follow an
  // edge made here.
  advance(n);
  advance(created);
  EvidenceTerms ev;
  ev.push_back(term("batch_node_count", room.count_text(n), -1.0));
  ev.push_back(term("batch_edge_count", room.count_text(created), -1.0));
  record_decision(RecordText::fixed("extend_fresh_index_edges_unrecorded"), false, std::move(ev), 0.0);
}

}  // namespace qvx_classes
