// Batch inserts of the MultiDiGraph store: many nodes or keyed edges, one summary record per call.
// A merge that changes an existing node's or keyed edge's values is a change too: a batch that made
// one but created nothing still advances the revision by one step (with no record), so caches and
// mirrors stamped with the old revision go stale.

#include <algorithm>

#include "classes/detail/batch_record_room.hpp"
#include "classes/detail/batch_pair_positions.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/grouped_row_adds.hpp"
#include "classes/detail/keyed_batch_take_back.hpp"
#include "classes/detail/reserve_more.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/detail/keyed_row_adds.hpp"
#include "classes/detail/plain_pair_fill.hpp"
#include "runtime/error.hpp"
#include "runtime/index_label.hpp"

namespace qvx_classes {

using detail::count_text;
using detail::term;
using qvx::runtime::AttrMap;
using qvx::runtime::RecordText;

void MultiDiGraph::reserve_nodes(std::size_t additional, bool decimal_names) {
  turn_pred_rows();
  if (decimal_names)
    nodes_.reserve_decimals(additional);
  else
    nodes_.reserve(additional);
  detail::reserve_more(node_attr_maps_, additional);
  detail::reserve_more(succ_, additional);
  detail::reserve_more(pred_, additional);
}

void MultiDiGraph::record_batch(std::string_view op, EvidenceTerms&& evidence) {
  record_decision(RecordText::fixed(op), false, std::move(evidence), 0.0);
}

namespace {
constexpr std::string_view kExtendNodes = "extend_nodes_with_attrs_unrecorded";
}

std::optional<MultiDiGraph::DecisionAction> MultiDiGraph::extend_nodes_with_attrs_unrecorded(
    std::vector<std::pair<std::string, AttrMap>>&& items) {
  turn_pred_rows();
  detail::BatchRecordRoom room(runtime_policy_, 1);
  std::uint64_t created = 0;
  bool merged_change = false;
  reserve_nodes(items.size());
  for (auto& [name, attrs] : items) {
    if (const auto slot = nodes_.slot_of(name)) {
      merged_change |= detail::merge_into(node_attr_maps_[*slot], std::move(attrs));
      continue;
    }
    create_node(name, std::move(attrs));
    ++created;
  }
  if (merged_change && created == 0) advance();
  if (created == 0) return std::nullopt;
  advance(created);
  EvidenceTerms ev;
  ev.push_back(term("batch_node_count", room.count_text(created), -1.0));
  return record_decision(RecordText::fixed(kExtendNodes), false, std::move(ev), 0.0);
}

void MultiDiGraph::adopt_node_run(NodeTable&& table, std::vector<AttrMap>&& maps) {
  turn_pred_rows();
  const std::uint64_t count = table.slot_count();
  if (nodes_.slot_count() != 0 || table.has_holes() || maps.size() != count)
    qvx::internal_failure("a name run into a store without nodes");
  if (count == 0) return;
  detail::BatchRecordRoom room(runtime_policy_, 1);
  nodes_ = std::move(table);
  node_attr_maps_ = std::move(maps);
  succ_.resize(count);
  // The predecessor rows of a store without edges are empty rows: left to the pending turn, which
  // makes them on first need, where the arcs placed next would drop them unread.
  std::vector<KeyedRow>().swap(pred_);
  pred_turn_.set_pending(true);
  advance(count);
  EvidenceTerms ev;
  ev.push_back(term("batch_node_count", room.count_text(count), -1.0));
  record_decision(RecordText::fixed(kExtendNodes), false, std::move(ev), 0.0);
}

std::optional<MultiDiGraph::DecisionAction> MultiDiGraph::extend_nodes_with_attrs_unrecorded(
    const std::vector<std::string_view>& names) {
  std::vector<std::pair<std::string, AttrMap>> items;
  items.reserve(names.size());
  for (auto n : names) items.emplace_back(std::string(n), AttrMap());
  return extend_nodes_with_attrs_unrecorded(std::move(items));
}

std::optional<MultiDiGraph::DecisionAction> MultiDiGraph::extend_nodes_with_attrs_unrecorded(
    std::vector<std::string>&& names) {
  std::vector<std::pair<std::string, AttrMap>> items;
  items.reserve(names.size());
  for (auto& n : names) items.emplace_back(std::move(n), AttrMap());
  return extend_nodes_with_attrs_unrecorded(std::move(items));
}

std::pair<std::uint64_t, std::optional<MultiDiGraph::DecisionAction>>
MultiDiGraph::extend_keyed_edges_with_attrs_unrecorded(std::vector<KeyedEdgeItem>&& items) {
  turn_pred_rows();
  detail::BatchRecordRoom room(runtime_policy_, 1);
  std::uint64_t created = 0;
  bool merged_change = false;
  for (auto& item : items) {
    const std::uint64_t s = slot_or_create(item.u).first;
    const std::uint64_t t = item.u == item.v ? s : slot_or_create(item.v).first;
    auto [stored, key_new] = emplace_keyed_edge(s, t, item.key);
    if (key_new) {
      ++created;
      *stored = std::move(item.attrs);
    } else {
      merged_change |= detail::merge_into(*stored, std::move(item.attrs));
    }
    add_row_key(succ_[s], t, item.key);
    add_row_key(pred_[t], s, item.key);
  }
  if (merged_change && created == 0) advance();
  if (created == 0) return {0, std::nullopt};
  advance(created);
  EvidenceTerms ev;
  ev.push_back(term("batch_edge_count", room.count_text(created), -1.0));
  return {created,
          record_decision(RecordText::fixed("extend_keyed_edges_with_attrs_unrecorded"), false, std::move(ev), 0.0)};
}

namespace {

// The key a keyless add_edge chooses on a pair with edges: its key count, stepped past keys in use.
std::uint64_t next_free_cell_key(const KeyedCell& cell) {
  std::uint64_t k = cell.size();
  while (cell.contains(k)) ++k;
  return k;
}

}  // namespace

bool MultiDiGraph::fresh_for_index_build() const {
  if (nodes_.live_count() != 0 || !edge_store_.empty()) return false;
  for (const auto& row : succ_)
    if (!row.empty()) return false;
  for (const auto& row : pred_rows())
    if (!row.empty()) return false;
  return true;
}

std::uint64_t MultiDiGraph::place_indexed_items(std::uint64_t positions,
                                                const std::vector<std::uint64_t>* slot_of_position,
                                                std::vector<IndexKeyedEdgeItem>& items,
                                                std::vector<std::uint64_t>& keys, bool& changed) {
  turn_pred_rows();
  keys.clear();
  keys.reserve(items.size());
  std::uint64_t created = 0;
  // A large batch fills the edge store first and the rows afterwards. Each item that added a key
  // keeps its two slots and its key in place of its dense indices and key rule, and how its rows
  // take it: the rows are filled from that, and a batch that fails is taken back by it.
  const bool grouped = items.size() >= detail::kGroupedRowsFrom;
  detail::KeyedBatchTakes takes(items.size(), edge_store_.size());
  // Memory running out part-way takes back every key the batch added. What an item merged into a
  // key stored before the batch stays (the caller steps the revision when that changed a value).
  auto take_back = [&] {
    takes.take_back(
        items, edge_store_,
        [&](const IndexKeyedEdgeItem& it) {
          detail::take_back_row_key(succ_[it.u], it.v, it.key);
          detail::take_back_row_key(pred_[it.v], it.u, it.key);
        },
        [](const IndexKeyedEdgeItem& it) { return SlotPair{it.u, it.v}; });
    edge_count_ -= created;
  };
  // An item's key is in its cell (`stored` its map, `key_new` when the item added it): the item
  // keeps its slots and key for the rows and the take-back, and its map goes in or merges.
  auto settle = [&](std::size_t i, std::uint64_t s, std::uint64_t t, std::uint64_t k, bool key_new, bool pair_new,
                    AttrMap* stored) {
    IndexKeyedEdgeItem& item = items[i];
    if (key_new) {
      ++created;
      item.u = s;
      item.v = t;
      item.key = k;
      takes.added(i, pair_new);
    }
    // Only a key stored before can change (a batch taken back keeps such merges alone).
    changed = changed || (!key_new && detail::merge_changes(*stored, item.attrs));
    // A new key's map is taken whole (it shares the given map's body instead of copying entries).
    if (key_new && stored->empty())
      *stored = std::move(item.attrs);
    else
      stored->extend(std::move(item.attrs));
  };
  try {
    // Into a store without pairs, the pairs are told apart by their slots and appended unindexed (the
    // first lookup indexes them); an item out of range sends the batch through the probing loop.
    constexpr std::uint64_t kOut = ~std::uint64_t{0};
    // Without a list the positions are the node table's dense order. A store without holes has each
    // node in the slot of its position: the pairs are then the items' own indices, and the passes
    // below skip a lookup per endpoint in a table the size of the graph. With holes, a batch large
    // next to the store lists the slots once; a small one ranks each endpoint, so that its cost
    // stays its items' and not the graph's.
    std::vector<std::uint64_t> listed;
    if (slot_of_position == nullptr && nodes_.has_holes() && grouped && items.size() >= positions / 4) {
      listed.reserve(positions);
      for (std::uint64_t p = 0; p < positions; ++p) {
        const auto slot = nodes_.slot_at(p);
        if (!slot) qvx::internal_failure("dense index out of bounds");
        listed.push_back(*slot);
      }
      slot_of_position = &listed;
    }
    bool positions_are_slots = slot_of_position == nullptr ? !nodes_.has_holes() : grouped;
    for (std::size_t i = 0; slot_of_position != nullptr && positions_are_slots && i < positions; ++i)
      positions_are_slots = (*slot_of_position)[i] == i;
    const auto slot_if = [&](std::uint64_t p) -> std::uint64_t {
      if (p >= positions) return kOut;
      if (positions_are_slots) return p;
      if (slot_of_position != nullptr) return (*slot_of_position)[p];
      const auto slot = nodes_.slot_at(p);
      if (!slot) qvx::internal_failure("dense index out of bounds");
      return *slot;
    };
    const auto pair_at = [&](std::size_t i) {
      const IndexKeyedEdgeItem& it = items[i];
      if (it.u >= positions || it.v >= positions) return SlotPair{kOut, kOut};
      return SlotPair{slot_if(it.u), slot_if(it.v)};
    };
    std::vector<std::uint32_t> at;
    const bool unindexed =
        grouped && edge_store_.empty() && detail::number_batch_pairs(items.size(), succ_.size(), pair_at, at);
    if (unindexed) {
      edge_store_.reserve_entries(items.size());
      for (std::size_t i = 0, next = 0; i < items.size(); ++i) {
        if (at[i] != next) continue;
        edge_store_.append_new(pair_at(i));
        ++next;
      }
      std::size_t next = 0;
      for (std::size_t i = 0; i < items.size(); ++i) {
        auto& item = items[i];
        const auto [s, t] = pair_at(i);
        const bool pair_new = at[i] == next;
        if (pair_new) ++next;
        KeyedCell& cell = edge_store_.value_at_position(at[i]);
        const std::uint64_t k =
            detail::batch_item_key(item.rule, item.key, keys, [&] { return pair_new ? 0 : next_free_cell_key(cell); });
        keys.push_back(k);
        bool key_new = pair_new;
        if (pair_new) {
          cell = KeyedCell(k, AttrMap());
        } else if (!cell.contains(k)) {
          cell.insert(k, AttrMap());
          key_new = true;
        }
        if (key_new) ++edge_count_;  // appended past emplace_keyed_edge, which counts its own
        settle(i, s, t, k, key_new, pair_new, cell.get_mut(k));
      }
    } else if (grouped) {
      edge_store_.reserve(edge_store_.size() + items.size());
    }
    // The pair's bucket is loaded some items ahead: on a large store each probe would miss the cache.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; !unindexed && i < items.size(); ++i) {
      auto& item = items[i];
      if (grouped && i + kAhead < items.size()) {
        const auto& next = items[i + kAhead];
        if (next.u < positions && next.v < positions)
          edge_store_.prefetch(edge_store_.hash_of(SlotPair{slot_if(next.u), slot_if(next.v)}));
      }
      if (item.u >= positions || item.v >= positions) continue;
      const std::uint64_t s = slot_if(item.u);
      const std::uint64_t t = slot_if(item.v);
      const std::uint64_t k = detail::batch_item_key(item.rule, item.key, keys, [&] { return choose_key(s, t); });
      keys.push_back(k);
      const std::size_t pairs_then = edge_store_.size();
      auto [stored, key_new] = emplace_keyed_edge(s, t, k);
      const bool pair_new = edge_store_.size() != pairs_then;
      settle(i, s, t, k, key_new, pair_new, stored);
      if (s >= succ_.size() || t >= pred_.size()) qvx::internal_failure("indexed batch node has no rows");
      if (!grouped) {
        detail::add_row_entry(succ_[s], t, k, pair_new, add_row_key);
        detail::add_row_entry(pred_[t], s, k, pair_new, add_row_key);
      }
    }
    if (grouped) {
      auto add = [](KeyedRow& row, std::uint64_t nb, std::uint64_t key, bool pair_new) {
        detail::add_row_entry(row, nb, key, pair_new, add_row_key);
      };
      detail::add_row_entries_sized(
          succ_, items.size(),
          [&](std::size_t i, auto&& entry) {
            if (takes.took(i)) entry(items[i].u, items[i].v, items[i].key, takes.made_pair(i));
          },
          add);
      detail::add_row_entries_sized(
          pred_, items.size(),
          [&](std::size_t i, auto&& entry) {
            if (takes.took(i)) entry(items[i].v, items[i].u, items[i].key, takes.made_pair(i));
          },
          add);
    }
  } catch (...) {
    take_back();
    throw;
  }
  items.clear();
  return created;
}

