// Single mutations of the DiGraph store; add_node, add_edge and the defaults are judged and
// recorded by the store's policy, the rest write no record.

#include <algorithm>

#include "classes/detail/created_ends.hpp"
#include "classes/detail/decimal_node_run.hpp"
#include "classes/detail/edge_admission.hpp"
#include "classes/detail/edge_catch_up.hpp"
#include "classes/detail/found_edge_runs.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/node_rows_first.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/detail/reserve_more.hpp"
#include "classes/digraph_store.hpp"
#include "classes/fail_closed.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "runtime/label_room.hpp"

namespace qvx_classes {

using detail::bool_text;
using detail::count_text;
using detail::term;
using qvx::runtime::AttrMap;
using qvx::runtime::RecordText;

// Changes one node, edge or attribute map of the graph at a time. Nodes live in slots: the name
// table, the attribute column and the successor and predecessor rows share one slot numbering, so
// they grow and shrink together, while the edge store holds attributes under a pair of slots. Edge
// additions are judged first, then make missing ends, link both rows and write a record.
// Predecessor rows may still be pending, so code that edits them calls turn_pred_rows first. A
// change of content ends in advance, which moves the revision that cached reads are checked
// against.
void DiGraph::reserve_nodes(std::size_t count, bool decimal_names) {
  turn_pred_rows();
  if (decimal_names)
    nodes_.reserve_decimals(count);
  else
    nodes_.reserve(count);
  // These three columns are indexed by slot like the name table, so each needs room for the same
  // number of further nodes.
  detail::reserve_more(node_attr_maps_, count);
  detail::reserve_more(succ_.rows_mut(), count);
  detail::reserve_more(pred_.rows_mut(), count);
}

// Returns the new slot but does not look for the name first or advance the revision: callers must
// know the name is absent and call advance themselves.
std::uint64_t DiGraph::create_node(std::string_view name, AttrMap attrs) {
  turn_pred_rows();
  return detail::push_node_rows_then_name(node_attr_maps_, std::move(attrs), succ_.rows_mut(), pred_.rows_mut(),
                                          [&] { return nodes_.insert_slot(name); });
}

// Undoes the newest node by popping the last entry of each column, so it is valid only while that
// node is still last and no edge names it. The revision goes back to the marked value, as if the
// node had never been made.
void DiGraph::take_back_new_end(const EndMark& m) noexcept {
  nodes_.take_back_newest(m.decimal);
  node_attr_maps_.pop_back();
  succ_.rows_mut().pop_back();
  pred_.rows_mut().pop_back();
  revision_ = m.revision;
}

// Returns the stored attributes and whether the edge is new. An existing edge comes back
// untouched; a new one starts with an empty map that the caller fills. The revision is left to the
// caller too, which lets a batch advance once for many edges.
std::pair<AttrMap*, bool> DiGraph::emplace_edge(std::uint64_t s, std::uint64_t t) {
  turn_pred_rows();
  auto [attrs, inserted] = edge_store_.try_emplace(SlotPair{s, t});
  if (!inserted) return {attrs, false};
  Row& out = succ_.row_mut(s);
  // The old length tells the handler how far linking got. With 3 entries before, a failure in the
  // predecessor push leaves 4 and one is popped; a failure in the successor push leaves 3 and
  // nothing is popped.
  const std::size_t at_out = out.size();
  try {
    // The store entry already exists here, so a throw from this call must remove it again before
    // it travels on.
    link_new_edge(s, t);
  } catch (...) {
    // Memory ran out part-way: no edge is left that the rows miss.
    if (out.size() > at_out) out.pop_back();
    edge_store_.swap_erase(SlotPair{s, t});  // the last entry, never seen by the listener
    throw;
  }
  return {attrs, true};
}

// The successor entry goes in first, and the undo in emplace_edge depends on that order: it takes
// back a successor entry only. A self-loop on slot 4 puts a 4 in both rows of slot 4.
void DiGraph::link_new_edge(std::uint64_t s, std::uint64_t t) {
  push_row_entry(succ_.row_mut(s), t);
  push_row_entry(pred_.row_mut(t), s);
}

void DiGraph::prefetch_edge(std::uint64_t s, std::uint64_t t) const noexcept {
  edge_store_.prefetch(edge_store_.hash_of(SlotPair{s, t}));
  prefetch_link(s, t);
}

// Only a hint, so a slot beyond either table is skipped instead of failing, and pending
// predecessor rows are not made for it.
void DiGraph::prefetch_link(std::uint64_t s, std::uint64_t t) const noexcept {
  if (s < succ_.size()) qvx::runtime::detail::prefetch_line(&succ_.rows()[s]);
  if (t < pred_.size()) qvx::runtime::detail::prefetch_line(&pred_.rows()[t]);
}

// The flag is true when the node was made here. Each node made advances the revision by itself, so
// adding an edge between two new names advances three times: once per end and once for the edge.
std::pair<std::uint64_t, bool> DiGraph::ensure_node(std::string_view name) {
  if (auto slot = nodes_.slot_of(name)) return {*slot, false};
  const std::uint64_t slot = create_node(name, AttrMap());
  advance();
  return {slot, true};
}

// A known name has the attributes merged into its map, a new one gets them as its map. Both paths
// write a record, even when the merge changes nothing and the revision stays put.
DiGraph::DecisionAction DiGraph::add_node(std::string_view name, AttrMap attrs) {
  runtime_policy_.decision_log().reserve_next();  // the record's room, before the change
  qvx::runtime::LabelRoom::ensure();  // and its labels past the static ones
  const detail::CompactionStep compaction = compact_if_holes();  // its step, if left to this change
  const auto slot = nodes_.slot_of(name);
  std::uint64_t observed;
  if (slot) {
    AttrMap& stored = node_attr_maps_[*slot];
    if (detail::merge_into(stored, std::move(attrs))) advance();
    // Counted after the merge: a stored map with key a, given a and b, is recorded as 2.
    observed = stored.size();
  } else {
    // The size must be read before the map is moved into create_node.
    observed = attrs.size();
    create_node(name, std::move(attrs));
    advance();
  }
  return runtime_policy_.record_decision_with(RecordText::fixed("add_node"), 0.0, false, [&](auto& ev) {
    detail::write_add_node_evidence(ev, slot.has_value(), observed);
  });
}

void DiGraph::add_decimal_nodes(std::uint64_t count, std::uint64_t& done) { detail::add_decimal_nodes_to(*this, count, done); }

void DiGraph::add_edge(std::string_view u, std::string_view v, AttrMap attrs, AttrMap* caught_up) {
  const detail::CompactionStep compaction = compact_if_holes();  // its step, if left to this change
  const bool self_loop = u == v;
  // Admission comes before either end is made, so a refused edge throws without leaving new nodes
  // behind.
  const double p = detail::admit_edge_or_throw(*this, runtime_policy_, attrs, self_loop);
  runtime_policy_.decision_log().reserve_next();  // the record's room, before the change
  qvx::runtime::LabelRoom::ensure();  // and its labels past the static ones
  // End 0 is u and end 1 is v. The mark holds what take_back_new_end needs to remove an end made
  // for an edge that then fails.
  detail::make_ends_then(
      self_loop, [&] { return end_mark(); }, [&](int i) { return ensure_node(i == 0 ? u : v); },
      [&](std::uint64_t, const EndMark& m) { take_back_new_end(m); },
      [&](auto a, auto b) { add_edge_between(a, b, p, std::move(attrs), caught_up); });
}

// Variant of add_edge for a caller that has already looked both names up. An empty slot means the
// name is absent.
void DiGraph::add_edge_found(std::string_view u, std::optional<std::uint64_t> su, std::string_view v,
                             std::optional<std::uint64_t> sv, AttrMap attrs, AttrMap* caught_up) {
  // While the table has holes the given slots are not used; add_edge compacts and looks the names
  // up again.
  if (nodes_.has_holes()) return add_edge(u, v, std::move(attrs), caught_up);
  const bool self_loop = u == v;
  const double p = detail::admit_edge_or_throw(*this, runtime_policy_, attrs, self_loop);
  runtime_policy_.decision_log().reserve_next();  // the record's room, before the change
  qvx::runtime::LabelRoom::ensure();  // and its labels past the static ones
  // Trusts the caller's lookup: an empty slot goes straight to create_node, so passing one for a
  // name that exists would break the one-slot-per-name rule.
  auto found = [&](std::string_view name, std::optional<std::uint64_t> slot) {
    if (slot) return std::pair{*slot, false};
    const std::uint64_t made = create_node(name, AttrMap());
    advance();
    return std::pair{made, true};
  };
  detail::make_ends_then(
      self_loop, [&] { return end_mark(); }, [&](int i) { return i == 0 ? found(u, su) : found(v, sv); },
      [&](std::uint64_t, const EndMark& m) { take_back_new_end(m); },
      [&](auto a, auto b) { add_edge_between(a, b, p, std::move(attrs), caught_up); });
}

// Shared end of add_edge and add_edge_found, run once both slots are known. A new edge takes the
// attributes whole; an existing one is first caught up and then merged, so the given attributes
// are applied last.
void DiGraph::add_edge_between(std::pair<std::uint64_t, bool> a, std::pair<std::uint64_t, bool> b, double p,
                               AttrMap attrs, AttrMap* caught_up) {
  const auto [s, s_created] = a;
  const auto [t, t_created] = b;
  auto [stored, inserted] = emplace_edge(s, t);
  std::uint64_t observed;
  if (inserted) {
    observed = attrs.size();
    *stored = std::move(attrs);
    advance();
  } else {
    const bool caught = detail::catch_up_stored(*stored, caught_up);
    // The merge stands on the left because || stops at the first true: with caught in front, a
    // successful catch-up would skip the merge and lose the new attributes.
    if (detail::merge_into(*stored, std::move(attrs)) || caught) advance();
    observed = stored->size();
  }
  record_add_edge(s == t, observed, s_created, t_created, p);
}

void DiGraph::record_add_edge(bool self_loop, std::uint64_t attrs_count, bool s_created, bool t_created,
                              double observation) {
  static constexpr std::string_view kCreated[2] = {"source_autocreated", "target_autocreated"};
  runtime_policy_.record_decision_with(RecordText::fixed("add_edge"), observation, false, [&](auto& ev) {
    detail::write_add_edge_evidence(ev, self_loop, attrs_count, kCreated, s_created, t_created);
  });
}

std::size_t DiGraph::add_new_found_edges(std::span<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> items,
                                     std::size_t from) {
  // A caller's slots hold only for a table without holes, so anything else is an internal error,
  // not something to repair here.
  if (nodes_.has_holes()) qvx::internal_failure("found edges name the slots of a store without holes");
  // Needed before the run starts, since prefetch_row_ends indexes the predecessor table directly.
  turn_pred_rows();
  static constexpr std::string_view kCreated[2] = {"source_autocreated", "target_autocreated"};
  struct Hooks {
    DiGraph& g;
    std::pair<AttrMap*, bool> emplace(std::uint64_t s, std::uint64_t t) { return g.emplace_edge(s, t); }
    void prefetch(std::uint64_t s, std::uint64_t t) const noexcept { g.prefetch_edge(s, t); }
    // Fetches the place just past each row's last entry, where the next push writes. There is no
    // bounds check, so both slots must already have rows.
    void prefetch_row_ends(std::uint64_t s, std::uint64_t t) const noexcept {
      const Row& out = g.succ_.rows()[s];
      const Row& in = g.pred_.rows()[t];
      qvx::runtime::detail::prefetch_line(out.data() + out.size());
      qvx::runtime::detail::prefetch_line(in.data() + in.size());
    }
    void advance(std::uint64_t steps) noexcept { g.advance(steps); }
  };
  return detail::add_new_found_edge_runs(*this, runtime_policy_, items, from, nodes_.slot_count(), kCreated,
                                         Hooks{*this});
}

// Answers from the attributes and the self-loop test alone: the names need not exist, and nothing
// is changed or recorded.
bool DiGraph::would_refuse_edge(std::string_view u, std::string_view v, const AttrMap& attrs) const noexcept {
  return detail::edge_would_be_refused(runtime_policy_, attrs, u == v);
}

bool DiGraph::remove_node(std::string_view name) {
  // An unknown name leaves before the costly steps below, which make the predecessor rows and the
  // store's own copy.
  if (!nodes_.slot_of(name)) return false;
  turn_pred_rows();
  edge_store_.own_for_change();  // the edge removals below cannot then run out of memory half-way
  const auto removal = nodes_.remove(name);
  if (!removal) return false;
  const std::uint64_t b = removal->slot;
  std::vector<Row>& succ = succ_.rows_mut();
  std::vector<Row>& pred = pred_.rows_mut();
  if (b >= succ.size() || b >= pred.size()) qvx::internal_failure("index out of bounds");
  // The row is moved out before the walk, so slot b is already empty while other rows are edited.
  // Take b = 4 with successors 4 and 7 and predecessors 4 and 2: this loop drops edges (4,4) and
  // (4,7) and erases 4 from the row of 7; the next finds (4,4) gone, drops (2,4) and erases 4 from
  // the row of 2.
  const Row out = std::exchange(succ[b], Row());
  for (std::uint64_t f : out) {
    if (f >= pred.size()) qvx::internal_failure("index out of bounds");
    swap_remove_edge(edge_store_, SlotPair{b, f}, listener_);
    if (f != b) erase(pred[f], b);
  }
  const Row in = std::exchange(pred[b], Row());
  for (std::uint64_t g : in) {
    if (g >= succ.size()) qvx::internal_failure("index out of bounds");
    swap_remove_edge(edge_store_, SlotPair{g, b}, listener_);  // the self-loop went with the successor row
    if (g != b) erase(succ[g], b);
  }
  // A popped slot was the last one, so the columns shrink with the name table. Otherwise the slot
  // stays as a hole with empty rows, and its attributes are reset to match.
  if (removal->popped) {
    node_attr_maps_.pop_back();
    succ.pop_back();
    pred.pop_back();
  } else {
    node_attr_maps_[b] = AttrMap();
  }
  advance();
  listener_.node_removed(b);
  return true;
}

bool DiGraph::remove_edge(std::string_view u, std::string_view v) {
  const auto key = detail::slots_of(nodes_, u, v);
  // Pending rows are made only if the edge exists, and while it is still stored, so that the erase
  // below finds its entry. A miss costs no build.
  if (key && pred_turn_.pending() && edge_store_.contains(*key)) turn_pred_rows();
  if (!key || !swap_remove_edge(edge_store_, *key, listener_)) return false;
  erase(succ_.row_mut(key->first), key->second);
  erase(pred_.row_mut(key->second), key->first);
  advance();
  return true;
}

// Nodes and their slots stay. The revision advances once however many edges go, and not at all if
// there were none.
void DiGraph::clear_edges() {
  if (edge_store_.empty()) return;
  edge_store_.clear();
  listener_.edges_cleared();
  for (Row& r : succ_.rows_mut()) r.clear();
  // Rows still to be made turn into empty ones now: nothing to make first.
  if (!pred_turn_.pending())
    for (Row& r : pred_.rows_mut()) r.clear();
  advance();
}

// The result says whether the node exists, not whether it changed: equal attributes return true
// without advancing, which keeps cached reads valid.
bool DiGraph::replace_node_attrs(std::string_view name, AttrMap attrs) {
  const auto slot = nodes_.slot_of(name);
  if (!slot) return false;
  AttrMap& stored = node_attr_maps_[*slot];
  if (stored == attrs) return true;
  stored = std::move(attrs);
  advance();
  return true;
}

bool DiGraph::replace_edge_attrs(std::string_view u, std::string_view v, AttrMap attrs) {
  const auto s = nodes_.slot_of(u), t = nodes_.slot_of(v);
  if (!s || !t) return false;
  AttrMap* stored = edge_store_.get_mut(SlotPair{*s, *t});
  if (!stored) return false;
  if (*stored == attrs) return true;
  *stored = std::move(attrs);
  advance();
  return true;
}

bool DiGraph::replace_edge_attrs_at(std::size_t pos, AttrMap attrs) {
  const auto changed = detail::replace_attrs_at(edge_store_, pos, std::move(attrs));
  // Three outcomes: no value returns false, a value of false returns true without advancing, and
  // true advances as well.
  if (changed.value_or(false)) advance();
  return changed.has_value();
}

// Fills in only the keys a node lacks, skipping holes. If 2 defaults go in over the whole graph,
// the revision advances once and one record carries the count 2; if none do, there is no advance,
// no record, and the result is false.
bool DiGraph::apply_node_defaults(const AttrMap& defaults) {
  if (defaults.empty()) return false;
  std::uint64_t added = 0;
  for (std::uint64_t s = 0; s < nodes_.slot_count(); ++s)
    if (nodes_.is_live(s)) added += detail::insert_missing_defaults(node_attr_maps_[s], defaults);
  if (added == 0) return false;
  advance();
  EvidenceTerms ev;
  ev.push_back(term("defaults_applied", count_text(added), 0.0));
  record_decision(RecordText::fixed("apply_node_defaults"), false, std::move(ev), 0.0);
  return true;
}

// Same rules as for nodes, but the walk needs no liveness test because edge positions run without
// gaps from 0 to the size.
bool DiGraph::apply_edge_defaults(const AttrMap& defaults) {
  if (defaults.empty() || edge_store_.empty()) return false;
  std::uint64_t added = 0;
  for (std::size_t i = 0; i < edge_store_.size(); ++i)
    added += detail::insert_missing_defaults(edge_store_.value_at_position(i), defaults);
  if (added == 0) return false;
  advance();
  EvidenceTerms ev;
  ev.push_back(term("defaults_applied", count_text(added), 0.0));
  record_decision(RecordText::fixed("apply_edge_defaults"), false, std::move(ev), 0.0);
  return true;
}

}  // namespace qvx_classes
