// What the binding of the MultiDiGraph class asks of its store beside the public mutations: the
// refusal question asked before any mirror changes, the unrecorded insertion of a fresh pair's
// first edge, and key reads that answer absent pairs with an empty list.

#include "classes/detail/simple_store_rules.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/detail/keyed_row_adds.hpp"

namespace qvx_classes {

bool MultiDiGraph::would_refuse_edge(std::string_view u, std::string_view v, const AttrMap& attrs) const noexcept {
  return detail::edge_would_be_refused(runtime_policy_, attrs, u == v);
}

MultiDiGraph::UnrecordedInsert MultiDiGraph::insert_keyed_edge_unrecorded(std::string_view u, std::string_view v,
                                                                          std::uint64_t key, AttrMap attrs) {
  turn_pred_rows();
  const std::uint64_t revision_at_start = revision_;
  const bool self_loop = u == v;
  const auto [s, s_created] = slot_or_create(u);
  if (s_created) advance();
  const auto [t, t_created] = self_loop ? std::pair{s, s_created} : slot_or_create(v);
  if (t_created && !self_loop) advance();
  if (edge_store_.get(SlotPair{s, t}) != nullptr) return {false, key};
  auto [stored, key_new] = emplace_keyed_edge(s, t, key);
  if (!key_new) return {false, key};
  *stored = std::move(attrs);
  detail::add_row_entry(succ_[s], t, key, true, add_row_key);
  detail::add_row_entry(pred_[t], s, key, true, add_row_key);  // the pair was absent above
  advance();
  note_arc_change(revision_at_start, s, t, 1);
  note_edge_added(revision_at_start, s, t, true, edge_store_.size() - 1);
  return {true, key};
}

std::vector<std::uint64_t> MultiDiGraph::edge_keys_or_empty(std::string_view u, std::string_view v) const {
  const KeyedCell* cell = cell_of(u, v);
  return cell ? cell->keys() : std::vector<std::uint64_t>{};
}

const KeySet* MultiDiGraph::row_keys_dense(std::uint64_t a, std::uint64_t b) const {
  const auto s = nodes_.slot_at(a);
  const auto t = nodes_.slot_at(b);
  return s && t ? succ_[*s].get(*t) : nullptr;
}

std::uint64_t MultiDiGraph::pair_key_count_dense(std::uint64_t a, std::uint64_t b) const {
  const KeySet* keys = row_keys_dense(a, b);
  return keys ? keys->size() : 0;
}

bool MultiDiGraph::pair_has_key_dense(std::uint64_t a, std::uint64_t b, std::uint64_t k) const {
  const KeySet* keys = row_keys_dense(a, b);
  return keys != nullptr && keys->contains(k);
}

}  // namespace qvx_classes
