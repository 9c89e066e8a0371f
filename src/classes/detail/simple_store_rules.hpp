#pragma once
// Rules the Graph and DiGraph stores share: attribute merges with change detection, the edge
// admission test, declared defaults, live-slot and dense-position lists, endpoint lookups, reads and
// writes by edge-store position, index validation of the index batches, the reset of a store of
// holes, and the cached all-integer test over an edge store.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/detail/revision_cell.hpp"
#include "classes/edge_attr_store.hpp"
#include "classes/node_table.hpp"
#include "classes/row_table.hpp"
#include "classes/store_listener.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx_classes::detail {

inline constexpr std::string_view kIncompatiblePrefix = qvx::runtime::kReservedKeyPrefix;

// Whether merging `incoming` into `stored` would change it (checked before the merge).
inline bool merge_changes(const qvx::runtime::AttrMap& stored, const qvx::runtime::AttrMap& incoming) {
  for (const auto& e : incoming)
    if (qvx::runtime::attr_map_differs_at(stored, e.key(), e.value())) return true;
  return false;
}

// Merges a non-empty incoming map into an existing map; reports whether values changed.
inline bool merge_into(qvx::runtime::AttrMap& stored, qvx::runtime::AttrMap&& incoming) {
  if (incoming.empty()) return false;
  const bool changed = merge_changes(stored, incoming);
  stored.extend(std::move(incoming));
  return changed;
}

// Whether the policy's losses choose `allow` for an edge observed at x (a NaN comparison fails).
inline bool edge_admitted(const qvx::runtime::RuntimePolicy& policy, double x) noexcept {
  const auto& losses = policy.loss_matrix();
  const double p = qvx::runtime::clamp_unit(x);
  const double allow_loss = p * losses.allow_false_negative;
  return allow_loss <= losses.validate_cost && allow_loss <= (1.0 - p) * losses.reject_false_positive;
}

// Whether the gate would refuse an edge with `attrs` (checked before anything changes).
inline bool edge_would_be_refused(const qvx::runtime::RuntimePolicy& policy, const qvx::runtime::AttrMap& attrs,
                                  bool self_loop) noexcept {
  return attrs.has_reserved_key() || !edge_admitted(policy, self_loop ? 0.22 : 0.08);
}

// Appends deep copies of the defaults `map` lacks; returns how many.
inline std::uint64_t insert_missing_defaults(qvx::runtime::AttrMap& map, const qvx::runtime::AttrMap& defaults) {
  std::uint64_t added = 0;
  for (const auto& d : defaults) {
    if (map.get_index_of(d.key())) continue;
    map.insert(d.key(), d.value());
    ++added;
  }
  return added;
}

// `row` (owned by `owner`) rewritten into `fresh`: first its members listed (by slot, kNoSlot for
// a name of no node), in that order, then the rest in their row order. `mark` has one entry per
// slot, all kNoSlot, and is left so.
inline void order_row_like_listed(std::uint64_t owner, const Row& row,
                                  std::span<const std::uint64_t> listed, std::vector<std::uint64_t>& mark,
                                  Row& fresh) {
  for (std::uint64_t m : row) {
    if (m >= mark.size()) qvx::internal_failure("index out of bounds");
    mark[m] = owner;
  }
  fresh.clear();
  fresh.reserve(row.size());
  for (std::uint64_t t : listed) {
    if (t >= mark.size() || mark[t] != owner) continue;
    mark[t] = kNoSlot;
    fresh.push_back(static_cast<RowEntry>(t));
  }
  for (std::uint64_t m : row) {
    if (mark[m] != owner) continue;
    mark[m] = kNoSlot;
    fresh.push_back(static_cast<RowEntry>(m));
  }
}

inline std::vector<std::uint64_t> live_slots(const NodeTable& nodes) {
  std::vector<std::uint64_t> out;
  out.reserve(nodes.live_count());
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s)
    if (nodes.is_live(s)) out.push_back(s);
  return out;
}

// Slot -> dense index through a flat array (identity without holes), so walks hash nothing extra.
inline std::vector<std::uint64_t> dense_positions(const NodeTable& nodes) {
  if (auto m = nodes.slot_dense_map()) return std::move(*m);
  std::vector<std::uint64_t> id(nodes.slot_count());
  for (std::uint64_t s = 0; s < id.size(); ++s) id[s] = s;
  return id;
}

