// Single mutations of the MultiDiGraph store: add_node and add_edge are judged and recorded by the
// store's policy, the rest write no record. add_edge and remove_edge keep a current dense pair
// index exact instead of leaving it stale.

#include <cassert>
#include <new>

#include "classes/detail/created_ends.hpp"
#include "classes/detail/decimal_node_run.hpp"
#include "classes/detail/edge_admission.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/fail_closed.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/detail/keyed_row_adds.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "runtime/label_room.hpp"

namespace qvx_classes {

using detail::bool_text;
using detail::count_text;
using detail::term;
using qvx::runtime::AttrMap;
using qvx::runtime::RecordText;

MultiDiGraph::Upserted MultiDiGraph::upsert_node(std::string_view name, AttrMap attrs) {
  turn_pred_rows();
  if (const auto slot = nodes_.slot_of(name)) {
    AttrMap& stored = node_attr_maps_[*slot];
    const bool changed = detail::merge_into(stored, std::move(attrs));
    if (changed) advance();
    return {changed, true, stored.size()};
  }
  const std::uint64_t count = attrs.size();
  create_node(name, std::move(attrs));
  advance();
  return {true, false, count};
}

std::optional<AttrMap> MultiDiGraph::ensure_node(std::string_view name, AttrMap attrs) {
  turn_pred_rows();
  if (const auto slot = nodes_.slot_of(name)) {
    AttrMap old = std::move(node_attr_maps_[*slot]);
    node_attr_maps_[*slot] = std::move(attrs);
    return old;
  }
  create_node(name, std::move(attrs));
  return std::nullopt;
}

MultiDiGraph::DecisionAction MultiDiGraph::add_node(std::string_view name, AttrMap attrs) {
  runtime_policy_.decision_log().reserve_next();  // the record's room, before the change
  qvx::runtime::LabelRoom::ensure();  // and its labels past the static ones
  const Upserted up = upsert_node(name, std::move(attrs));
  EvidenceTerms ev;
  ev.push_back(term("node_preexisting", bool_text(up.preexisting), -3.0));
  ev.push_back(term("attrs_count", count_text(up.attr_count), -1.0));
  return record_decision(RecordText::fixed("add_node"), false, std::move(ev), 0.0);
}

void MultiDiGraph::add_decimal_nodes(std::uint64_t count, std::uint64_t& done) {
  turn_pred_rows();
  detail::add_decimal_node_run(runtime_policy_, count, done, [this](std::string_view name) -> std::optional<std::uint64_t> {
    // As add_node(name, {}): a present node keeps its attributes and the revision.
    if (const auto slot = nodes_.slot_of(name)) return node_attr_maps_[*slot].size();
    create_node(name, AttrMap());
    advance();
    return std::nullopt;
  });
}

namespace {

constexpr std::string_view kCreatedSignals[2] = {"source_autocreated", "target_autocreated"};

// The key a keyless add_edge chooses on a pair with edges: its key count, stepped past keys in use.
std::uint64_t next_free_key(const KeyedCell& cell) {
  std::uint64_t k = cell.size();
  while (cell.contains(k)) ++k;
  return k;
}

}  // namespace

// 0 for a pair without edges.
std::uint64_t MultiDiGraph::choose_key(std::uint64_t s, std::uint64_t t) const {
  const KeyedCell* cell = edge_store_.get(SlotPair{s, t});
  return cell ? next_free_key(*cell) : 0;
}

void MultiDiGraph::prefetch_edge(std::uint64_t s, std::uint64_t t) const noexcept {
  edge_store_.prefetch(edge_store_.hash_of(SlotPair{s, t}));
  qvx::runtime::detail::prefetch_line(&succ_[s]);
  if (!pred_turn_.pending()) qvx::runtime::detail::prefetch_line(&pred_[t]);
}

std::uint64_t MultiDiGraph::add_edge(std::string_view u, std::string_view v, std::optional<std::uint64_t> key,
                                     AttrMap attrs) {
  const auto su = nodes_.slot_of(u);
  const auto sv = u == v ? su : nodes_.slot_of(v);
  return add_edge_found(u, su, v, sv, key, std::move(attrs));
}

std::uint64_t MultiDiGraph::add_edge_found(std::string_view u, std::optional<std::uint64_t> su, std::string_view v,
                                           std::optional<std::uint64_t> sv, std::optional<std::uint64_t> key,
                                           AttrMap attrs) {
  turn_pred_rows();
  const std::uint64_t revision_at_start = revision_;
  const bool self_loop = u == v;
  const double p = detail::admit_edge_or_throw(*this, runtime_policy_, attrs, self_loop);
  runtime_policy_.decision_log().reserve_next();  // the record's room, before the change
  qvx::runtime::LabelRoom::ensure();  // and its labels past the static ones
  // Slots are never renumbered by a creation, so the one found for v stays its slot.
  auto found = [&](std::string_view name, std::optional<std::uint64_t> slot) {
    if (slot) return std::pair{*slot, false};
    const std::uint64_t made = create_node(name, AttrMap());
    advance();
    return std::pair{made, true};
  };
  bool s_created = false, t_created = false;
  const auto [k, key_count] = detail::make_ends_then(
      self_loop, [&] { return end_mark(); }, [&](int i) { return i == 0 ? found(u, su) : found(v, sv); },
      [&](std::uint64_t, const EndMark& m) { take_back_new_end(m); },
      [&](auto a, auto b) {
        s_created = a.second;
        t_created = b.second;
        return place_edge(revision_at_start, a.first, b.first, key, std::move(attrs));
      });
  // Written straight into the ledger's record (its room made above): no list of its own per edge.
  runtime_policy_.record_decision_with(RecordText::fixed("add_edge"), p, false, [&](EvidenceTerms& ev) {
    detail::write_keyed_add_edge_evidence(ev, k, key_count, kCreatedSignals, s_created, t_created);
  });
  return k;
}

void MultiDiGraph::take_back_new_end(const EndMark& m) noexcept {
  nodes_.take_back_newest(m.decimal);
  node_attr_maps_.pop_back();
  succ_.pop_back();
  pred_.pop_back();
  revision_ = m.revision;
}

std::pair<std::uint64_t, std::uint64_t> MultiDiGraph::place_edge(std::uint64_t revision_at_start, std::uint64_t s,
                                                                 std::uint64_t t, std::optional<std::uint64_t> key,
                                                                 AttrMap attrs) {
  turn_pred_rows();
  // One edge-store probe serves the key choice, the insertion and the key count.
  auto [cell, pair_added] = edge_store_.try_emplace(SlotPair{s, t}, key.value_or(0), AttrMap());
  return place_edge_in(revision_at_start, s, t, key, std::move(attrs), *cell, pair_added);
}

std::pair<std::uint64_t, std::uint64_t> MultiDiGraph::place_edge_in(std::uint64_t revision_at_start, std::uint64_t s,
                                                                    std::uint64_t t, std::optional<std::uint64_t> key,
                                                                    AttrMap attrs, KeyedCell& pair_cell,
                                                                    bool pair_added) {
  KeyedCell* cell = &pair_cell;
  std::uint64_t k = key.value_or(0);
  bool key_new = pair_added;
  if (!pair_added) {
    if (!key) k = next_free_key(*cell);
    key_new = !cell->contains(k);
    if (key_new) cell->insert(k, AttrMap());
  }
  if (key_new) ++edge_count_;
  AttrMap* stored = cell->get_mut(k);
  bool changed = key_new;
  if (key_new)
    *stored = std::move(attrs);
  else
    changed = detail::merge_into(*stored, std::move(attrs));
  const std::uint64_t key_count = cell->size();
  try {
    detail::add_row_entry(succ_[s], t, k, pair_added, add_row_key);
    detail::add_row_entry(pred_[t], s, k, pair_added, add_row_key);
  } catch (...) {
    // Memory ran out listing a new key in the rows: the key goes from both rows and the store, so
    // no edge is left that the rows miss.
    if (key_new) {
      remove_row_key(succ_[s], t, k);
      remove_row_key(pred_[t], s, k);
      --edge_count_;
      if (pair_added)
        edge_store_.swap_remove(SlotPair{s, t});  // the last pair, never reported
      else
        cell->remove(k);
    }
    throw;
  }
  if (changed) advance();
  note_arc_change(revision_at_start, s, t, key_new ? 1 : 0);
  note_edge_added(revision_at_start, s, t, pair_added, edge_store_.size() - 1);
  return {k, key_count};
}

void MultiDiGraph::note_edge_added(std::uint64_t revision_at_start, std::uint64_t s, std::uint64_t t, bool pair_added,
                                   std::uint64_t last_position) {
  DensePairIndex* index = pair_index_.patch_exclusive(revision_at_start);
  if (!index) return;
  if (pair_added) {
    const auto a = nodes_.index_of(*nodes_.name_in_slot(s));
    const auto b = nodes_.index_of(*nodes_.name_in_slot(t));
    if (!a || !b) {
      pair_index_.reset_exclusive();
      return;
    }
    (*index)[SlotPair{*a, *b}] = last_position;
  }
  pair_index_.restamp(revision_);
}

namespace {

// Same size and every stored attribute given with an equal value (order ignored).
bool same_map(const AttrMap& stored, const AttrMap& given) {
  return stored.size() == given.size() && !detail::merge_changes(stored, given);
}

}  // namespace

bool MultiDiGraph::replace_edge_attrs(std::string_view u, std::string_view v, std::uint64_t key, AttrMap attrs) {
  const auto p = pair_of(u, v);
  return p && replace_edge_attrs_slots(p->first, p->second, key, std::move(attrs));
}

bool MultiDiGraph::replace_edge_attrs_slots(std::uint64_t s, std::uint64_t t, std::uint64_t key, AttrMap attrs) {
  KeyedCell* cell = edge_store_.get_mut(SlotPair{s, t});
  AttrMap* stored = cell ? cell->get_mut(key) : nullptr;
  if (!stored) return false;
  if (!same_map(*stored, attrs)) {
    *stored = std::move(attrs);
    advance();
  }
  return true;
}

bool MultiDiGraph::replace_node_attrs(std::string_view name, AttrMap attrs) {
  const auto slot = nodes_.slot_of(name);
  if (!slot) return false;
  AttrMap& stored = node_attr_maps_[*slot];
  if (!same_map(stored, attrs)) {
    stored = std::move(attrs);
    advance();
  }
  return true;
}

bool MultiDiGraph::remove_edge(std::string_view u, std::string_view v, std::optional<std::uint64_t> key) {
  const std::uint64_t revision_at_start = revision_;
  const auto p = pair_of(u, v);
  if (!p) return false;
  const KeyedCell* found = edge_store_.get(*p);
  if (!found) return false;
  const std::uint64_t k = key ? *key : found->last_key();
  if (!found->contains(k)) return false;
  turn_pred_rows();
  // A copy may share the edge entries and their buckets, and a row may hold the pair's keys as a
  // run that loses a middle key: both are made ready before the first change, so that memory
  // running out leaves the edge in, the count and rows untouched.
  edge_store_.own_for_change();
  ready_row_key_removal(succ_[p->first], p->second, k);
  ready_row_key_removal(pred_[p->second], p->first, k);
  KeyedCell* cell = edge_store_.get_mut(*p);
  const bool emptied = cell->size() == 1;
  cell->remove(k);
  --edge_count_;
  std::optional<std::uint64_t> freed;  // the position a removed pair leaves
  if (emptied) {
    freed = *edge_store_.index_of(*p);
    edge_store_.swap_remove(*p);
  }
  remove_row_key(succ_[p->first], p->second, k);
  remove_row_key(pred_[p->second], p->first, k);
  advance();
  note_arc_change(revision_at_start, p->first, p->second, -1);

  DensePairIndex* index = pair_index_.patch_exclusive(revision_at_start);
  if (!index) return true;
  if (freed) {
    const auto a = nodes_.index_of(u);
    const auto b = nodes_.index_of(v);
    if (!a || !b) {
      pair_index_.reset_exclusive();
      return true;
    }
    index->erase(SlotPair{*a, *b});
    if (*freed < edge_store_.size()) {
      const SlotPair moved = edge_store_.at_position(*freed).first;
      const auto ma = nodes_.index_of(*nodes_.name_in_slot(moved.first));
      const auto mb = nodes_.index_of(*nodes_.name_in_slot(moved.second));
      if (!ma || !mb) {
        pair_index_.reset_exclusive();
        return true;
      }
      (*index)[SlotPair{*ma, *mb}] = *freed;
    }
  }
  pair_index_.restamp(revision_);
  return true;
}

bool MultiDiGraph::remove_node(std::string_view name) {
  turn_pred_rows();
  const auto found = nodes_.slot_of(name);
  if (!found) return false;
  const std::uint64_t slot = *found;
  // The edge store and the neighbours' rows made their own (a copy may share their buckets): the
  // removals below cannot then run out of memory half-way.
  edge_store_.own_for_change();
  for (const auto& [v, keys] : succ_[slot])
    if (v != slot) pred_[v].own_for_change();
  for (const auto& [w, keys] : pred_[slot])
    if (w != slot) succ_[w].own_for_change();
  KeyedRow out = std::move(succ_[slot]);
  KeyedRow in = std::move(pred_[slot]);
  succ_[slot] = KeyedRow();
  pred_[slot] = KeyedRow();
  std::uint64_t total = 0;
  for (const auto& [v, keys] : out) {
    if (v != slot) pred_[v].shift_remove(slot);
    if (auto cell = edge_store_.swap_remove(SlotPair{slot, v})) total += cell->size();
  }
  for (const auto& [w, keys] : in) {
    if (w == slot) continue;
    succ_[w].shift_remove(slot);
    if (auto cell = edge_store_.swap_remove(SlotPair{w, slot})) total += cell->size();
  }
  edge_count_ -= total;
  const auto removal = nodes_.remove(name);
  if (!removal) qvx::internal_failure("contains_key reported this node present");
  release_removed_slot(*removal);
  advance();
  compact_if_sparse();
  return true;
}

void MultiDiGraph::release_removed_slot(const NodeTable::Removal& removal) {
  turn_pred_rows();
  if (removal.popped) {
    node_attr_maps_.pop_back();
    succ_.pop_back();
    pred_.pop_back();
  } else {
    node_attr_maps_[removal.slot] = AttrMap();
  }
  // Mirrors by slot let go of the node before a compaction renumbers the slots.
  listener_.node_removed(removal.slot);
}

void MultiDiGraph::compact_if_sparse() {
  turn_pred_rows();
  const std::uint64_t live = nodes_.live_count();
  if (live >= nodes_.slot_count() - live) return;
  // The removal before it is complete: a compaction that runs out of memory changes nothing and
  // leaves the holes to the next removal.
  try {
    compact_nodes();
  } catch (const std::bad_alloc&) {
  } catch (const qvx::Error& e) {
    if (e.kind() != qvx::ErrorKind::Memory) throw;
  }
}

void MultiDiGraph::clear_edges() {
  if (edge_count_ == 0) return;
  edge_store_.clear();
  listener_.edges_cleared();
  for (auto& row : succ_) row.clear();
  // Rows still to be made turn into empty ones now: nothing to make first.
  if (!pred_turn_.pending())
    for (auto& row : pred_) row.clear();
  edge_count_ = 0;
  advance();
}

}  // namespace qvx_classes