std::uint64_t MultiDiGraph::extend_fresh_index_keyed_edges_with_attrs_unrecorded(
    std::vector<std::string>&& names, std::vector<IndexKeyedEdgeItem>&& items) {
  std::vector<std::uint64_t> keys;
  return extend_fresh_index_keyed_edges_with_attrs_unrecorded(std::move(names), std::move(items), keys);
}

std::uint64_t MultiDiGraph::extend_fresh_index_keyed_edges_with_attrs_unrecorded(
    std::vector<std::string>&& names, std::vector<IndexKeyedEdgeItem>&& items, std::vector<std::uint64_t>& keys) {
  keys.clear();
  if (!fresh_for_index_build()) return 0;
  detail::BatchRecordRoom room(runtime_policy_, 1, 2);
  reserve_nodes(names.size());
  std::vector<std::uint64_t> slot_of_position;
  slot_of_position.reserve(names.size());
  for (const auto& n : names) slot_of_position.push_back(slot_or_create(n).first);
  bool changed = false;
  std::uint64_t created = 0;
  try {
    created = place_indexed_items(slot_of_position.size(), &slot_of_position, items, keys, changed);
  } catch (...) {
    // The batch's edges were taken back; its nodes stay, and a merge that changed a value counts.
    advance(names.size());
    if (changed && names.empty()) advance();
    throw;
  }
  if (!names.empty() || created != 0 || changed) {
    advance(names.size());
    advance(created);
    EvidenceTerms ev;
    ev.push_back(term("batch_node_count", room.count_text(names.size()), -1.0));
    ev.push_back(term("batch_edge_count", room.count_text(created), -1.0));
    record_batch("extend_fresh_index_keyed_edges_with_attrs_unrecorded", std::move(ev));
  }
  return created;
}

