// Single-item mutations of the MultiGraph store with their decision records.

#include <algorithm>

#include "classes/multigraph_store.hpp"
#include "classes/detail/created_ends.hpp"
#include "classes/detail/decimal_node_run.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "runtime/label_room.hpp"
#include "runtime/index_label.hpp"

namespace qvx_classes {

namespace {


// Labels of small numbers come from a static table and need no copy; larger ones take the room
// that reserve_next made before the change.
RecordText label_text(std::uint64_t n) { return qvx::runtime::LabelRoom::text(n); }

RecordText bool_text(bool b) noexcept { return RecordText::fixed(b ? "true" : "false"); }

EvidenceTerm term(std::string_view signal, RecordText value, double llr) {
  return EvidenceTerm{RecordText::fixed(signal), std::move(value), llr};
}

constexpr Refusal kIncompatibleEdge{"add_edge", "incompatible edge metadata"};
constexpr std::string_view kCreatedSignals[2] = {"left_autocreated", "right_autocreated"};

bool merge_would_change(const AttrMap& stored, const AttrMap& incoming) {
  for (const AttrMap::Entry& e : incoming)
    if (qvx::runtime::attr_map_differs_at(stored, e.key(), e.value())) return true;
  return false;
}

}  // namespace

// `u` and `v` may be borrowed from this store's own names, which creating a node can move: both are
// resolved before anything is created, and neither is read after a creation.
MultiGraph::Endpoints MultiGraph::ensure_endpoints(std::string_view u, std::string_view v) {
  const bool same = u == v;
  const auto found_u = nodes_.slot_of(u);
  const auto found_v = same ? found_u : nodes_.slot_of(v);
  Endpoints e{};
  e.left_created = !found_u;
  e.su = found_u ? *found_u : ensure_node_slot(u);
  if (same) {
    e.sv = e.su;
    e.right_created = e.left_created;
    return e;
  }
  e.right_created = !found_v;
  e.sv = found_v ? *found_v : ensure_node_slot(v);
  return e;
}

void MultiGraph::prefetch_edge(std::uint64_t a, std::uint64_t b) const noexcept {
  edge_store_.prefetch(edge_store_.hash_of(SlotPair{std::min(a, b), std::max(a, b)}));
  // Pending rows are not made for a hint.
  if (rows_turn_.pending()) return;
  qvx::runtime::detail::prefetch_line(&rows_[a]);
  qvx::runtime::detail::prefetch_line(&rows_[b]);
}

bool MultiGraph::would_refuse_edge(std::string_view u, std::string_view v, const AttrMap& attrs) const noexcept {
  return detail::edge_would_be_refused(runtime_policy_, attrs, u == v);
}

DecisionAction MultiGraph::add_node(std::string_view name, AttrMap attrs) {
  ready_rows();
  runtime_policy_.decision_log().reserve_next();  // the record's room, before the change
  qvx::runtime::LabelRoom::ensure();  // and its labels past the static ones
  const Upserted up = upsert_node(name, std::move(attrs));
  if (up.changed) advance_revision(1);
  EvidenceTerms ev;
  ev.push_back(term("node_preexisting", bool_text(up.preexisting), -3.0));
  ev.push_back(term("attrs_count", label_text(up.attr_count), -1.0));
  return record_decision("add_node", 0.0, false, std::move(ev));
}

void MultiGraph::add_decimal_nodes(std::uint64_t count, std::uint64_t& done) {
  ready_rows();
  detail::add_decimal_node_run(runtime_policy_, count, done, [this](std::string_view name) -> std::optional<std::uint64_t> {
    // As add_node(name, {}): a present node keeps its attributes and the revision.
    if (const auto slot = nodes_.slot_of(name)) return node_attr_maps_[*slot].size();
    create_node_slot(name);
    advance_revision(1);
    return std::nullopt;
  });
}

std::optional<double> MultiGraph::admit_edge(const AttrMap& attrs, bool self_loop) {
  if (attrs.has_reserved_key()) {
    EvidenceTerms ev;
    ev.push_back(term("unknown_incompatible_feature", bool_text(true), 12.0));
    record_decision("add_edge", 1.0, true, std::move(ev));
    return std::nullopt;
  }
  const double x = self_loop ? 0.22 : 0.08;
  const qvx::runtime::LossMatrix& losses = runtime_policy_.loss_matrix();
  const double cost = x * losses.allow_false_negative;
  const bool allowed = cost <= losses.validate_cost && cost <= (1.0 - x) * losses.reject_false_positive;
  if (!allowed) {
    EvidenceTerms ev;
    ev.push_back(term("unknown_incompatible_feature", bool_text(false), 12.0));
    record_decision("add_edge", x, false, std::move(ev));
    return std::nullopt;
  }
  return x;
}

MultiGraph::AddEdgeResult MultiGraph::add_edge(std::string_view u, std::string_view v, std::optional<std::uint64_t> key,
                                               AttrMap attrs) {
  ready_rows();
  // Both ends are resolved before anything is made (see ensure_endpoints).
  const auto su = nodes_.slot_of(u);
  const auto sv = u == v ? su : nodes_.slot_of(v);
  return add_edge_found(u, su, v, sv, key, std::move(attrs));
}

MultiGraph::AddEdgeResult MultiGraph::add_edge_found(std::string_view u, std::optional<std::uint64_t> su,
                                                     std::string_view v, std::optional<std::uint64_t> sv,
                                                     std::optional<std::uint64_t> key, AttrMap attrs) {
  ready_rows();
  const bool self_loop = u == v;
  const auto x = admit_edge(attrs, self_loop);
  if (!x) return kIncompatibleEdge;
  runtime_policy_.decision_log().reserve_next();  // the record's room, before the change
  qvx::runtime::LabelRoom::ensure();  // and its labels past the static ones
  const std::uint64_t r0 = revision_;
  return detail::make_ends_then(
      self_loop, [&] { return end_mark(); },
      [&](int i) {
        const std::optional<std::uint64_t>& found = i == 0 ? su : sv;
        return found ? std::pair{*found, false} : std::pair{create_node_slot(i == 0 ? u : v), true};
      },
      [&](std::uint64_t slot, const EndMark& m) { take_back_new_end(slot, m); },
      [&](auto a, auto b) {
        return add_admitted_edge(r0, Endpoints{a.first, b.first, a.second, b.second}, key, std::move(attrs), *x);
      });
}

void MultiGraph::take_back_new_end(std::uint64_t slot, const EndMark& m) noexcept {
  const bool appended = nodes_.slot_count() > m.slots;
  nodes_.take_back_newest(MultiNodeTable::Inserted{slot, appended}, m.decimal);
  if (appended) {
    rows_.pop_back();  // made already: the addition being taken back went through rows()
    node_attr_maps_.pop_back();
  }
  revision_ = m.revision;
}

std::uint64_t MultiGraph::add_admitted_edge(std::uint64_t r0, const Endpoints& ends, std::optional<std::uint64_t> key,
                                            AttrMap attrs, double x) {
  const auto [k, keys_after] = place_admitted_edge(r0, ends, key, std::move(attrs));
  // Written straight into the ledger's record: no list of its own per edge.
  runtime_policy_.record_decision_with(RecordText::fixed("add_edge"), x, false, [&](EvidenceTerms& ev) {
    detail::write_keyed_add_edge_evidence(ev, k, keys_after, kCreatedSignals, ends.left_created, ends.right_created);
  });
  return k;
}

std::pair<std::uint64_t, std::uint64_t> MultiGraph::place_admitted_edge(std::uint64_t r0, const Endpoints& ends,
                                                                        std::optional<std::uint64_t> key,
                                                                        AttrMap attrs) {
  const std::uint64_t su = ends.su, sv = ends.sv;
  const bool self_loop = su == sv;
  const bool left_created = ends.left_created, right_created = ends.right_created;
  advance_revision(std::uint64_t{left_created} + std::uint64_t{right_created && !self_loop});
  if (!nodes_.is_live(su) || !nodes_.is_live(sv)) qvx::internal_failure("autocreated above");
  const SlotPair pair{std::min(su, sv), std::max(su, sv)};
  // One edge-store probe serves the key choice, the insertion and the key count: a new pair's cell
  // is made with the key it takes (the given one, else 0).
  auto [found, pair_added] = edge_store_.try_emplace(pair, key.value_or(0), AttrMap());
  return place_admitted_edge_in(r0, ends, key, std::move(attrs), *found, pair_added);
}

std::pair<std::uint64_t, std::uint64_t> MultiGraph::place_admitted_edge_in(std::uint64_t r0, const Endpoints& ends,
                                                                           std::optional<std::uint64_t> key,
                                                                           AttrMap attrs, KeyedCell& pair_cell,
                                                                           bool pair_added) {
  const std::uint64_t su = ends.su, sv = ends.sv;
  const bool self_loop = su == sv;
  const bool left_created = ends.left_created, right_created = ends.right_created;
  KeyedCell* cell = &pair_cell;
  std::uint64_t k;
  if (key) {
    k = *key;
  } else if (pair_added) {
    k = 0;
  } else {
    k = cell->size();
    while (cell->contains(k)) ++k;
  }
  const bool pair_new = pair_added || cell->size() == 0;
  const AttrMap* stored = pair_added ? nullptr : cell->get(k);
  const bool changed = pair_new || !stored || (!attrs.empty() && merge_would_change(*stored, attrs));
  bool fresh = true;
  std::uint64_t keys_after = 1;
  if (!pair_added) {
    fresh = cell->insert(k, std::move(attrs));
    keys_after = cell->size();
  } else {
    *cell->get_mut(k) = std::move(attrs);
  }
  if (fresh) {
    try {
      if (pair_added) {  // a new pair: neither row lists the other end yet
        rows()[su].append_absent(sv, k);
        if (!self_loop) rows()[sv].append_absent(su, k);
      } else {
        add_row_key(rows()[su], sv, k);
        if (!self_loop) add_row_key(rows()[sv], su, k);
      }
    } catch (...) {
      // Memory ran out listing the new key in the rows: the key goes from the rows and the store,
      // so no edge is left that the rows miss.
      remove_row_key(rows()[su], sv, k);
      if (!self_loop) remove_row_key(rows()[sv], su, k);
      if (pair_added)
        edge_store_.swap_remove(SlotPair{std::min(su, sv), std::max(su, sv)});  // the last pair, never reported
      else
        cell->remove(k);
      throw;
    }
    ++key_total_;
    ++edge_count_;
  }
  if (changed) advance_revision(1);
  // Without a cached picture there is nothing to patch (and no names to look up).
  if (revision_ != r0 && int_adj_cache_.holds_value_exclusive()) {
    const IntAdjChange change{
        IntAdjChange::Kind::Added, left_created, right_created, pair_new, false, *nodes_.name_in_slot(su),
        *nodes_.name_in_slot(sv)};
    patch_int_adj_cache(r0, change);
  }
  return {k, keys_after};
}

MultiGraph::UnrecordedInsert MultiGraph::insert_keyed_edge_unrecorded(std::string_view u, std::string_view v,
                                                                      std::uint64_t key, AttrMap attrs) {
  ready_rows();
  const auto [su, sv, left_created, right_created] = ensure_endpoints(u, v);
  if (edge_store_.contains(SlotPair{std::min(su, sv), std::max(su, sv)})) return {false, key};
  insert_keyed_edge(su, sv, key, std::move(attrs));
  ++edge_count_;
  advance_revision(1);
  return {true, key};
}

bool MultiGraph::remove_edge(std::string_view u, std::string_view v, std::optional<std::uint64_t> key) {
  ready_rows();
  const auto pair = pair_of(u, v);
  if (!pair) return false;
  const KeyedCell* found = edge_store_.get(*pair);
  if (!found || found->size() == 0) return false;
  const std::uint64_t k = key ? *key : found->last_key();
  if (!found->contains(k)) return false;
  // The pair's slots, in the order the names were given.
  const std::uint64_t su = *nodes_.slot_of(u);
  const std::uint64_t sv = u == v ? su : *nodes_.slot_of(v);
  // A copy may share the edge entries and their buckets, and a row may hold the pair's keys as a
  // run that loses a middle key: both are made ready before the first change, so that memory
  // running out leaves the edge in, the counts and rows untouched.
  edge_store_.own_for_change();
  ready_row_key_removal(rows()[su], sv, k);
  if (su != sv) ready_row_key_removal(rows()[sv], su, k);
  KeyedCell* cell = edge_store_.get_mut(*pair);
  if (!cell->remove(k)) qvx::internal_failure("a key the cell holds is removed");
  --key_total_;
  const bool emptied = cell->is_inline() || cell->size() == 0;
  if (emptied) edge_store_.swap_remove(*pair);
  remove_row_key(rows()[su], sv, k);
  if (su != sv) remove_row_key(rows()[sv], su, k);
  --edge_count_;
  const std::uint64_t r0 = revision_;
  advance_revision(1);
  IntAdjChange change{IntAdjChange::Kind::Removed, false, false, false, emptied, u, v};
  patch_int_adj_cache(r0, change);
  return true;
}

bool MultiGraph::remove_node(std::string_view name) {
  ready_rows();
  const auto slot = nodes_.slot_of(name);
  if (!slot) return false;
  const std::uint64_t s = *slot;
  // The edge store and the neighbours' rows made their own (a copy may share their buckets): the
  // removals below cannot then run out of memory half-way.
  edge_store_.own_for_change();
  for (const auto& [t, keys] : rows()[s])
    if (t != s) rows()[t].own_for_change();
  // The node table first: its removal makes its room before it changes, and nothing after allocates.
  nodes_.remove(name);
  MultiRow row = std::move(rows()[s]);
  rows()[s] = MultiRow();
  for (const auto& [t, keys] : row) {
    if (t != s) rows()[t].shift_remove(s);
    if (auto cell = edge_store_.swap_remove(SlotPair{std::min(s, t), std::max(s, t)})) key_total_ -= cell->size();
  }
  node_attr_maps_[s] = AttrMap();
  edge_count_ = key_total_;
  advance_revision(1);
  // The slot is free for the next node: mirrors by slot let go of what they kept there.
  listener_.node_removed(s);
  return true;
}

void MultiGraph::remove_nodes(const std::vector<std::uint64_t>& slots) {
  ready_rows();
  nodes_.remove_slots(slots);
}

std::uint64_t MultiGraph::remove_nodes_from(const std::vector<std::string_view>& names) {
  ready_rows();
  std::vector<std::uint64_t> doomed;
  // A few names are told apart by a scan of those already doomed: a flag per slot would make every
  // small batch pay for the whole graph.
  constexpr std::size_t kScanUpTo = 32;
  const bool flagged = names.size() > kScanUpTo;
  std::vector<char> flags(flagged ? rows().size() : 0, 0);
  auto is_doomed = [&](std::uint64_t s) {
    return flagged ? flags[s] != 0 : std::find(doomed.begin(), doomed.end(), s) != doomed.end();
  };
  for (std::string_view n : names) {
    auto s = nodes_.slot_of(n);
    if (!s || is_doomed(*s)) continue;
    if (flagged) flags[*s] = 1;
    doomed.push_back(*s);
  }
  if (doomed.empty()) return 0;
  edge_store_.own_for_change();  // the removals below cannot then run out of memory half-way
  for (std::uint64_t s : doomed)
    for (const auto& [t, keys] : rows()[s])
      if (!is_doomed(t)) rows()[t].own_for_change();
  remove_nodes(doomed);  // the node table first, as in remove_node
  for (std::uint64_t s : doomed) {
    for (const auto& [t, keys] : rows()[s]) {
      // A pair of two doomed nodes went with the first of them.
      if (auto cell = edge_store_.swap_remove(SlotPair{std::min(s, t), std::max(s, t)})) key_total_ -= cell->size();
      if (!is_doomed(t)) rows()[t].shift_remove(s);
    }
    rows()[s] = MultiRow();
  }
  for (std::uint64_t s : doomed) {
    node_attr_maps_[s] = AttrMap();
    listener_.node_removed(s);
  }
  edge_count_ = key_total_;
  advance_revision(doomed.size());
  return doomed.size();
}

void MultiGraph::clear_edges() {
  ready_rows();
  if (edge_count_ == 0) return;
  edge_store_.clear();
  listener_.edges_cleared();
  for (MultiRow& r : rows()) r = MultiRow();
  key_total_ = 0;
  edge_count_ = 0;
  advance_revision(1);
}

bool MultiGraph::replace_edge_attrs(std::string_view u, std::string_view v, std::uint64_t key, AttrMap attrs) {
  const auto pair = pair_of(u, v);
  return pair && replace_edge_attrs_slots(pair->first, pair->second, key, std::move(attrs));
}

bool MultiGraph::replace_edge_attrs_slots(std::uint64_t a, std::uint64_t b, std::uint64_t key, AttrMap attrs) {
  KeyedCell* cell = edge_store_.get_mut(SlotPair{std::min(a, b), std::max(a, b)});
  AttrMap* stored = cell ? cell->get_mut(key) : nullptr;
  if (!stored) return false;
  if (*stored == attrs) return true;
  *stored = std::move(attrs);
  advance_revision(1);
  return true;
}

bool MultiGraph::replace_node_attrs(std::string_view name, AttrMap attrs) {
  const auto slot = nodes_.slot_of(name);
  if (!slot) return false;
  AttrMap& stored = node_attr_maps_[*slot];
  if (stored == attrs) return true;
  stored = std::move(attrs);
  advance_revision(1);
  return true;
}

void MultiGraph::patch_int_adj_cache(std::uint64_t r0, const IntAdjChange& change) {
  // An empty or stale cache stays as it is; checking that first keeps the
  // lookups off the common path.
  IntAdjRows* rows = int_adj_cache_.patch_exclusive(r0);
  if (!rows) return;
  const bool rows_change = change.kind == IntAdjChange::Kind::Added ? change.pair_new : change.pair_emptied;
  std::optional<std::uint64_t> du, dv;
  if (rows_change) {
    du = nodes_.index_of(change.u);
    dv = change.u == change.v ? du : nodes_.index_of(change.v);
    if (!du || !dv) {
      int_adj_cache_.clear();
      return;
    }
  }
  if (change.kind == IntAdjChange::Kind::Added) {
    if (change.left_created) rows->emplace_back();
    if (change.right_created && change.u != change.v) rows->emplace_back();
    if (rows_change) {
      if (*du >= rows->size() || *dv >= rows->size()) {
        int_adj_cache_.clear();
        return;
      }
      (*rows)[*du].push_back(*dv);
      if (*du != *dv) (*rows)[*dv].push_back(*du);
    }
  } else if (rows_change) {
    auto drop_first = [&](std::uint64_t row, std::uint64_t value) {
      if (row >= rows->size()) return false;
      auto& r = (*rows)[row];
      auto it = std::find(r.begin(), r.end(), value);
      if (it == r.end()) return false;
      r.erase(it);
      return true;
    };
    if (!drop_first(*du, *dv) || (*du != *dv && !drop_first(*dv, *du))) {
      int_adj_cache_.clear();
      return;
    }
  }
  int_adj_cache_.restamp(revision_);
}

}  // namespace qvx_classes
