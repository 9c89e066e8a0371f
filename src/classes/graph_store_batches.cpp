// Batch inserts of the Graph store: no per-item records, one summary record per call, one
// compaction and one reservation up front. Every batch whose values changed advances the revision,
// so revision-stamped caches never outlive a change.

#include <algorithm>
#include <charconv>
#include <type_traits>

#include "classes/detail/batch_record_room.hpp"
#include "classes/detail/decimal_order.hpp"
#include "classes/detail/edge_admission.hpp"
#include "classes/detail/edge_batch_commit.hpp"
#include "classes/detail/fresh_edge_commit.hpp"
#include "classes/detail/fresh_pair_rows.hpp"
#include "classes/detail/edge_catch_up.hpp"
#include "classes/detail/fresh_build_records.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/huge_pages.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "classes/detail/reserve_more.hpp"
#include "classes/detail/row_copies.hpp"
#include "classes/fail_closed.hpp"
#include "classes/graph_store.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;
using qvx::runtime::RecordText;
using detail::count_text;
using detail::term;
using detail::merge_changes;

std::optional<std::uint64_t> Graph::resolve_or_create(std::string_view name, bool& created) {
  if (auto slot = nodes_.slot_of(name)) return slot;
  created = true;
  return create_node(name, AttrMap());
}

void Graph::record_edge_batch(std::uint64_t created_edges, bool changed) {
  if (created_edges == 0 && !changed) return;
  advance(created_edges);
  EvidenceTerms ev;
  ev.push_back(term("batch_edge_count", count_text(created_edges), -1.0));
  record_decision(RecordText::fixed("extend_edges_unrecorded"), false, std::move(ev), 0.0);
}

void Graph::record_edge_batch(std::uint64_t created_edges, bool changed, detail::BatchRecordRoom& room) {
  if (created_edges == 0 && !changed) return;
  advance(created_edges);
  record_decision(RecordText::fixed("extend_edges_unrecorded"), false, room.count_evidence("batch_edge_count", created_edges),
                  0.0);
}

namespace {

void record_node_batch(Graph& g, std::string_view op, std::uint64_t created, detail::BatchRecordRoom& room) {
  g.record_decision(RecordText::fixed(op), false, room.count_evidence("batch_node_count", created), 0.0);
}

}  // namespace

namespace {

// The decimal text of a node number, formatted in place (no allocation, no variant).
struct DecimalName {
  explicit DecimalName(std::uint64_t value) noexcept {
    len = static_cast<std::uint8_t>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf);
  }
  char buf[24];
  std::uint8_t len;
};

std::string_view view_of(std::string_view v) { return v; }
std::string_view view_of(const DecimalName& d) { return {d.buf, d.len}; }

}  // namespace

// How far ahead the batch loops prefetch: enough misses in flight to cover memory latency, few
// enough that the lines are still cached when their item comes.
constexpr std::size_t kPrefetchAhead = 16;

// The name hashes of a batch, computed once up front so the index buckets can be prefetched.
template <class NameAt>
std::vector<std::uint64_t> name_hashes(std::size_t count, NameAt&& name_at) {
  std::vector<std::uint64_t> h(count);
  for (std::size_t i = 0; i < count; ++i) h[i] = NodeTable::name_hash(view_of(name_at(i)));
  return h;
}

template <class NameAt>
void Graph::extend_plain_nodes(std::size_t count, NameAt&& name_at, const char* operation, bool decimal_names,
                               const std::uint64_t* given_hashes) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  compact_if_holes();
  // Into an empty table distinct names go in as one run, the index filled in one pass instead of
  // a probe per name; a batch that repeats a name takes the loop below, which keeps its first.
  if constexpr (std::is_convertible_v<std::invoke_result_t<NameAt&, std::size_t>, std::string_view>) {
    if (nodes_.slot_count() == 0 && count > 0 && !decimal_names && given_hashes == nullptr) {
      if (auto table = NodeTable::from_name_run(count, [&](std::size_t i) { return std::string_view(name_at(i)); }, false)) {
        adopt_name_run(std::move(*table), count, operation);
        return;
      }
    }
  }
  reserve_nodes(count, decimal_names);
  std::vector<std::uint64_t> made;
  if (given_hashes == nullptr) made = name_hashes(count, name_at);
  const std::uint64_t* hashes = given_hashes != nullptr ? given_hashes : made.data();
  std::uint64_t created = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kPrefetchAhead < count) nodes_.prefetch_name(hashes[i + kPrefetchAhead]);
    const auto name = name_at(i);
    const std::string_view n = view_of(name);
    if (nodes_.slot_of_hashed(n, hashes[i])) continue;
    create_node_hashed(n, hashes[i], AttrMap());
    ++created;
  }
  if (created == 0) return;
  advance(created);
  record_node_batch(*this, operation, created, room);
}

