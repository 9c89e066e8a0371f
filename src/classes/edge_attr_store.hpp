#pragma once
// The edge store of the simple stores: an insertion-ordered map from a slot pair to the edge's
// attributes ((lo, hi) for the Graph store, (source, target) for the DiGraph store), and the lookup
// of an edge by the dense positions of its endpoints.
//
// Entries are 16 bytes: the two slots as 32-bit numbers and the attribute map (one pointer), kept by
// a FlatOrderedMap (one contiguous vector in their order, 8-byte hash buckets). Node
// slots stay below kMaxStoredSlot (the node tables refuse to grow past it), so a slot pair that
// does not fit names no stored edge; storing one is refused with a MemoryError.

#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "classes/detail/flat_ordered_map.hpp"
#include "classes/detail/ordered_map.hpp"
#include "classes/node_table.hpp"
#include "classes/store_listener.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx_classes {

using SlotPair = std::pair<std::uint64_t, std::uint64_t>;

// One entry as readers see it: the slot pair by value and the stored attributes.
struct EdgeEntryRef {
  SlotPair first;
  const qvx::runtime::AttrMap& second;
};

// A slot pair as the edge store keeps it: two 32-bit slots.
struct PackedSlotPair {
  std::uint32_t a;
  std::uint32_t b;
  friend bool operator==(const PackedSlotPair&, const PackedSlotPair&) = default;
};
struct PackedSlotPairHash {
  std::size_t operator()(const PackedSlotPair& p) const noexcept { return detail::SlotPairHash{}(SlotPair{p.a, p.b}); }
};

// The ordered map over packed keys, with the interface of the map it wraps in full slot pairs: a
// pair past kMaxStoredSlot is never found, and storing one is refused.
class EdgeAttrStore {
  using AttrMap = qvx::runtime::AttrMap;
  using Map = detail::FlatOrderedMap<PackedSlotPair, AttrMap, PackedSlotPairHash>;
  static_assert(sizeof(Map::value_type) == 16);
  static_assert(Map::kValuesPointAway, "copies and drops load the maps' bodies ahead");

 public:
  using key_type = SlotPair;
  using mapped_type = AttrMap;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = EdgeEntryRef;
    using difference_type = std::ptrdiff_t;
    using reference = EdgeEntryRef;
    using pointer = void;
    const_iterator() = default;
    EdgeEntryRef operator*() const noexcept { return entry_ref(*it_); }
    const_iterator& operator++() noexcept {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator old = *this;
      ++it_;
      return old;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    friend class EdgeAttrStore;
    explicit const_iterator(Map::const_iterator it) noexcept : it_(it) {}
    Map::const_iterator it_{};
  };

  std::size_t size() const noexcept { return map_.size(); }
  std::size_t capacity() const noexcept { return map_.capacity(); }
  bool empty() const noexcept { return map_.empty(); }
  void reserve(std::size_t n) { map_.reserve(n); }
  void clear() noexcept { map_.clear(); }
  // The entries and buckets made this store's own before a change of several steps (see the map).
  void own_for_change() { map_.own_for_change(); }

  const_iterator begin() const noexcept { return const_iterator(map_.begin()); }
  const_iterator end() const noexcept { return const_iterator(map_.end()); }

  std::uint64_t hash_of(const SlotPair& key) const noexcept { return map_.hash_of(packed(key)); }
  // Hints only: load the cache line where a probe for this hash starts, or an entry's line.
  void prefetch(std::uint64_t h) const noexcept { map_.prefetch(h); }
  void prefetch_position(std::size_t pos) const noexcept {
    if (pos < map_.size()) qvx::runtime::detail::prefetch_line(&map_.at_position(pos));
  }

  const AttrMap* get(const SlotPair& key) const { return fits(key) ? map_.get(packed(key)) : nullptr; }
  AttrMap* get_mut(const SlotPair& key) { return fits(key) ? map_.get_mut(packed(key)) : nullptr; }
  bool contains(const SlotPair& key) const { return index_of(key).has_value(); }
  std::optional<std::size_t> index_of(const SlotPair& key) const {
    return fits(key) ? map_.index_of(packed(key)) : std::nullopt;
  }
  // Requires i < size().
  EdgeEntryRef at_position(std::size_t i) const noexcept { return entry_ref(map_.at_position(i)); }
  SlotPair key_at_position(std::size_t i) const noexcept { return unpacked(map_.at_position(i).first); }
  // Makes the entries this store's own first (FlatOrderedMap): may copy them, and so throw.
  AttrMap& value_at_position(std::size_t i) { return map_.value_at_position(i); }