std::uint64_t MultiDiGraph::extend_keyed_edges_by_index_unrecorded(std::vector<std::string>&& new_names,
                                                                   std::vector<IndexKeyedEdgeItem>&& items,
                                                                   std::vector<std::uint64_t>& keys) {
  turn_pred_rows();
  detail::BatchRecordRoom room(runtime_policy_, 1);
  // New nodes are appended past every slot: the held nodes keep their dense positions, and the new
  // ones take the positions after them, so the table's own order maps every index of the batch.
  reserve_nodes(new_names.size());
  for (const std::string& name : new_names)
    if (!slot_or_create(name).second) qvx::internal_failure("indexed batch given a node the store holds");
  const std::uint64_t made_nodes = new_names.size();
  new_names.clear();
  bool changed = false;
  std::uint64_t created = 0;
  try {
    created = place_indexed_items(nodes_.live_count(), nullptr, items, keys, changed);
  } catch (...) {
    // The batch's edges were taken back; its nodes stay, and a merge that changed a value counts.
    advance(made_nodes);
    if (changed && made_nodes == 0) advance();
    throw;
  }
  advance(made_nodes);
  if (created == 0) {
    if (changed && made_nodes == 0) advance();
    return 0;
  }
  advance(created);
  EvidenceTerms ev;
  ev.push_back(term("batch_edge_count", room.count_text(created), -1.0));
  record_batch("extend_keyed_edges_with_attrs_unrecorded", std::move(ev));
  return created;
}

