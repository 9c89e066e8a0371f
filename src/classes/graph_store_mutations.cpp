// Single mutations of the Graph store, each judged and recorded by the store's policy where stated.

#include <algorithm>

#include "classes/detail/created_ends.hpp"
#include "classes/detail/decimal_node_run.hpp"
#include "classes/detail/edge_admission.hpp"
#include "classes/detail/edge_catch_up.hpp"
#include "classes/detail/found_edge_runs.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/fail_closed.hpp"
#include "classes/graph_store.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "runtime/label_room.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;
using qvx::runtime::RecordText;
using detail::bool_text;
using detail::count_text;
using detail::term;
using detail::insert_missing_defaults;
using detail::merge_changes;

// Looks the name up under a hash the caller has already computed, and creates the node with no
// attributes when it is absent. The flag is true just for a node made here, which also moves the
// revision on; finding an existing node changes nothing.
std::pair<std::uint64_t, bool> Graph::ensure_node_hashed(std::string_view name, std::uint64_t hash) {
  if (auto slot = nodes_.slot_of_hashed(name, hash)) return {*slot, false};
  const std::uint64_t slot = create_node_hashed(name, hash, AttrMap());
  advance();
  return {slot, true};
}

// Undoes one node creation by popping the last entry of the node table, the attribute column and
// the row table, then putting back the revision held in the mark. The node must therefore be the
// newest one and the mark must date from before it was made; popping after a later node was added
// would remove that one instead.
void Graph::take_back_new_end(const EndMark& m) noexcept {
  nodes_.take_back_newest(m.decimal);
  node_attr_maps_.pop_back();
  adj_.rows_mut().pop_back();
  revision_ = m.revision;
}

// Adds a node or merges attributes into an existing one. A new node moves the revision, an
// existing one does so only if the merge changes something, and a decision is recorded in both
// cases. The recorded count is the node's total after the call: {a: 1} stored and {a: 1, b: 2}
// given records 2.
Graph::DecisionAction Graph::add_node(std::string_view name, AttrMap attrs) {
  runtime_policy_.decision_log().reserve_next();  // the record's room, before the change
  qvx::runtime::LabelRoom::ensure();  // and its labels past the static ones
  const detail::CompactionStep compaction = compact_if_holes();  // its step, if left to this change
  // Looked up after the compaction above, because closing holes can give nodes other slots and an
  // earlier answer would then point at the wrong attribute map.
  const auto slot = nodes_.slot_of(name);
  std::uint64_t observed;
  if (slot) {
    AttrMap& stored = node_attr_maps_[*slot];
    // Compared before the merge, since extend takes the contents of attrs and makes the stored map
    // equal to the result.
    const bool changed = merge_changes(stored, attrs);
    stored.extend(std::move(attrs));
    if (changed) advance();
    observed = stored.size();
  } else {
    // Read before the move on the next line, which may leave attrs empty.
    observed = attrs.size();
    create_node(name, std::move(attrs));
    advance();
  }
  return record_add_node(slot.has_value(), observed);
}

void Graph::add_decimal_nodes(std::uint64_t count, std::uint64_t& done) { detail::add_decimal_nodes_to(*this, count, done); }

Graph::DecisionAction Graph::record_add_node(bool preexisting, std::uint64_t attrs_count) {
  return runtime_policy_.record_decision_with(RecordText::fixed("add_node"), 0.0, false, [&](auto& ev) {
    detail::write_add_node_evidence(ev, preexisting, attrs_count);
  });
}

// Records an edge insertion, with the figure its admission returned as the observation. The two
// labels pair by position with u_created and v_created, so their order must stay left, then right.
void Graph::record_add_edge(bool self_loop, std::uint64_t attrs_count, bool u_created, bool v_created,
                            double observation) {
  static constexpr std::string_view kCreated[2] = {"left_autocreated", "right_autocreated"};
  runtime_policy_.record_decision_with(RecordText::fixed("add_edge"), observation, false, [&](auto& ev) {
    detail::write_add_edge_evidence(ev, self_loop, attrs_count, kCreated, u_created, v_created);
  });
}