void Graph::adopt_name_run(NodeTable&& table, std::size_t count, const char* operation) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  if (nodes_.slot_count() != 0 || table.slot_count() != count) qvx::internal_failure("a name run into a store without nodes");
  nodes_ = std::move(table);
  detail::take_kept_block(node_attr_maps_, count);
  detail::reserve_more_advised(node_attr_maps_, count);
  node_attr_maps_.resize(count);
  std::vector<Row>& rows = adj_.rows_mut();
  detail::take_kept_block(rows, count);
  detail::reserve_more_advised(rows, count);
  rows.resize(count);
  advance(count);
  record_node_batch(*this, operation, count, room);
}

template <class PairAt>
void Graph::reserve_rows_for(std::size_t count, PairAt&& pair_at) {
  detail::reserve_row_growth(adj_.rows_mut(), count, [&](std::size_t i, auto&& add) {
    const auto [a, b] = pair_at(i);
    add(a);
    if (a != b) add(b);
  });
}

void Graph::extend_nodes_unrecorded(std::vector<std::string>&& names) {
  // The owned form copies like the borrowed one: the node table keeps its own compact texts.
  extend_plain_nodes(names.size(), [&](std::size_t i) { return std::string_view(names[i]); }, "extend_nodes_unrecorded");
}

void Graph::extend_nodes_unrecorded(std::span<const std::string_view> names) {
  extend_plain_nodes(names.size(), [&](std::size_t i) { return names[i]; }, "extend_nodes_unrecorded");
}

void Graph::extend_nodes_unrecorded(std::uint64_t count) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  compact_if_holes();
  const std::uint64_t start = nodes_.slot_count();
  // A table of the integers 0 .. start - 1 already holds the first names: the rest are appended as
  // one run, each in its own slot, with the same nodes, revision steps and record as the loop below.
  if (nodes_.all_identity() && count <= kMaxStoredSlot + std::uint64_t{1}) {
    if (count <= start) return;
    // All room first, so that nothing below allocates and the three columns grow together.
    reserve_nodes(static_cast<std::size_t>(count - start), true);
    node_attr_maps_.resize(count);
    adj_.rows_mut().resize(count);
    if (!nodes_.append_decimal_run(count)) qvx::internal_failure("an identity table takes a decimal run");
    advance(count - start);
    record_node_batch(*this, "extend_nodes_unrecorded", count - start, room);
    return;
  }
  extend_plain_nodes(
      static_cast<std::size_t>(count), [](std::size_t i) { return DecimalName(i); }, "extend_nodes_unrecorded", true);
}

void Graph::extend_nodes_with_attrs_unrecorded(std::vector<std::pair<std::string, AttrMap>>&& items) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  compact_if_holes();
  reserve_nodes(items.size());
  const std::vector<std::uint64_t> hashes =
      name_hashes(items.size(), [&](std::size_t i) { return std::string_view(items[i].first); });
  std::uint64_t created = 0;
  bool merged_change = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i + kPrefetchAhead < items.size()) nodes_.prefetch_name(hashes[i + kPrefetchAhead]);
    auto& [name, attrs] = items[i];
    if (auto slot = nodes_.slot_of_hashed(name, hashes[i])) {
      AttrMap& stored = node_attr_maps_[*slot];
      if (!merged_change && merge_changes(stored, attrs)) merged_change = true;
      stored.extend(std::move(attrs));
      continue;
    }
    create_node_hashed(name, hashes[i], std::move(attrs));
    ++created;
  }
  // Merged values are a change too: one step per batch, so stamped caches go stale.
  if (merged_change) advance();
  if (created == 0) return;
  advance(created);
  record_node_batch(*this, "extend_nodes_with_attrs_unrecorded", created, room);
}

void Graph::extend_nodes_with_attrs_unrecorded(std::span<const std::string_view> names) {
  extend_plain_nodes(names.size(), [&](std::size_t i) { return names[i]; }, "extend_nodes_with_attrs_unrecorded");
}

void Graph::extend_nodes_with_attrs_unrecorded(std::span<const std::string_view> names,
                                               std::span<const std::uint64_t> hashes) {
  if (hashes.size() != names.size()) qvx::internal_failure("one hash per node name");
  extend_plain_nodes(
      names.size(), [&](std::size_t i) { return names[i]; }, "extend_nodes_with_attrs_unrecorded", false,
      hashes.data());
}