// The slots of two named nodes, or none when either is absent (one lookup for a self-loop).
inline std::optional<SlotPair> slots_of(const NodeTable& nodes, std::string_view u, std::string_view v) {
  const auto s = nodes.slot_of(u);
  if (!s) return std::nullopt;
  const auto t = u == v ? s : nodes.slot_of(v);
  if (!t) return std::nullopt;
  return SlotPair{*s, *t};
}

// The slots of the nodes at two dense positions, or none when either is past the end.
// Complexity: O(1) without holes, O(log n) with.
inline std::optional<SlotPair> slots_at(const NodeTable& nodes, std::uint64_t a, std::uint64_t b) {
  if (a >= nodes.live_count() || b >= nodes.live_count()) return std::nullopt;
  const auto s = nodes.slot_at(a), t = nodes.slot_at(b);
  if (!s || !t) return std::nullopt;
  return SlotPair{*s, *t};
}

// The edge-store position of edge (u, v) of a simple store by names, and by the dense positions of
// its endpoints; the store's edge_position_slots(s, t) knows how its keys are ordered.
template <class Store>
std::optional<std::size_t> edge_position_by_names(const Store& g, std::string_view u, std::string_view v) {
  const auto p = slots_of(g.node_table(), u, v);
  return p ? g.edge_position_slots(p->first, p->second) : std::nullopt;
}
template <class Store>
std::optional<std::size_t> edge_position_by_dense(const Store& g, std::uint64_t a, std::uint64_t b) {
  const auto p = slots_at(g.node_table(), a, b);
  return p ? g.edge_position_slots(p->first, p->second) : std::nullopt;
}

// The names in the two slots of the edge-store key at `pos`, in key order; internal failure past the
// end or for a key naming a hole.
inline std::pair<std::string_view, std::string_view> edge_names_at(const NodeTable& nodes, const EdgeAttrStore& store,
                                                                   std::size_t pos) {
  if (pos >= store.size()) qvx::internal_failure("index out of bounds");
  const SlotPair key = store.at_position(pos).first;
  auto a = nodes.name_in_slot(key.first), b = nodes.name_in_slot(key.second);
  if (!a || !b) qvx::internal_failure("valid node slot");
  return {*a, *b};
}

// Puts `attrs` in place of the map at an edge-store position: none past the end, otherwise whether
// the map changed (an equal map is left as it is).
inline std::optional<bool> replace_attrs_at(EdgeAttrStore& store, std::size_t pos, qvx::runtime::AttrMap&& attrs) {
  if (pos >= store.size()) return std::nullopt;
  qvx::runtime::AttrMap& stored = store.value_at_position(pos);
  if (stored == attrs) return false;
  stored = std::move(attrs);
  return true;
}

// A store whose nodes were all removed holds only holes and is as empty as a new one: this empties
// its node table and tells the listener every slot went (an all-kNoSlot compaction map). Returns
// whether it did, so that the caller empties its columns by slot as well; a store with a live node
// or no slot at all is left alone. The caller makes sure the edge store is empty.
inline bool forget_store_of_holes(NodeTable& nodes, const ListenerCell& listener) {
  if (nodes.live_count() != 0 || nodes.slot_count() == 0) return false;
  const std::vector<std::uint64_t> none(nodes.slot_count(), kNoSlot);
  nodes = NodeTable();
  listener.slots_compacted(none);
  return true;
}

// Every index must name a live node before the first edge goes in, so that a bad batch changes nothing.
template <class Items, class Get>
void validate_indices(const NodeTable& nodes, const Items& items, Get get, const char* first_message,
                      const char* second_message) {
  for (const auto& item : items) {
    const auto [a, b] = get(item);
    if (a >= nodes.live_count()) qvx::internal_failure(first_message);
    if (b >= nodes.live_count()) qvx::internal_failure(second_message);
  }
}

struct AllIntAnswer {
  std::string attr;
  bool answer;
};

// Whether every edge holding `attr` holds an Int there; memoised per revision and name.
// Complexity: O(1) on a hit, O(edges) otherwise.
inline bool edge_weights_all_int(RevisionCell<AllIntAnswer>& cell, std::uint64_t revision, const EdgeAttrStore& store,
                                 std::string_view attr) {
  if (auto hit = cell.load_if(revision, [&](const AllIntAnswer& e) { return e.attr == attr; })) return hit->answer;
  bool answer = true;
  for (const auto& [key, attrs] : store) {
    const qvx::runtime::CgseValue* v = attrs.get(attr);
    if (v && !v->is_int()) {
      answer = false;
      break;
    }
  }
  cell.publish(revision, std::make_shared<AllIntAnswer>(AllIntAnswer{std::string(attr), answer}));
  return answer;
}

}  // namespace qvx_classes::detail