// Adds edges whose two ends are already known as slots, starting at index `from`. The run helper
// drives the loop, and Hooks hands it the insertion, the prefetches and the revision steps of this
// graph.
std::size_t Graph::add_new_found_edges(std::span<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> items,
                                     std::size_t from) {
  // With no holes, each slot below slot_count() belongs to a live node, and no compaction has to
  // move the slots that the items carry.
  if (nodes_.has_holes()) qvx::internal_failure("found edges name the slots of a store without holes");
  static constexpr std::string_view kCreated[2] = {"left_autocreated", "right_autocreated"};
  // Being local to a member function, this struct may use the same private members of Graph as the
  // function itself.
  struct Hooks {
    Graph& g;
    std::pair<AttrMap*, bool> emplace(std::uint64_t s, std::uint64_t t) { return g.emplace_edge(s, t); }
    void prefetch(std::uint64_t s, std::uint64_t t) const noexcept { g.prefetch_edge(s, t); }
    void prefetch_row_ends(std::uint64_t s, std::uint64_t t) const noexcept {
      const std::vector<Row>& rows = g.adj_.rows();
      // Aims one past the last entry, where an append to the row writes if capacity is left.
      // Reading the row's header here needs s and t to be valid slots.
      qvx::runtime::detail::prefetch_line(rows[s].data() + rows[s].size());
      qvx::runtime::detail::prefetch_line(rows[t].data() + rows[t].size());
    }
    void advance(std::uint64_t steps) noexcept { g.advance(steps); }
  };
  return detail::add_new_found_edge_runs(*this, runtime_policy_, items, from, nodes_.slot_count(), kCreated,
                                         Hooks{*this});
}

// Asks the admission question without changing the graph, so a caller can find out beforehand.
// Equal names count as a self-loop, as in add_edge_hashed.
bool Graph::would_refuse_edge(std::string_view u, std::string_view v, const AttrMap& attrs) const noexcept {
  return detail::edge_would_be_refused(runtime_policy_, attrs, u == v);
}

void Graph::add_edge_hashed(std::string_view u, std::uint64_t hu, std::string_view v, std::uint64_t hv,
                            AttrMap attrs, AttrMap* caught_up) {
  const detail::CompactionStep compaction = compact_if_holes();  // its step, if left to this change
  const bool self_loop = u == v;
  // A refusal throws here, before either end exists, so a refused edge leaves no new nodes behind.
  // The value returned is carried along to the decision record.
  const double x = detail::admit_edge_or_throw(*this, runtime_policy_, attrs, self_loop);
  runtime_policy_.decision_log().reserve_next();  // the record's room, before the change
  qvx::runtime::LabelRoom::ensure();  // and its labels past the static ones
  // The callbacks are, in turn: mark the state, make end 0 (u) or the other end (v), take a made
  // end back, and store the edge between the two. Nodes made for an edge that then fails can thus
  // be removed again.
  detail::make_ends_then(
      self_loop, [&] { return end_mark(); },
      [&](int i) { return i == 0 ? ensure_node_hashed(u, hu) : ensure_node_hashed(v, hv); },
      [&](std::uint64_t, const EndMark& m) { take_back_new_end(m); },
      [&](auto a, auto b) { add_edge_between(u, a, v, b, x, std::move(attrs), caught_up); });
}

// The same insertion for a caller that has already looked both names up: a given slot is used as
// it is, and an empty one means the name is absent and its node must be made.
void Graph::add_edge_found(std::string_view u, std::uint64_t hu, std::optional<std::uint64_t> su, std::string_view v,
                           std::uint64_t hv, std::optional<std::uint64_t> sv, AttrMap attrs, AttrMap* caught_up) {
  // Compaction may renumber slots, which would make su and sv stale, so a store with holes takes
  // the path that looks the names up again. Nothing has changed yet at this point.
  if (nodes_.has_holes()) return add_edge_hashed(u, hu, v, hv, std::move(attrs), caught_up);
  const bool self_loop = u == v;
  const double x = detail::admit_edge_or_throw(*this, runtime_policy_, attrs, self_loop);
  runtime_policy_.decision_log().reserve_next();  // the record's room, before the change
  qvx::runtime::LabelRoom::ensure();  // and its labels past the static ones
  // Makes the node without another lookup, so an empty slot for a name that is in fact stored
  // would break the rule of one node per name.
  auto found = [&](std::string_view name, std::uint64_t hash, std::optional<std::uint64_t> slot) {
    if (slot) return std::pair{*slot, false};
    const std::uint64_t made = create_node_hashed(name, hash, AttrMap());
    advance();
    return std::pair{made, true};
  };
  detail::make_ends_then(
      self_loop, [&] { return end_mark(); }, [&](int i) { return i == 0 ? found(u, hu, su) : found(v, hv, sv); },
      [&](std::uint64_t, const EndMark& m) { take_back_new_end(m); },
      [&](auto a, auto b) { add_edge_between(u, a, v, b, x, std::move(attrs), caught_up); });
}