void Graph::extend_edges_unrecorded(std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  compact_if_holes();
  nodes_.reserve(pairs.size());
  detail::reserve_more(edge_store_, pairs.size());
  detail::reserve_more(edge_flipped_, pairs.size());
  // The names first, creating the missing endpoints in pair order (u before v), then the edges by
  // slot through the index batch: the nodes, edges, rows and orientations of the pair-by-pair loop,
  // with each pass's misses overlapped and the edge index built in bulk.
  const std::size_t m = pairs.size();
  const std::vector<std::uint64_t> hashes =
      name_hashes(2 * m, [&](std::size_t k) { return k % 2 == 0 ? pairs[k / 2].first : pairs[k / 2].second; });
  std::vector<SlotPair> slots(m);
  bool created_nodes = false;
  auto resolve = [&](std::string_view name, std::uint64_t h) {
    if (auto slot = nodes_.slot_of_hashed(name, h)) return *slot;
    created_nodes = true;
    return create_node_hashed(name, h, AttrMap());
  };
  for (std::size_t i = 0; i < m; ++i) {
    if (i + kPrefetchAhead < m) {
      nodes_.prefetch_name(hashes[2 * (i + kPrefetchAhead)]);
      nodes_.prefetch_name(hashes[2 * (i + kPrefetchAhead) + 1]);
    }
    const auto& [u, v] = pairs[i];
    const std::uint64_t su = resolve(u, hashes[2 * i]);
    slots[i] = {su, u == v ? su : resolve(v, hashes[2 * i + 1])};
  }
  record_edge_batch(commit_slot_pairs(slots), created_nodes, room);
}

void Graph::extend_edges_unrecorded(std::vector<std::pair<std::string, std::string>>&& pairs) {
  std::vector<std::pair<std::string_view, std::string_view>> views;
  views.reserve(pairs.size());
  for (const auto& [u, v] : pairs) views.emplace_back(u, v);
  extend_edges_unrecorded(std::span<const std::pair<std::string_view, std::string_view>>(views));
}

void Graph::extend_attr_edges_unrecorded(std::vector<std::tuple<std::string, std::string, AttrMap>>&& items,
                                         std::span<std::pair<std::size_t, AttrMap>> caught_up) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  compact_if_holes();
  nodes_.reserve(items.size());
  detail::reserve_more(edge_store_, items.size());
  detail::reserve_more(edge_flipped_, items.size());
  // Names first, creating the missing endpoints in item order (u before v), then the edges by slot:
  // each pass can prefetch what its items touch.
  const std::size_t m = items.size();
  const std::vector<std::uint64_t> hashes = name_hashes(2 * m, [&](std::size_t k) {
    return std::string_view(k % 2 == 0 ? std::get<0>(items[k / 2]) : std::get<1>(items[k / 2]));
  });
  std::vector<std::pair<std::uint64_t, std::uint64_t>> slots(m);
  bool created_nodes = false, attrs_changed = false;
  auto resolve = [&](std::string_view name, std::uint64_t h) {
    if (auto slot = nodes_.slot_of_hashed(name, h)) return *slot;
    created_nodes = true;
    return create_node_hashed(name, h, AttrMap());
  };
  for (std::size_t i = 0; i < m; ++i) {
    if (i + kPrefetchAhead < m) {
      nodes_.prefetch_name(hashes[2 * (i + kPrefetchAhead)]);
      nodes_.prefetch_name(hashes[2 * (i + kPrefetchAhead) + 1]);
    }
    const auto& [u, v, attrs] = items[i];
    const std::uint64_t su = resolve(u, hashes[2 * i]);
    slots[i] = {su, u == v ? su : resolve(v, hashes[2 * i + 1])};
  }
  reserve_rows_for(m, [&](std::size_t i) { return slots[i]; });
  std::uint64_t created = 0;
  bool caught = false;
  std::size_t next_caught = 0;
  for (std::size_t i = 0; i < m; ++i) {
    if (i + kPrefetchAhead < m) prefetch_edge(slots[i + kPrefetchAhead].first, slots[i + kPrefetchAhead].second);
    AttrMap& attrs = std::get<2>(items[i]);
    auto [stored, inserted] = emplace_edge(slots[i].first, slots[i].second);
    AttrMap* base = nullptr;
    if (next_caught < caught_up.size() && caught_up[next_caught].first == i) base = &caught_up[next_caught++].second;
    if (inserted) {
      *stored = std::move(attrs);
      ++created;
      continue;
    }
    caught = detail::catch_up_stored(*stored, base) || caught;
    if (detail::merge_into(*stored, std::move(attrs))) attrs_changed = true;
  }
  if (attrs_changed || caught) advance();
  record_edge_batch(created, attrs_changed || created_nodes, room);
}

namespace {

constexpr const char* kLeftIndex = "validated left node index";
constexpr const char* kRightIndex = "validated right node index";

}  // namespace