std::uint64_t MultiDiGraph::extend_fresh_plain_index_pairs_unrecorded(const std::vector<std::string_view>& names,
                                                                    const std::vector<PlainIndexPair>& pairs,
                                                                    std::vector<std::uint64_t>* keys) {
  turn_pred_rows();
  // Without holes a held node's index is its slot; the new nodes follow in slots of their own.
  const std::size_t held = nodes_.slot_count();
  if (nodes_.has_holes() || !edge_store_.empty() || edge_count_ != 0 || succ_.size() != held || pred_.size() != held)
    qvx::internal_failure("fresh indexed build on a store in use");
  for (std::size_t s = 0; s < held; ++s)
    if (!succ_[s].empty() || !pred_[s].empty()) qvx::internal_failure("fresh indexed build on a store in use");
  const std::size_t n = held + names.size(), m = pairs.size();
  detail::BatchRecordRoom room(runtime_policy_, 1);
  // The held nodes keep their table (a copy takes the new names as the inserts would) and maps.
  std::optional<NodeTable> table;
  if (held == 0) {
    table = NodeTable::from_name_run(n, [&](std::size_t i) { return names[i]; }, true);
    if (!table) qvx::internal_failure("fresh indexed build given a repeated name");
  } else {
    table.emplace(nodes_);
    std::uint64_t next = held;
    for (std::string_view name : names)
      if (table->insert_slot(name) != next++) qvx::internal_failure("fresh indexed build reused a slot");
  }
  node_attr_maps_.reserve(n);
  std::vector<KeyedRow> succ(n), pred(n);
  KeyedArcStore store;
  // A fresh table puts name i in slot i: a pair's indices are its slots.
  detail::fill_plain_pairs(
      m, [&](std::size_t i) { return SlotPair{pairs[i].first, pairs[i].second}; },
      [&](std::size_t i) { return pairs[i]; }, store, succ, &pred,
      [](KeyedRow& row, std::uint64_t nb, std::uint64_t key) { add_row_key(row, nb, key); }, keys);
  nodes_ = std::move(*table);
  node_attr_maps_.resize(n);  // within the room reserved above: empty maps, nothing allocated
  succ_ = std::move(succ);
  pred_ = std::move(pred);
  edge_store_ = std::move(store);
  edge_count_ = m;
  advance(names.size());
  if (m == 0) return 0;
  advance(m);
  EvidenceTerms ev;
  ev.push_back(term("batch_edge_count", room.count_text(m), -1.0));
  record_batch("extend_keyed_edges_with_attrs_unrecorded", std::move(ev));
  return m;
}