// Stores the edge once both ends exist, or merges into the one already there, then records the
// decision. A new edge advances the revision; an existing one does so once at most, whether the
// catch-up, the merge or both changed it.
void Graph::add_edge_between(std::string_view u, std::pair<std::uint64_t, bool> a, std::string_view v,
                             std::pair<std::uint64_t, bool> b, double x, AttrMap attrs, AttrMap* caught_up) {
  const auto [su, u_created] = a;
  const auto [sv, v_created] = b;
  const bool self_loop = su == sv;
  // The smaller slot goes first so that both directions reach one entry: slots 7 and 3 give {3, 7}
  // either way round.
  const SlotPair key{std::min(su, sv), std::max(su, sv)};
  auto [stored, inserted] = edge_store_.try_emplace(key);
  // A hint that may stay true after the loop is gone; dense_degrees uses it to skip a walk over
  // the edges, so it must not be false while a loop is stored.
  if (self_loop) may_have_self_loops_ = true;
  std::uint64_t observed;
  if (inserted) {
    // The last argument is the reading order, chosen by name and not by slot: u = "b" in slot 0
    // and v = "a" in slot 1 have key {0, 1} but read {1, 0}. The attributes move in only after
    // this step has succeeded.
    link_new_edge_or_take_back(key, su, sv, name_sorts_at_or_before(u, v) ? SlotPair{su, sv} : SlotPair{sv, su});
    observed = attrs.size();
    *stored = std::move(attrs);
    advance();
  } else {
    // The catch-up goes first, so the new attributes are compared with and merged over the
    // caught-up state.
    const bool caught = detail::catch_up_stored(*stored, caught_up);
    const bool changed = merge_changes(*stored, attrs);
    stored->extend(std::move(attrs));
    if (changed || caught) advance();
    observed = stored->size();
  }
  record_add_edge(self_loop, observed, u_created, v_created, x);
}

// Removes the node with its edges as one revision step; an unknown name returns false before the
// edge store is touched.
bool Graph::remove_node(std::string_view name) {
  if (!nodes_.slot_of(name)) return false;
  edge_store_.own_for_change();  // the edge removals below cannot then run out of memory half-way
  const auto removal = nodes_.remove(name);
  if (!removal) return false;
  const std::uint64_t slot = removal->slot;
  std::vector<Row>& rows = adj_.rows_mut();
  if (slot >= rows.size()) qvx::internal_failure("index out of bounds");
  // The row is taken out first, so the loop walks a list that the erasures below cannot alter.
  Row taken = std::move(rows[slot]);
  rows[slot].clear();
  for (std::uint64_t t : taken) {
    if (t >= rows.size()) qvx::internal_failure("index out of bounds");
    drop_edge(SlotPair{std::min(slot, t), std::max(slot, t)});
    // A self-loop names this slot itself, whose row is already empty, so only other nodes' rows
    // need the back entry erased.
    if (t != slot) erase(rows[t], slot);
  }
  // Removing the last slot shortens the per-slot columns; removing an inner one leaves a hole,
  // with an empty row and map, so the other nodes keep their slots.
  if (removal->popped) {
    node_attr_maps_.pop_back();
    rows.pop_back();
  } else {
    node_attr_maps_[slot] = AttrMap();
  }
  advance();
  listener_.node_removed(slot);
  return true;
}

// Drops the stored edge first, so an absent edge returns false with both rows untouched. The end
// nodes stay, even if no edge is left to them.
bool Graph::remove_edge(std::string_view u, std::string_view v) {
  const auto su = nodes_.slot_of(u), sv = nodes_.slot_of(v);
  if (!su || !sv) return false;
  if (!drop_edge(SlotPair{std::min(*su, *sv), std::max(*su, *sv)})) return false;
  std::vector<Row>& rows = adj_.rows_mut();
  erase(rows[*su], *sv);
  // A self-loop stands once in its row, and the line above has already erased it.
  if (*su != *sv) erase(rows[*sv], *su);
  advance();
  return true;
}

void Graph::clear_edges() {
  if (edge_store_.empty() && edge_flipped_.empty()) return;
  edge_store_.clear();
  edge_flipped_.clear();
  may_have_self_loops_ = false;
  listener_.edges_cleared();
  // Each row is emptied but kept, because the row table needs one row per slot and the nodes
  // remain.
  for (Row& r : adj_.rows_mut()) r.clear();
  advance();
}