  // Appends a new key (true), or leaves an existing entry as it is (false). A slot past
  // kMaxStoredSlot is refused (MemoryError) with nothing changed.
  template <class... Args>
  std::pair<AttrMap*, bool> try_emplace(const SlotPair& key, Args&&... args) {
    return try_emplace_hashed(key, hash_of(key), std::forward<Args>(args)...);
  }
  // As try_emplace, with h = hash_of(key).
  template <class... Args>
  std::pair<AttrMap*, bool> try_emplace_hashed(const SlotPair& key, std::uint64_t h, Args&&... args) {
    if (!fits(key)) refuse_slot();
    return map_.try_emplace_hashed(packed(key), h, std::forward<Args>(args)...);
  }
  // try_emplace of `count` keys in order (key_at(i) the i-th, every slot at most kMaxStoredSlot,
  // checked by the caller), with empty values; out[i] is the position of key i's entry afterwards
  // (FlatOrderedMap::emplace_batch).
  template <class KeyAt>
  void emplace_batch(std::size_t count, KeyAt&& key_at, std::uint32_t* out) {
    map_.emplace_batch(count, [&](std::size_t i) { return packed(key_at(i)); }, out);
  }
  // FlatOrderedMap::append_new for a key of slots at most kMaxStoredSlot (checked by the caller).
  void reserve_entries(std::size_t n) { map_.reserve_entries(n); }
  void append_new(const SlotPair& key) { map_.append_new(packed(key)); }
  // append_new for the `count` keys key_at(0), key_at(1), ... in turn (slots checked by the caller).
  template <class KeyAt>
  void append_new_run(std::size_t count, KeyAt&& key_at) {
    map_.append_new_run(count, [&](std::size_t i) { return packed(key_at(i)); });
  }
  // Whether every entry is in the index (false after append_new until the next lookup); for tests.
  bool fully_indexed() const noexcept { return map_.fully_indexed(); }
  // Whether this store and `o` (a copy, or its source) share one block of entries; for tests.
  bool shares_entries_with(const EdgeAttrStore& o) const noexcept { return map_.shares_entries_with(o.map_); }
  // Appends a new key or replaces the value in place; returns the old value if there was one.
  std::optional<AttrMap> insert(SlotPair key, AttrMap value) {
    if (!fits(key)) refuse_slot();
    return map_.insert(packed(key), std::move(value));
  }
  // Keeps the order of the rest. Complexity: O(size + buckets).
  std::optional<AttrMap> shift_remove(const SlotPair& key) {
    return fits(key) ? map_.shift_remove(packed(key)) : std::nullopt;
  }
  // Moves the last entry into the freed position. Complexity: O(1) expected.
  std::optional<AttrMap> swap_remove(const SlotPair& key) {
    return fits(key) ? map_.swap_remove(packed(key)) : std::nullopt;
  }
  // As swap_remove, dropping the value: the position the entry held (where the old last entry now
  // sits, unless it was the last one), or none. Complexity: O(1) expected.
  std::optional<std::size_t> swap_erase(const SlotPair& key) {
    return fits(key) ? map_.swap_erase(packed(key)) : std::nullopt;
  }

 private:
  static bool fits(const SlotPair& key) noexcept {
    return key.first <= kMaxStoredSlot && key.second <= kMaxStoredSlot;
  }
  // Requires fits(key).
  static PackedSlotPair packed(const SlotPair& key) noexcept {
    return {static_cast<std::uint32_t>(key.first), static_cast<std::uint32_t>(key.second)};
  }
  static SlotPair unpacked(const PackedSlotPair& p) noexcept { return {p.a, p.b}; }
  static EdgeEntryRef entry_ref(const Map::value_type& e) noexcept { return {unpacked(e.first), e.second}; }
  [[noreturn]] static void refuse_slot();

  Map map_;
};

// The attributes of the edge between the nodes at dense positions a and b, or null. Undirected: the
// same map for (a, b) and (b, a); directed: a is the source. Complexity: O(1) expected without
// holes, O(log n) with (the rank tree is built on first use).
const qvx::runtime::AttrMap* edge_attrs_at_positions(const NodeTable& nodes, const EdgeAttrStore& store,
                                                     std::uint64_t a, std::uint64_t b, bool directed);

// Removes edge `key` by swap-with-last and reports it to the listener (StoreListener::edge_removed);
// the position it held, or none when the store has no such edge. Complexity: O(1) expected.
inline std::optional<std::size_t> swap_remove_edge(EdgeAttrStore& store, const SlotPair& key,
                                                   const ListenerCell& listener) {
  const std::size_t last = store.size() - 1;
  const auto pos = store.swap_erase(key);
  if (pos) listener.edge_removed(*pos, last);
  return pos;
}

}  // namespace qvx_classes
