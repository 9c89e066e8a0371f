// Construction, copies, compaction and the row and pair helpers of the MultiDiGraph store.

#include "classes/multidigraph_store.hpp"

#include "classes/detail/keyed_row_copies.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "classes/detail/node_rows_first.hpp"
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
  // Rows still to be made stay so: the copy's successor rows turn into the same ones. A reader
  // making them meanwhile is waited for, so that pred_ is not read half-written.
  pred_turn_.read_settled([&](bool pending) {
    if (pending)
      g.pred_turn_.set_pending(true);
    else
      g.pred_ = detail::copy_keyed_rows(pred_);
  });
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

std::uint64_t MultiDiGraph::open_arc_journal() const {
  // Ids are never reused, so a journal that came along with another store's contents matches no
  // reader of this one.
  static std::atomic<std::uint64_t> last_id{0};
  ArcJournal& j = arc_journal_;
  j.id = 0;
  j.changes.clear();
  j.changes.reserve(kArcJournalRoom);
  j.from = j.end = revision_;
  j.id = last_id.fetch_add(1, std::memory_order_relaxed) + 1;
  return j.id;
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
  turn_pred_rows();
  return detail::push_node_rows_then_name(node_attr_maps_, std::move(attrs), succ_, pred_,
                                          [&] { return nodes_.insert_slot(name); });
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
  row.own_for_change();  // an emptied key set takes the entry out of the row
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

// Slot keys are renamed in place of order: rows and the edge store keep every relative order. All
// that can run out of memory (the node table's compaction made ready, the renamed rows' and edge
// store's room, what the listener needs, the checks) comes before the first change, which then
// allocates nothing: memory running out leaves the store as it was, holes and all.
void MultiDiGraph::compact_nodes() {
  turn_pred_rows();
  NodeTable::Compaction plan = nodes_.ready_compaction();
  const std::vector<std::uint64_t>& map = plan.map;
  const std::uint64_t live = nodes_.live_count();
  auto live_slot = [&](std::uint64_t t) { return t < map.size() && map[t] != kNoSlot; };
  if (succ_.size() != map.size() || pred_.size() != map.size() || node_attr_maps_.size() != map.size())
    qvx::internal_failure("index out of bounds");
  std::vector<AttrMap> attrs;
  std::vector<KeyedRow> succ, pred;
  attrs.reserve(live);
  succ.reserve(live);
  pred.reserve(live);
  for (std::uint64_t s = 0; s < map.size(); ++s) {
    if (map[s] == kNoSlot) continue;
    for (const KeyedRow* row : {&succ_[s], &pred_[s]})
      for (const auto& [t, keys] : *row)
        if (!live_slot(t)) qvx::internal_failure("index rows hold valid node slots");
    succ.push_back(KeyedRow::with_room(succ_[s].size()));
    pred.push_back(KeyedRow::with_room(pred_[s].size()));
  }
  KeyedArcStore store;
  store.reserve(edge_store_.size());
  for (const auto& [key, cell] : edge_store_)
    if (!live_slot(key.first) || !live_slot(key.second)) qvx::internal_failure("index rows hold valid node slots");
  edge_store_.own_for_change();  // its values are moved out below
  listener_.ready_for_compaction(map);

  nodes_.commit_compaction(plan);
  for (std::uint64_t s = 0, to = 0; s < map.size(); ++s) {
    if (map[s] == kNoSlot) continue;
    attrs.push_back(std::move(node_attr_maps_[s]));
    for (auto [from, into] : {std::pair{&succ_[s], &succ[to]}, std::pair{&pred_[s], &pred[to]}})
      for (auto it = from->begin(); it != from->end(); ++it) into->append_absent(map[it->first], std::move(it->second));
    ++to;
  }
  for (std::size_t i = 0; i < edge_store_.size(); ++i) {
    const SlotPair key = edge_store_.at_position(i).first;
    store.try_emplace(SlotPair{map[key.first], map[key.second]}, std::move(edge_store_.value_at_position(i)));
  }
  node_attr_maps_ = std::move(attrs);
  succ_ = std::move(succ);
  pred_ = std::move(pred);
  edge_store_ = std::move(store);
  listener_.slots_compacted(map);
}

}  // namespace qvx_classes