// Replaces the whole map instead of merging. The result says whether the node exists, not whether
// anything changed; an equal map returns true without moving the revision.
bool Graph::replace_node_attrs(std::string_view name, AttrMap attrs) {
  const auto slot = nodes_.slot_of(name);
  if (!slot) return false;
  AttrMap& stored = node_attr_maps_[*slot];
  if (stored == attrs) return true;
  stored = std::move(attrs);
  advance();
  return true;
}

bool Graph::replace_edge_attrs(std::string_view u, std::string_view v, AttrMap attrs) {
  const auto su = nodes_.slot_of(u), sv = nodes_.slot_of(v);
  if (!su || !sv) return false;
  AttrMap* stored = edge_store_.get_mut(SlotPair{std::min(*su, *sv), std::max(*su, *sv)});
  if (!stored) return false;
  if (*stored == attrs) return true;
  *stored = std::move(attrs);
  advance();
  return true;
}

// The helper's answer has three states: no value for no such edge, false for equal attributes and
// true for a change. The revision follows the third, the returned bool just the presence of a
// value.
bool Graph::replace_edge_attrs_at(std::size_t pos, AttrMap attrs) {
  const auto changed = detail::replace_attrs_at(edge_store_, pos, std::move(attrs));
  if (changed.value_or(false)) advance();
  return changed.has_value();
}

// Fills in missing attributes only and counts the insertions: two defaults over three nodes, one
// of which already has one of them, count 5. With nothing inserted there is no revision step and
// no record.
bool Graph::apply_node_defaults(const AttrMap& defaults) {
  if (defaults.empty()) return false;
  std::uint64_t added = 0;
  for (std::uint64_t s = 0; s < nodes_.slot_count(); ++s)
    if (nodes_.is_live(s)) added += insert_missing_defaults(node_attr_maps_[s], defaults);
  if (added == 0) return false;
  advance();
  EvidenceTerms ev;
  ev.push_back(term("defaults_applied", count_text(added), 0.0));
  record_decision(RecordText::fixed("apply_node_defaults"), false, std::move(ev), 0.0);
  return true;
}

bool Graph::apply_edge_defaults(const AttrMap& defaults) {
  if (defaults.empty() || edge_store_.empty()) return false;
  std::uint64_t added = 0;
  for (std::size_t i = 0; i < edge_store_.size(); ++i)
    added += insert_missing_defaults(edge_store_.value_at_position(i), defaults);
  if (added == 0) return false;
  advance();
  EvidenceTerms ev;
  ev.push_back(term("defaults_applied", count_text(added), 0.0));
  record_decision(RecordText::fixed("apply_edge_defaults"), false, std::move(ev), 0.0);
  return true;
}

const AttrMap* Graph::node_attrs(std::string_view name) const { return node_attrs_in_column(nodes_, node_attr_maps_, name); }

const AttrMap* Graph::edge_attrs(std::string_view u, std::string_view v) const {
  const auto su = nodes_.slot_of(u), sv = nodes_.slot_of(v);
  if (!su || !sv) return nullptr;
  return edge_store_.get(SlotPair{std::min(*su, *sv), std::max(*su, *sv)});
}

// A self-loop adds two to the degree but stands once in the row, hence the extra one: slot 2 with
// row {2, 5} has degree 3. A position without a live node gives 0.
std::uint64_t Graph::degree_at(std::uint64_t dense) const {
  const auto slot = nodes_.slot_at(dense);
  if (!slot || !nodes_.is_live(*slot)) return 0;
  const std::uint64_t loop = edge_store_.contains(SlotPair{*slot, *slot}) ? 1 : 0;
  return adj_.row(*slot).size() + loop;
}

std::vector<std::uint64_t> Graph::dense_degrees() const {
  const std::vector<Row>& rows = adj_.rows();
  std::vector<std::uint64_t> by_slot(rows.size());
  for (std::size_t s = 0; s < rows.size(); ++s) by_slot[s] = rows[s].size();
  // Adds the second count for each loop in one walk over the store, skipped when no loop can
  // exist. A flag left true costs only the walk.
  if (may_have_self_loops_)
    for (const auto& [key, attrs] : edge_store_)
      if (key.first == key.second && key.first < by_slot.size()) ++by_slot[key.first];
  // Without holes a slot is its dense position, so the counts are already in the order wanted.
  if (!nodes_.has_holes()) return by_slot;
  std::vector<std::uint64_t> out;
  out.reserve(nodes_.live_count());
  for (std::uint64_t s = 0; s < by_slot.size(); ++s)
    if (nodes_.is_live(s)) out.push_back(by_slot[s]);
  return out;
}

}  // namespace qvx_classes