struct Graph::BatchHooks {
  Graph& g;
  static SlotPair key(std::uint64_t s, std::uint64_t t) noexcept { return {std::min(s, t), std::max(s, t)}; }
  std::pair<AttrMap*, bool> emplace(std::uint64_t s, std::uint64_t t) { return g.emplace_edge(s, t); }
  void prefetch(std::uint64_t s, std::uint64_t t) const noexcept { g.prefetch_edge(s, t); }
  void link(std::uint64_t s, std::uint64_t t) { link_as(s, t, g.oriented(s, t)); }
  // What link adds besides the rows (which the caller writes).
  void orient(std::uint64_t s, std::uint64_t t) { orient_as(s, t, g.oriented(s, t)); }
  void orient_as(std::uint64_t s, std::uint64_t t, SlotPair orientation) {
    if (s == t) g.may_have_self_loops_ = true;
    g.push_orientation(orientation);
  }
  // link_new_edge_as, wholly or not at all.
  void link_as(std::uint64_t s, std::uint64_t t, SlotPair orientation) {
    std::vector<Row>& rows = g.adj_.rows_mut();
    const std::size_t bits = g.edge_flipped_.size(), at_s = rows[s].size(), at_t = rows[t].size();
    try {
      g.link_new_edge_as(s, t, orientation);
    } catch (...) {
      if (rows[s].size() > at_s) rows[s].pop_back();
      if (t != s && rows[t].size() > at_t) rows[t].pop_back();
      if (g.edge_flipped_.size() > bits) g.edge_flipped_.pop_back();
      throw;
    }
  }
  // The edge linked last in both its rows and in the orientations (a self-loop flag set stays set).
  void unlink(SlotPair key) noexcept {
    std::vector<Row>& rows = g.adj_.rows_mut();
    rows[key.first].pop_back();
    if (key.second != key.first) rows[key.second].pop_back();
    g.edge_flipped_.pop_back();
  }
  void prefetch_link(std::uint64_t s, std::uint64_t t) const noexcept { g.prefetch_link(s, t); }
  // What orient reads beyond the orientations: the two names.
  void prefetch_orient(std::uint64_t s, std::uint64_t t) const noexcept {
    g.nodes_.prefetch_slot_name(s);
    g.nodes_.prefetch_slot_name(t);
  }
  // Validated slots: the rows exist.
  void prefetch_row_ends(std::uint64_t s, std::uint64_t t) const noexcept {
    const std::vector<Row>& rows = g.adj_.rows();
    qvx::runtime::detail::prefetch_line(rows[s].data() + rows[s].size());
    qvx::runtime::detail::prefetch_line(rows[t].data() + rows[t].size());
  }
};

namespace {

// What a keyed batch reads to link s and t: both rows and both slots' sort keys.
template <class Row, class Key>
void prefetch_keyed_link(const std::vector<Row>& rows, const std::vector<Key>& keys, std::uint64_t s,
                         std::uint64_t t) noexcept {
  qvx::runtime::detail::prefetch_line(&rows[s]);
  qvx::runtime::detail::prefetch_line(&rows[t]);
  qvx::runtime::detail::prefetch_line(&keys[s]);
  qvx::runtime::detail::prefetch_line(&keys[t]);
}

// Whether a batch of `count` edges orients by sort keys of the names at all: names outside the
// identity prefix (those compare by value without a read) and enough edges per node to pay for the
// O(n) keys.
template <class Store>
bool sort_keys_may_pay(const NodeTable& nodes, const Store& edge_store, std::size_t count) {
  const std::uint64_t n = nodes.slot_count();
  return nodes.identity_prefix() != n && count >= n && detail::banded_index_pays(edge_store, count);
}

}  // namespace

// The batch hooks with each new edge's orientation read from the slots' name sort keys
// (NodeTable::name_sort_keys) rather than from the two names.
struct Graph::KeyedBatchHooks : Graph::BatchHooks {
  const std::vector<std::uint64_t>& keys;
  void link(std::uint64_t s, std::uint64_t t) { link_as(s, t, keys[s] <= keys[t] ? SlotPair{s, t} : SlotPair{t, s}); }
  void orient(std::uint64_t s, std::uint64_t t) { orient_as(s, t, keys[s] <= keys[t] ? SlotPair{s, t} : SlotPair{t, s}); }
  void prefetch_link(std::uint64_t s, std::uint64_t t) const noexcept { prefetch_keyed_link(g.adj_.rows(), keys, s, t); }
  void prefetch_orient(std::uint64_t s, std::uint64_t t) const noexcept {
    qvx::runtime::detail::prefetch_line(&keys[s]);
    qvx::runtime::detail::prefetch_line(&keys[t]);
  }
};

// As the keyed hooks with wide keys (NodeTable::name_wide_sort_keys): two slots whose keys tie
// compare their names.
struct Graph::WideKeyedBatchHooks : Graph::BatchHooks {
  const std::vector<NodeTable::WideSortKey>& keys;
  SlotPair orientation(std::uint64_t s, std::uint64_t t) const {
    const int o = NodeTable::wide_order(keys[s], keys[t]);
    if (o == 0) return g.oriented(s, t);
    return o < 0 ? SlotPair{s, t} : SlotPair{t, s};
  }
  void link(std::uint64_t s, std::uint64_t t) { link_as(s, t, orientation(s, t)); }
  void orient(std::uint64_t s, std::uint64_t t) { orient_as(s, t, orientation(s, t)); }
  void prefetch_link(std::uint64_t s, std::uint64_t t) const noexcept { prefetch_keyed_link(g.adj_.rows(), keys, s, t); }
  void prefetch_orient(std::uint64_t s, std::uint64_t t) const noexcept {
    qvx::runtime::detail::prefetch_line(&keys[s]);
    qvx::runtime::detail::prefetch_line(&keys[t]);
  }
};