void MultiDiGraph::extend_fresh_int_prefix_keyed_edges_unrecorded(std::uint64_t n,
                                                                  const std::vector<DenseKeyedEdge>& edges) {
  turn_pred_rows();
  if (!fresh_for_index_build()) qvx::internal_failure("fresh indexed build on a store in use");
  detail::BatchRecordRoom room(runtime_policy_, 1);
  // The store held no edges and its rows were empty: memory running out part-way takes every edge
  // back; the nodes made stay and count.
  std::uint64_t created = 0;
  try {
    reserve_nodes(n);
    std::vector<std::uint64_t> slot_of_position;
    slot_of_position.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i)
      slot_of_position.push_back(slot_or_create(qvx::runtime::index_label(i).view()).first);
    for (const DenseKeyedEdge& e : edges) {
      if (e.u >= n || e.v >= n) qvx::internal_failure("index out of bounds");
      const std::uint64_t s = slot_of_position[e.u], t = slot_of_position[e.v];
      const std::size_t pairs_before = edge_store_.size();
      if (!emplace_keyed_edge(s, t, e.key).second) continue;
      ++created;
      const bool pair_new = edge_store_.size() != pairs_before;
      detail::add_row_entry(succ_[s], t, e.key, pair_new, add_row_key);
      detail::add_row_entry(pred_[t], s, e.key, pair_new, add_row_key);
    }
    if (n == 0 && created == 0) return;
  } catch (...) {
    edge_store_.clear();
    for (KeyedRow& row : succ_) row = KeyedRow();
    for (KeyedRow& row : pred_) row = KeyedRow();
    edge_count_ = 0;
    advance(nodes_.live_count());
    throw;
  }
  advance(n);
  advance(created);
  EvidenceTerms ev;
  ev.push_back(term("batch_edge_count", room.count_text(created), -1.0));
  record_batch("extend_fresh_int_prefix_keyed_edges_unrecorded", std::move(ev));
}

}  // namespace qvx_classes
