// Construction, copies, compaction and the row and pair helpers of the MultiDiGraph store.

#include "classes/multidigraph_store.hpp"

#include "classes/detail/keyed_row_copies.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;

MultiDiGraph::MultiDiGraph(CompatibilityMode mode) : runtime_policy_(mode), mode_(mode) {}

MultiDiGraph::MultiDiGraph(RuntimePolicy policy, int)
    : runtime_policy_(std::move(policy)), mode_(runtime_policy_.mode()) {}

MultiDiGraph::~MultiDiGraph() {
  detail::keep_block(node_attr_maps_);
  nodes_.keep_blocks();
}

MultiDiGraph MultiDiGraph::with_policy(RuntimePolicy policy) { return MultiDiGraph(std::move(policy), 0); }

MultiDiGraph MultiDiGraph::clone() const {
  MultiDiGraph g = clone_without_pred_rows();
  g.pred_ = detail::copy_keyed_rows(pred_);
  return g;
}

MultiDiGraph MultiDiGraph::clone_without_pred_rows() const {
  MultiDiGraph g(mode_);
  g.nodes_ = nodes_;  // built rank tree and decimal flag come along
  detail::copy_into_kept_block(g.node_attr_maps_, node_attr_maps_);
  g.succ_ = detail::copy_keyed_rows(succ_);
  g.edge_store_ = edge_store_;
  g.edge_count_ = edge_count_;
  g.revision_ = revision_;
  return g;
}

void MultiDiGraph::set_runtime_policy(RuntimePolicy policy) {
  runtime_policy_ = std::move(policy);
  mode_ = runtime_policy_.mode();
}

MultiDiGraph::DecisionAction MultiDiGraph::record_decision(qvx::runtime::RecordText operation, bool forced,
                                                           EvidenceTerms&& evidence, double observation) {
  return runtime_policy_.record_decision(std::move(operation), observation, forced, std::move(evidence));
}

std::uint64_t MultiDiGraph::create_node(std::string_view name, AttrMap attrs) {
  const std::uint64_t slot = nodes_.insert_slot(name);
  node_attr_maps_.push_back(std::move(attrs));
  succ_.emplace_back();
  pred_.emplace_back();
  return slot;
}

std::pair<std::uint64_t, bool> MultiDiGraph::slot_or_create(std::string_view name) {
  if (auto s = nodes_.slot_of(name)) return {*s, false};
  return {create_node(name, AttrMap()), true};
}

std::pair<AttrMap*, bool> MultiDiGraph::emplace_keyed_edge(std::uint64_t s, std::uint64_t t, std::uint64_t key) {
  auto [cell, pair_new] = edge_store_.try_emplace(SlotPair{s, t}, key, AttrMap());
  bool key_new = pair_new;
  if (!pair_new && !cell->contains(key)) {
    cell->insert(key, AttrMap());
    key_new = true;
  }
  if (key_new) ++edge_count_;
  return {cell->get_mut(key), key_new};
}

void MultiDiGraph::add_row_key(KeyedRow& row, std::uint64_t neighbor, std::uint64_t key) {
  auto [keys, inserted] = row.try_emplace(neighbor, key);
  if (!inserted && !keys->contains(key)) keys->add(key);
}

void MultiDiGraph::ready_row_key_removal(KeyedRow& row, std::uint64_t neighbor, std::uint64_t key) {
  if (KeySet* keys = row.get_mut(neighbor)) keys->ready_for_remove(key);
}

void MultiDiGraph::remove_row_key(KeyedRow& row, std::uint64_t neighbor, std::uint64_t key) {
  KeySet* keys = row.get_mut(neighbor);
  if (!keys || !keys->contains(key)) return;
  if (keys->remove(key)) row.shift_remove(neighbor);
}

std::optional<MultiDiGraph::SlotPair> MultiDiGraph::pair_of(std::string_view u, std::string_view v) const {
  const auto s = nodes_.slot_of(u);
  if (!s) return std::nullopt;
  const auto t = nodes_.slot_of(v);
  if (!t) return std::nullopt;
  return SlotPair{*s, *t};
}

const KeyedCell* MultiDiGraph::cell_of(std::string_view u, std::string_view v) const {
  const auto p = pair_of(u, v);
  return p ? edge_store_.get(*p) : nullptr;
}

namespace {

KeyedRow renamed_row(KeyedRow&& old, const std::vector<std::uint64_t>& map) {
  KeyedRow row;
  row.reserve(old.size());
  for (auto it = old.begin(); it != old.end(); ++it) {
    if (it->first >= map.size() || map[it->first] == kNoSlot) qvx::internal_failure("index rows hold valid node slots");
    row.try_emplace(map[it->first], std::move(it->second));
  }
  return row;
}

std::vector<KeyedRow> compacted_rows(std::vector<KeyedRow>& old_rows, const std::vector<std::uint64_t>& map,
                                     std::uint64_t live) {
  std::vector<KeyedRow> rows;
  rows.reserve(live);
  for (std::uint64_t s = 0; s < map.size(); ++s) {
    if (map[s] == kNoSlot) continue;
    if (s >= old_rows.size()) qvx::internal_failure("index out of bounds");
    rows.push_back(renamed_row(std::move(old_rows[s]), map));
  }
  return rows;
}

}  // namespace

// Slot keys are renamed in place of order: rows and the edge store keep every relative order.
void MultiDiGraph::compact_nodes() {
  const std::vector<std::uint64_t> map = nodes_.compact();
  const std::uint64_t live = nodes_.live_count();
  std::vector<AttrMap> attrs;
  attrs.reserve(live);
  for (std::uint64_t s = 0; s < map.size(); ++s)
    if (map[s] != kNoSlot) attrs.push_back(std::move(node_attr_maps_[s]));
  std::vector<KeyedRow> succ = compacted_rows(succ_, map, live);
  std::vector<KeyedRow> pred = compacted_rows(pred_, map, live);
  KeyedArcStore store;
  store.reserve(edge_store_.size());
  for (std::size_t i = 0; i < edge_store_.size(); ++i) {
    const SlotPair key = edge_store_.at_position(i).first;
    if (key.first >= map.size() || key.second >= map.size() || map[key.first] == kNoSlot || map[key.second] == kNoSlot)
      qvx::internal_failure("index rows hold valid node slots");
    store.try_emplace(SlotPair{map[key.first], map[key.second]}, std::move(edge_store_.value_at_position(i)));
  }
  node_attr_maps_ = std::move(attrs);
  succ_ = std::move(succ);
  pred_ = std::move(pred);
  edge_store_ = std::move(store);
  listener_.slots_compacted(map);
}

}  // namespace qvx_classes