// Whether a batch of `count` edges orients by name sort keys (names of at most kSortKeyLength bytes).
bool Graph::orientation_keys_for(std::size_t count, std::vector<std::uint64_t>& keys) const {
  return sort_keys_may_pay(nodes_, edge_store_, count) && nodes_.name_sort_keys(keys);
}

// Whether a batch of `count` edges that orientation_keys_for refused orients by wide sort keys: on
// the same terms, for names of any length.
bool Graph::wide_orientation_keys_for(std::size_t count, std::vector<NodeTable::WideSortKey>& keys) const {
  if (!sort_keys_may_pay(nodes_, edge_store_, count) || !nodes_.name_wide_sort_keys(keys)) return false;
  // Names alike in all 16 key columns (long names that differ only past them) would read both
  // keys and both names: where neighbouring slots' keys tie often, the names alone are compared.
  std::size_t ties = 0;
  for (std::size_t i = 1; i < keys.size(); ++i) ties += NodeTable::wide_order(keys[i - 1], keys[i]) == 0;
  if (8 * ties <= keys.size()) return true;
  std::vector<NodeTable::WideSortKey>().swap(keys);
  return false;
}

std::uint64_t Graph::commit_slot_pairs(std::span<const SlotPair> pairs) {
  auto ends_at = [&](std::size_t i) { return pairs[i]; };
  std::vector<std::uint64_t> keys;
  const bool by_keys = orientation_keys_for(pairs.size(), keys);
  if (detail::fresh_commit_pays(edge_store_, adj_.size(), pairs.size())) {
    std::vector<Row>* const undirected = nullptr;
    const auto take_back = [&] { edge_flipped_.clear(); };
    const bool distinct =
        by_keys ? detail::commit_distinct_fresh_pairs(edge_store_, adj_.rows_mut(), undirected, pairs.size(),
                                                      KeyedBatchHooks{{*this}, keys}, ends_at, take_back)
                : detail::commit_distinct_fresh_pairs(edge_store_, adj_.rows_mut(), undirected, pairs.size(),
                                                      BatchHooks{*this}, ends_at, take_back);
    if (distinct) return pairs.size();
    return by_keys ? detail::commit_fresh_edges(edge_store_, adj_.rows_mut(), undirected, pairs.size(),
                                                KeyedBatchHooks{{*this}, keys}, ends_at, detail::kNoEdgeValue, take_back)
                   : detail::commit_fresh_edges(edge_store_, adj_.rows_mut(), undirected, pairs.size(), BatchHooks{*this},
                                                ends_at, detail::kNoEdgeValue, take_back);
  }
  reserve_rows_for(pairs.size(), [&](std::size_t i) { return pairs[i]; });
  return by_keys ? detail::commit_index_edge_batch(edge_store_, pairs.size(), KeyedBatchHooks{{*this}, keys}, ends_at,
                                                   detail::kNoEdgeValue)
                 : detail::commit_index_edge_batch(edge_store_, pairs.size(), BatchHooks{*this}, ends_at,
                                                   detail::kNoEdgeValue);
}

void Graph::extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  compact_if_holes();
  // Without holes a dense index is its slot.
  detail::validate_indices(nodes_, pairs, [](const auto& p) { return p; }, kLeftIndex, kRightIndex);
  // A store without edges takes its entries unindexed, sized for the pairs only.
  if (!detail::fresh_commit_pays(edge_store_, adj_.size(), pairs.size())) detail::reserve_more(edge_store_, pairs.size());
  detail::reserve_more(edge_flipped_, pairs.size());
  record_edge_batch(commit_slot_pairs(pairs), false, room);
}

void Graph::extend_index_edges_unrecorded(std::uint64_t a, std::uint64_t b) {
  const std::pair<std::uint64_t, std::uint64_t> one{a, b};
  extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>>(&one, 1));
}

void Graph::extend_index_edges_each_recorded(std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs) {
  // The records' room, for as many as the pairs could make, before the first edge goes in: a run
  // when they are allowed, else one record at a time.
  if (runtime_policy_.allows(0.0))
    runtime_policy_.decision_log().reserve_allow_run(pairs.size());
  else
    runtime_policy_.decision_log().reserve(pairs.size());
  compact_if_holes();
  detail::validate_indices(nodes_, pairs, [](const auto& p) { return p; }, kLeftIndex, kRightIndex);
  detail::reserve_more(edge_store_, pairs.size());
  detail::reserve_more(edge_flipped_, pairs.size());
  const std::uint64_t created = commit_slot_pairs(pairs);
  if (created == 0) return;
  // A repeated pair made no record; every new edge one, all alike.
  advance(created);
  runtime_policy_.record_decision_run(static_cast<std::size_t>(created), "extend_edges_unrecorded", 0.0, 1,
                                      [](std::size_t, qvx::runtime::EvidenceTerms& ev) noexcept {
                                        ev.push_back(term("batch_edge_count", RecordText::fixed("1"), -1.0));
                                      });
}

