// Batch inserts of the MultiGraph store: one decision record per batch that
// added something.

#include <algorithm>
#include <memory>
#include <optional>

#include "classes/multigraph_store.hpp"

#include "classes/detail/batch_pair_positions.hpp"
#include "classes/detail/batch_record_room.hpp"
#include "classes/detail/edge_batch_commit.hpp"
#include "classes/detail/grouped_row_adds.hpp"
#include "classes/detail/keyed_batch_take_back.hpp"
#include "classes/detail/keyed_row_adds.hpp"
#include "classes/detail/plain_pair_fill.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "runtime/index_label.hpp"

namespace qvx_classes {

namespace {

// Whether merging `attrs` into the stored map of the keyed edge would change a value.
bool merge_changes_cell(const KeyedCell& cell, std::uint64_t key, const AttrMap& attrs) {
  if (attrs.empty()) return false;
  const AttrMap* stored = cell.get(key);
  if (stored == nullptr) return false;
  for (const AttrMap::Entry& e : attrs)
    if (qvx::runtime::attr_map_differs_at(*stored, e.key(), e.value())) return true;
  return false;
}

// The key a keyless add_edge chooses for a pair whose cell is `cell` (null: no edge yet): the key
// count, raised while taken.
std::uint64_t choose_cell_key(const KeyedCell* cell) {
  std::uint64_t k = cell ? cell->size() : 0;
  while (cell != nullptr && cell->contains(k)) ++k;
  return k;
}

}  // namespace

// Merges into existing nodes change attribute values without creating anything;
// they still step the revision (once per batch) so that nothing stamped before
// the batch stays valid.
void MultiGraph::extend_nodes_with_attrs_unrecorded(std::vector<std::pair<std::string, AttrMap>>&& items) {
  ready_rows();
  detail::BatchRecordRoom room(runtime_policy_, 1);
  std::uint64_t created = 0;
  bool merged_change = false;
  for (auto& [name, attrs] : items) {
    const Upserted up = upsert_node(name, std::move(attrs));
    if (!up.preexisting)
      ++created;
    else if (up.changed)
      merged_change = true;
  }
  items.clear();
  if (created == 0) {
    if (merged_change) advance_revision(1);
    return;
  }
  advance_revision(created);
  record_decision("extend_nodes_with_attrs_unrecorded", 0.0, false, room.count_evidence("batch_node_count", created));
}

void MultiGraph::adopt_node_run(MultiNodeTable&& table, std::vector<AttrMap>&& maps) {
  ready_rows();
  const std::uint64_t count = table.slot_count();
  if (nodes_.slot_count() != 0 || table.live_count() != count || table.has_tombstones() || maps.size() != count)
    qvx::internal_failure("a name run into a store without nodes");
  if (count == 0) return;
  detail::BatchRecordRoom room(runtime_policy_, 1);
  nodes_ = std::move(table);
  node_attr_maps_ = std::move(maps);
  rows().resize(count);
  advance_revision(count);
  record_decision("extend_nodes_with_attrs_unrecorded", 0.0, false, room.count_evidence("batch_node_count", count));
}

void MultiGraph::extend_nodes_with_attrs_unrecorded(const std::vector<std::string_view>& names) {
  ready_rows();
  detail::BatchRecordRoom room(runtime_policy_, 1);
  std::uint64_t created = 0;
  for (std::string_view name : names) {
    if (nodes_.slot_of(name)) continue;
    ensure_node_slot(name);
    ++created;
  }
  if (created == 0) return;
  advance_revision(created);
  record_decision("extend_nodes_with_attrs_unrecorded", 0.0, false, room.count_evidence("batch_node_count", created));
}

std::uint64_t MultiGraph::extend_keyed_edges_with_attrs_unrecorded(std::vector<KeyedEdgeItem>&& items) {
  ready_rows();
  detail::BatchRecordRoom room(runtime_policy_, 1);
  std::uint64_t inserted = 0;
  bool merged_change = false;
  try {
    for (KeyedEdgeItem& it : items) {
      const auto [su, sv, left_created, right_created] = ensure_endpoints(it.u, it.v);
      const KeyedCell* cell = edge_store_.get(SlotPair{std::min(su, sv), std::max(su, sv)});
      merged_change = merged_change || (cell != nullptr && merge_changes_cell(*cell, it.key, it.attrs));
      if (insert_keyed_edge(su, sv, it.key, std::move(it.attrs))) {
        ++edge_count_;
        ++inserted;
      }
    }
  } catch (...) {
    // Memory ran out part-way: the edges before the failing one went in, whole (each add takes
    // itself back), and count as the batch's.
    finish_keyed_batch(inserted, merged_change, room);
    throw;
  }
  items.clear();
  return finish_keyed_batch(inserted, merged_change, room);
}

std::uint64_t MultiGraph::finish_keyed_batch(std::uint64_t inserted, bool merged, detail::BatchRecordRoom& room) {
  if (inserted == 0) {
    if (merged) advance_revision(1);
    return 0;
  }
  advance_revision(inserted);
  record_decision("extend_keyed_edges_with_attrs_unrecorded", 0.0, false, room.count_evidence("batch_edge_count", inserted));
  return inserted;
}


std::uint64_t MultiGraph::insert_indexed_keyed_edges(std::vector<std::string>&& new_names,
                                                     std::vector<IndexKeyedEdgeItem>&& items,
                                                     std::vector<std::uint64_t>& keys, bool& merged) {
  const std::uint64_t base = nodes_.live_count();
  std::vector<std::uint64_t> slots;
  slots.reserve(new_names.size());
  for (const std::string& name : new_names) {
    if (nodes_.slot_of(name)) qvx::internal_failure("indexed batch given a node the store holds");
    slots.push_back(ensure_node_slot(name));
  }
  new_names.clear();
  // Without tombstones the dense index of an existing node is its position in node order.
  const std::vector<std::uint64_t>* order = nodes_.has_tombstones() ? nullptr : &nodes_.order();
  // A batch large next to the store, into a store whose nodes sit in the slots of their positions,
  // skips a lookup per endpoint in a table the size of the graph.
  bool order_is_slots = order != nullptr && items.size() >= detail::kGroupedRowsFrom && base / 4 <= items.size();
  for (std::uint64_t i = 0; order_is_slots && i < base; ++i) order_is_slots = (*order)[i] == i;
  auto slot_if = [&](std::uint64_t at) -> std::optional<std::uint64_t> {
    if (at >= base) return at - base < slots.size() ? std::optional(slots[at - base]) : std::nullopt;
    if (order_is_slots) return at;
    if (order != nullptr) return (*order)[at];
    return nodes_.slot_at(at);
  };
  auto slot_of = [&](std::uint64_t at) {
    const auto s = slot_if(at);
    if (!s) qvx::internal_failure("index out of bounds");
    return *s;
  };
  keys.clear();
  keys.reserve(items.size());
  std::uint64_t inserted = 0;
  merged = false;
  // A large batch fills the edge store first and the rows afterwards. Each item that added a key
  // keeps its two slots and its key in place of its dense indices and key rule, and how its rows
  // take it: the rows are filled from that, and a batch that fails is taken back by it.
  const bool grouped = items.size() >= detail::kGroupedRowsFrom;
  detail::KeyedBatchTakes takes(items.size(), edge_store_.size());
  // Memory running out part-way takes back every key the batch added. What an item merged into a
  // key stored before the batch stays: a value changed then steps the revision.
  auto take_back = [&] {
    takes.take_back(
        items, edge_store_,
        [&](const IndexKeyedEdgeItem& it) {
          detail::take_back_row_key(rows()[it.u], it.v, it.key);
          if (it.u != it.v) detail::take_back_row_key(rows()[it.v], it.u, it.key);
        },
        [](const IndexKeyedEdgeItem& it) { return SlotPair{std::min(it.u, it.v), std::max(it.u, it.v)}; });
    edge_count_ -= inserted;
    key_total_ -= inserted;
    if (merged) advance_revision(1);
  };
  try {
    if (grouped) {
      if (edge_store_.empty())
        edge_store_.reserve_entries(items.size());  // the index waits for the first lookup (below)
      else
        edge_store_.reserve(edge_store_.size() + items.size());
    }
    auto items_to_rows = [&] {
      detail::add_row_entries_sized(
          rows(), items.size(),
          [&](std::size_t i, auto&& entry) {
            if (!takes.took(i)) return;
            const IndexKeyedEdgeItem& it = items[i];
            entry(it.u, it.v, it.key, takes.made_pair(i));
            if (it.u != it.v) entry(it.v, it.u, it.key, takes.made_pair(i));
          },
          [](MultiRow& row, std::uint64_t nb, std::uint64_t key, bool pair_new) {
            detail::add_row_entry(row, nb, key, pair_new, add_row_key);
          });
    };
    // A batch large next to the store places its pairs in one banded pass (FlatOrderedMap::emplace_batch),
    // where a probe per item would miss the cache on each; the cells, keys and rows come out the same.
    // Into a store without pairs, the pairs are told apart by their slots and appended unindexed
    // instead (the first lookup indexes them).
    if (grouped && (edge_store_.empty() || detail::banded_index_pays(edge_store_, items.size()))) {
      // Every pair is placed first, a new pair with a placeholder cell; then, in item order, each
      // item chooses its key against the cell as the items before it left it, as the probing loop
      // below does, and the first item of a new pair makes its cell.
      for (IndexKeyedEdgeItem& it : items) {
        const std::uint64_t su = slot_of(it.u), sv = slot_of(it.v);
        it.u = su;
        it.v = sv;
      }
      const std::size_t stored = edge_store_.size();
      std::vector<std::uint32_t> at(items.size());
      const auto pair_at = [&](std::size_t i) {
        const IndexKeyedEdgeItem& it = items[i];
        return SlotPair{std::min(it.u, it.v), std::max(it.u, it.v)};
      };
      if (stored == 0) {
        if (!detail::number_batch_pairs(items.size(), nodes_.slot_count(), pair_at, at))
          qvx::internal_failure("indexed batch slots are slots of the store");
        for (std::size_t i = 0, next = 0; i < items.size(); ++i) {
          if (at[i] != next) continue;
          edge_store_.append_new(pair_at(i));
          ++next;
        }
      } else {
        edge_store_.emplace_batch(items.size(), pair_at, at.data(), []() noexcept { return KeyedCell(0, AttrMap()); });
      }
      // Item i made a new pair exactly when its position is the next one to be made.
      std::size_t next = stored;
      for (std::size_t i = 0; i < items.size(); ++i) {
        IndexKeyedEdgeItem& it = items[i];
        const bool pair_new = at[i] == next;
        if (pair_new) ++next;
        KeyedCell& placed = edge_store_.value_at_position(at[i]);
        KeyedCell* cell = pair_new ? nullptr : &placed;
        const std::uint64_t key = detail::batch_item_key(it.rule, it.key, keys, [&] { return choose_cell_key(cell); });
        keys.push_back(key);
        merged = merged || (cell != nullptr && merge_changes_cell(*cell, key, it.attrs));
        bool fresh = true;
        if (pair_new)
          placed = KeyedCell(key, std::move(it.attrs));
        else
          fresh = cell->insert(key, std::move(it.attrs));
        if (!fresh) continue;  // both rows list a known key already
        ++key_total_;
        ++edge_count_;
        ++inserted;
        it.key = key;
        takes.added(i, pair_new);
      }
      items_to_rows();
      items.clear();
      return inserted;
    }
    // The pair's bucket is loaded some items ahead: on a large store each probe would miss the cache.
    constexpr std::size_t kAhead = 8;
    auto prefetch_item = [&](const IndexKeyedEdgeItem& it) {
      const auto a = slot_if(it.u), b = slot_if(it.v);
      if (a && b) edge_store_.prefetch(edge_store_.hash_of(SlotPair{std::min(*a, *b), std::max(*a, *b)}));
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
      IndexKeyedEdgeItem& it = items[i];
      if (grouped && i + kAhead < items.size()) prefetch_item(items[i + kAhead]);
      const std::uint64_t su = slot_of(it.u), sv = slot_of(it.v);
      const SlotPair pair{std::min(su, sv), std::max(su, sv)};
      // One probe finds the pair for the key choice, the merge check and the insertion.
      KeyedCell* cell = edge_store_.get_mut(pair);
      const std::uint64_t key = detail::batch_item_key(it.rule, it.key, keys, [&] { return choose_cell_key(cell); });
      keys.push_back(key);
      merged = merged || (cell != nullptr && merge_changes_cell(*cell, key, it.attrs));
      const bool pair_new = cell == nullptr;
      const bool fresh = pair_new ? edge_store_.try_emplace(pair, key, std::move(it.attrs)).second
                                  : cell->insert(key, std::move(it.attrs));
      if (!fresh) continue;  // both rows list a known key already
      ++key_total_;
      ++edge_count_;
      ++inserted;
      it.u = su;
      it.v = sv;
      it.key = key;
      takes.added(i, pair_new);
      if (!grouped) {  // a small batch lists each key as it goes in
        detail::add_row_entry(rows()[su], sv, key, pair_new, add_row_key);
        if (su != sv) detail::add_row_entry(rows()[sv], su, key, pair_new, add_row_key);
      }
    }
    if (grouped) items_to_rows();
  } catch (...) {
    take_back();
    throw;
  }
  items.clear();
  return inserted;
}

std::uint64_t MultiGraph::extend_keyed_edges_by_index_unrecorded(std::vector<std::string>&& new_names,
                                                              std::vector<IndexKeyedEdgeItem>&& items,
                                                              std::vector<std::uint64_t>& keys) {
  ready_rows();
  detail::BatchRecordRoom room(runtime_policy_, 1);
  bool merged = false;
  const std::uint64_t inserted = insert_indexed_keyed_edges(std::move(new_names), std::move(items), keys, merged);
  return finish_keyed_batch(inserted, merged, room);
}

std::uint64_t MultiGraph::extend_fresh_index_keyed_edges_with_attrs_unrecorded(std::vector<std::string>&& names,
                                                                            std::vector<IndexKeyedEdgeItem>&& items,
                                                                            std::vector<std::uint64_t>& keys) {
  ready_rows();
  if (nodes_.live_count() != 0 || edge_count_ != 0) qvx::internal_failure("fresh indexed build on a store in use");
  const std::uint64_t n = names.size();
  detail::BatchRecordRoom room(runtime_policy_, 1, 2);
  bool merged = false;
  std::uint64_t inserted = 0;
  try {
    inserted = insert_indexed_keyed_edges(std::move(names), std::move(items), keys, merged);
  } catch (...) {
    // The batch's edges were taken back; the nodes it made (the store was fresh) stay and count.
    if (const std::uint64_t made = nodes_.live_count()) advance_revision(made);
    throw;
  }
  if (n == 0 && inserted == 0 && !merged) return 0;
  advance_revision(n + inserted < n ? ~std::uint64_t{0} : n + inserted);
  EvidenceTerms ev = room.count_evidence("batch_node_count", n);
  ev.emplace_back(RecordText::fixed("batch_edge_count"), room.count_text(inserted), -1.0);
  record_decision("extend_fresh_index_keyed_edges_with_attrs_unrecorded", 0.0, false, std::move(ev));
  return inserted;
}

std::uint64_t MultiGraph::extend_fresh_plain_index_pairs_unrecorded(const std::vector<std::string_view>& names,
                                                                  const std::vector<PlainIndexPair>& pairs,
                                                                  std::vector<std::uint64_t>* keys) {
  ready_rows();
  // The nodes held sit in the slots of their positions, so a pair's index below their count is
  // their slot and one at or past it names the new node names[index - held].
  const std::size_t held = nodes_.slot_count();
  if (edge_count_ != 0 || !edge_store_.empty() || nodes_.live_count() != held || nodes_.has_tombstones())
    qvx::internal_failure("fresh indexed build on a store in use");
  for (std::size_t i = 0; i < held; ++i)
    if (nodes_.order()[i] != i) qvx::internal_failure("fresh indexed build on nodes out of their slots");
  const std::size_t n = held + names.size(), m = pairs.size();
  detail::BatchRecordRoom room(runtime_policy_, 1);
  const auto pair_at = [&](std::size_t i) {
    const auto [u, v] = pairs[i];
    return SlotPair{std::min<std::uint64_t>(u, v), std::max<std::uint64_t>(u, v)};
  };
  // The held nodes keep their table (a copy takes the new names as the inserts would) and maps; a
  // fresh table puts name i in slot i.
  MultiNodeTable table;
  if (held == 0) {
    table = MultiNodeTable::from_name_run(n, [&](std::size_t i) { return names[i]; });
  } else {
    table = nodes_;
    for (std::string_view name : names)
      if (!table.insert_slot(name).appended) qvx::internal_failure("fresh indexed build reused a slot");
  }
  node_attr_maps_.reserve(n);
  std::vector<MultiRow> rows(n);
  MultiEdgeStore store;
  // Pairs numbered in the order of their first items (the order a probing insert appends them).
  detail::fill_plain_pairs(
      m, pair_at, [&](std::size_t i) { return pairs[i]; }, store, rows, static_cast<std::vector<MultiRow>*>(nullptr),
      [](MultiRow& row, std::uint64_t nb, std::uint64_t key) { add_row_key(row, nb, key); }, keys);
  nodes_ = std::move(table);
  node_attr_maps_.resize(n);  // within the room reserved above: empty maps, nothing allocated
  rows_ = std::move(rows);
  edge_store_ = std::move(store);
  edge_count_ = m;
  key_total_ = m;
  return finish_keyed_batch(m, false, room);
}

void MultiGraph::extend_fresh_int_prefix_keyed_edges_unrecorded(std::uint64_t n,
                                                                const std::vector<DenseKeyedEdge>& edges) {
  ready_rows();
  detail::BatchRecordRoom room(runtime_policy_, 1);
  MultiNodeTable nodes;
  nodes.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) nodes.insert_slot(qvx::runtime::index_label(i).view());
  std::vector<AttrMap> attrs(n);
  std::vector<MultiRow> rows(n);
  MultiEdgeStore store;
  store.reserve(edges.size());
  // Only keys actually stored are counted: a repeated (pair, key) merges into
  // the existing edge.
  std::uint64_t m = 0;
  for (const DenseKeyedEdge& e : edges) {
    if (e.u >= n || e.v >= n) qvx::internal_failure("index out of bounds");
    const SlotPair pair{std::min(e.u, e.v), std::max(e.u, e.v)};
    KeyedCell* cell = store.get_mut(pair);
    const bool fresh = cell ? cell->insert(e.key, AttrMap()) : store.try_emplace(pair, e.key, AttrMap()).second;
    if (!fresh) continue;
    ++m;
    if (cell == nullptr) {  // a new pair: neither row lists the other end yet
      rows[e.u].append_absent(e.v, e.key);
      if (e.u != e.v) rows[e.v].append_absent(e.u, e.key);
    } else {
      add_row_key(rows[e.u], e.v, e.key);
      if (e.u != e.v) add_row_key(rows[e.v], e.u, e.key);
    }
  }
  edge_count_ = m;
  const std::uint64_t total = n + m < n ? ~std::uint64_t{0} : n + m;
  nodes_ = std::move(nodes);
  node_attr_maps_ = std::move(attrs);
  rows_ = std::move(rows);
  edge_store_ = std::move(store);
  key_total_ = m;
  if (total != 0) {
    advance_revision(total);
    record_decision("extend_fresh_int_prefix_keyed_edges_unrecorded", 0.0, false,
                    room.count_evidence("batch_edge_count", m));
  }
}

}  // namespace qvx_classes