void Graph::extend_index_attr_edges_unrecorded(std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& items) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  compact_if_holes();
  detail::validate_indices(
      nodes_, items, [](const auto& t) { return std::pair{std::get<0>(t), std::get<1>(t)}; }, kLeftIndex, kRightIndex);
  detail::reserve_more(edge_flipped_, items.size());
  bool attrs_changed = false;
  std::uint64_t created = 0;
  try {
    if (detail::fresh_commit_pays(edge_store_, adj_.size(), items.size())) {
      created = detail::commit_fresh_edges(
          edge_store_, adj_.rows_mut(), static_cast<std::vector<Row>*>(nullptr), items.size(), BatchHooks{*this},
          [&](std::size_t i) { return std::pair{std::get<0>(items[i]), std::get<1>(items[i])}; },
          detail::take_or_merge(items, attrs_changed), [&] { edge_flipped_.clear(); });
    } else {
      detail::reserve_more(edge_store_, items.size());
      reserve_rows_for(items.size(), [&](std::size_t i) {
        return std::pair{std::get<0>(items[i]), std::get<1>(items[i])};
      });
      created = detail::commit_index_edge_batch(
          edge_store_, items.size(), BatchHooks{*this},
          [&](std::size_t i) { return std::pair{std::get<0>(items[i]), std::get<1>(items[i])}; },
          detail::take_or_merge(items, attrs_changed));
    }
  } catch (...) {
    // The batch's edges were taken back; a value it merged into an edge stored before stays.
    if (attrs_changed) advance();
    throw;
  }
  if (attrs_changed) advance();
  record_edge_batch(created, attrs_changed, room);
}

void Graph::extend_fresh_index_edges_unrecorded(std::vector<std::string>&& names,
                                                std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& edges) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  if (edge_store_.empty() && edge_flipped_.empty() && detail::forget_store_of_holes(nodes_, listener_)) {
    node_attr_maps_.clear();
    adj_.rows_mut().clear();
  }
  if (nodes_.live_count() != 0 || adj_.size() != 0 || !edge_store_.empty() || !edge_flipped_.empty()) return;
  const std::uint64_t m = names.size();
  // All of it made before any of it goes in: running out of memory here leaves the store empty, never
  // nodes without their rows.
  NodeTable table = NodeTable::from_names(std::move(names));
  std::vector<AttrMap> maps(m);
  std::vector<Row> rows(m);
  nodes_ = std::move(table);
  node_attr_maps_ = std::move(maps);
  adj_.rows_mut() = std::move(rows);
  // Items naming no node made here are skipped.
  std::erase_if(edges, [m](const auto& e) { return std::get<0>(e) >= m || std::get<1>(e) >= m; });
  edge_flipped_.reserve(edges.size());
  bool attrs_changed = false;
  std::uint64_t created = 0;
  const auto ends_at = [&](std::size_t i) { return std::pair{std::get<0>(edges[i]), std::get<1>(edges[i])}; };
  const auto take_back = [&] { edge_flipped_.clear(); };
  std::vector<Row>* const undirected = nullptr;
  try {
    // Items without values are plain pairs: an empty map is what a new entry holds.
    const bool bare = std::ranges::all_of(edges, [](const auto& e) { return std::get<2>(e).empty(); });
    if (bare && detail::commit_distinct_fresh_pairs(edge_store_, adj_.rows_mut(), undirected, edges.size(),
                                                    BatchHooks{*this}, ends_at, take_back))
      created = edges.size();
    else
      created = detail::commit_fresh_edges(edge_store_, adj_.rows_mut(), undirected, edges.size(), BatchHooks{*this},
                                           ends_at, detail::take_or_merge(edges, attrs_changed), take_back);
  } catch (...) {
    advance(m);  // the batch's edges were taken back; the nodes made here stay
    throw;
  }
  // The nodes made here are a change as well; merged values add one step.
  advance(m);
  if (attrs_changed) advance();
  record_edge_batch(created, m > 0 || attrs_changed, room);
}

void Graph::install_fresh_nodes(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                const std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>& edges,
                                std::vector<Row>* rows, bool maps_compatible) {
  const std::uint64_t n = names.size();
  const bool node_counts_static = detail::admit_fresh_build(*this, runtime_policy_, n, attrs, edges, maps_compatible);
  if (rows != nullptr)
    adj_.rows_mut() = std::move(*rows);
  else
    adj_.rows_mut().assign(n, Row());
  detail::install_fresh_node_table(nodes_, node_attr_maps_, runtime_policy_, std::move(names), std::move(attrs),
                                   node_counts_static, [&](std::uint64_t k) { advance(k); });
}

void Graph::add_fresh_nodes_and_edges(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                      std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& edges) {
  add_fresh_nodes_and_edges(std::move(names), std::move(attrs), std::move(edges), FreshEdgeMapFacts{});
}

void Graph::add_fresh_nodes_and_edges(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                      std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& edges,
                                      const FreshEdgeMapFacts& facts) {
  if (!facts.counts.empty() && facts.counts.size() != edges.size()) qvx::internal_failure("one map count per fresh edge");
  add_fresh_nodes_and_edges_unrecorded(std::move(names), std::move(attrs), edges, facts.compatible);
  static constexpr std::string_view kCreated[2] = {"left_autocreated", "right_autocreated"};
  const auto loop_at = [&](std::size_t i) noexcept { return std::get<0>(edges[i]) == std::get<1>(edges[i]); };
  if (!facts.counts.empty()) {
    detail::record_fresh_edges(
        runtime_policy_, edges.size(), loop_at,
        [&](std::size_t i) noexcept -> std::size_t {
          const std::uint8_t c = facts.counts[i];
          return c != FreshEdgeMapFacts::kAskMap ? c : edge_store_.at_position(i).second.size();
        },
        kCreated);
    return;
  }
  detail::record_fresh_edges(
      runtime_policy_, edges.size(), loop_at,
      [&](std::size_t i) noexcept {
        // The records read the maps in edge order, which is not the order their bodies were made
        // in: each body is asked for some edges ahead.
        constexpr std::size_t kAhead = 32;
        if (i + kAhead < edge_store_.size()) edge_store_.at_position(i + kAhead).second.prefetch_body();
        return edge_store_.at_position(i).second.size();
      },
      kCreated);
}

// The maps of `edges` are moved into the store; its pairs stay for the caller's records.
void Graph::add_fresh_nodes_and_edges_unrecorded(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                                 std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>& edges,
                                                 bool maps_compatible) {
  if (nodes_.slot_count() != 0 || !edge_store_.empty() || !edge_flipped_.empty())
    qvx::internal_failure("a fresh build needs an empty store");
  install_fresh_nodes(std::move(names), std::move(attrs), edges, nullptr, maps_compatible);

  // The pairs are distinct by contract and nothing is looked up while they go in: the entries go
  // into the edge store in order without their index, which the first lookup builds in one pass
  // (and a repeat, a broken promise, fails there as a broken invariant).
  const std::size_t m = edges.size();
  // The orientation keys are made before any row is carved: carved rows hold cells not yet written,
  // and a refused allocation between the carving and the writing would leave them so.
  std::vector<std::uint64_t> keys;
  std::vector<NodeTable::WideSortKey> wide;
  const bool by_keys = orientation_keys_for(m, keys);
  const bool by_wide_keys = !by_keys && wide_orientation_keys_for(m, wide);
  edge_store_.reserve_entries(m);
  edge_flipped_.reserve(m);
  std::vector<Row>& rows = adj_.rows_mut();
  const std::size_t n = rows.size();
  // A batch that grows its rows to their final length up front (reserve_row_growth) carves them
  // from a few shared chunks instead, each with the room that growth would give it, and writes the
  // entries through a cursor per row: no row header is read per entry, no row allocated on its own.
  const bool carved = m >= n / 4 && n < std::uint64_t{0xFFFFFFFF};
  std::vector<RowEntry*> at;
  if (carved) {
    std::vector<std::uint32_t> deg(n, 0);
    for (const auto& [u, v, a] : edges) {
      ++deg[u];
      if (u != v) ++deg[v];
    }
    std::size_t past_inline = 0;
    for (const std::uint32_t d : deg) past_inline += d > Row::inline_capacity ? detail::batch_room(d) : 0;
    at.resize(n);
    try {
      Row::ChunkCarver carver(past_inline);
      for (std::size_t r = 0; r < n; ++r) {
        at[r] = carver.place(rows[r], detail::batch_room(deg[r]));
        rows[r].resize(deg[r]);  // within the room: the capacity stays, the entries are written below
      }
    } catch (...) {
      for (Row& r : rows) r = Row();
      throw;
    }
  } else {
    reserve_rows_for(m, [&](std::size_t i) { return std::pair{std::get<0>(edges[i]), std::get<1>(edges[i])}; });
  }
  auto place_carved = [&](auto&& hooks) {
    // The cursors are loaded far ahead with what orienting reads, then through them the cells.
    constexpr std::size_t kAhead = 16;
    // Nothing below allocates (all room is taken above); should a step throw all the same, no row is
    // left holding cells not yet written: the edges go, the nodes stay.
    try {
      for (std::size_t i = 0; i < m; ++i) {
        if (i + 2 * kAhead < m) {
          const std::uint64_t ps = std::get<0>(edges[i + 2 * kAhead]), pt = std::get<1>(edges[i + 2 * kAhead]);
          qvx::runtime::detail::prefetch_line(&at[ps]);
          qvx::runtime::detail::prefetch_line(&at[pt]);
          hooks.prefetch_orient(ps, pt);
        }
        if (i + kAhead < m) {
          qvx::runtime::detail::prefetch_line(at[std::get<0>(edges[i + kAhead])]);
          qvx::runtime::detail::prefetch_line(at[std::get<1>(edges[i + kAhead])]);
        }
        auto& [u, v, attrs] = edges[i];
        edge_store_.append_new(BatchHooks::key(u, v));
        edge_store_.value_at_position(i) = std::move(attrs);
        hooks.orient(u, v);
        *at[u]++ = static_cast<RowEntry>(v);
        if (u != v) *at[v]++ = static_cast<RowEntry>(u);
      }
    } catch (...) {
      edge_store_.clear();
      edge_flipped_.clear();
      for (Row& r : rows) r = Row();
      throw;
    }
  };
  auto place = [&](auto&& hooks) {
    if (carved) return place_carved(hooks);
    // Two stages of hints, as the index batches give them: the row headers far ahead, then through
    // them the cells the rows grow into.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < m; ++i) {
      if (i + 2 * kAhead < m) hooks.prefetch_link(std::get<0>(edges[i + 2 * kAhead]), std::get<1>(edges[i + 2 * kAhead]));
      if (i + kAhead < m) hooks.prefetch_row_ends(std::get<0>(edges[i + kAhead]), std::get<1>(edges[i + kAhead]));
      auto& [u, v, attrs] = edges[i];
      edge_store_.append_new(BatchHooks::key(u, v));
      edge_store_.value_at_position(i) = std::move(attrs);
      hooks.link(u, v);
    }
  };
  if (by_keys)
    place(KeyedBatchHooks{{*this}, keys});
  else if (by_wide_keys)
    place(WideKeyedBatchHooks{{*this}, wide});
  else
    place(BatchHooks{*this});
  const std::uint64_t created = m;
  advance(created);
}

template <class PairAt, class OnEntry>
void Graph::place_fresh_linked_entries(std::size_t count, PairAt&& pair_at, OnEntry&& on_entry) {
  edge_store_.reserve_entries(count);
  edge_flipped_.reserve(count);
  auto place = [&](auto&& orient) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto [u, v] = pair_at(i);
      edge_store_.append_new(BatchHooks::key(u, v));
      on_entry(i, edge_store_.value_at_position(i));
      if (u == v) may_have_self_loops_ = true;
      push_orientation(orient(u, v));
    }
  };
  std::vector<std::uint64_t> keys;
  const std::uint64_t identity = nodes_.identity_prefix();
  if (orientation_keys_for(count, keys))
    place([&](std::uint64_t s, std::uint64_t t) { return keys[s] <= keys[t] ? SlotPair{s, t} : SlotPair{t, s}; });
  else
    place([&](std::uint64_t s, std::uint64_t t) { return oriented_within(s, t, identity); });
  advance(count);
}

void Graph::add_fresh_nodes_and_linked_edges_unrecorded(
    std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
    std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>& edges, std::vector<Row>&& rows) {
  if (nodes_.slot_count() != 0 || !edge_store_.empty() || !edge_flipped_.empty())
    qvx::internal_failure("a fresh build needs an empty store");
  if (rows.size() != names.size()) qvx::internal_failure("one row per fresh node");
  install_fresh_nodes(std::move(names), std::move(attrs), edges, &rows, true);
  // The entries go in as add_fresh_nodes_and_edges_unrecorded places them, the rows aside.
  place_fresh_linked_entries(
      edges.size(), [&](std::size_t i) { return std::pair{std::get<0>(edges[i]), std::get<1>(edges[i])}; },
      [&](std::size_t i, AttrMap& value) { value = std::move(std::get<2>(edges[i])); });
}

void Graph::add_fresh_nodes_and_linked_pairs_unrecorded(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                                        std::span<const DensePair> pairs, std::vector<Row>&& rows) {
  if (nodes_.slot_count() != 0 || !edge_store_.empty() || !edge_flipped_.empty())
    qvx::internal_failure("a fresh build needs an empty store");
  if (rows.size() != names.size()) qvx::internal_failure("one row per fresh node");
  const bool node_counts_static = detail::admit_fresh_pairs(*this, runtime_policy_, names.size(), attrs, pairs);
  adj_.rows_mut() = std::move(rows);
  detail::install_fresh_node_table(nodes_, node_attr_maps_, runtime_policy_, std::move(names), std::move(attrs),
                                   node_counts_static, [&](std::uint64_t k) { advance(k); });
  place_fresh_linked_entries(
      pairs.size(), [&](std::size_t i) { return pairs[i]; }, [](std::size_t, AttrMap&) noexcept {});
}

}  // namespace qvx_classes
