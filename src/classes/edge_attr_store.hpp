#pragma once
// The edge store of the simple stores: an insertion-ordered map from a slot pair to the edge's
// attributes ((lo, hi) for the Graph store, (source, target) for the DiGraph store), and the lookup
// of an edge by the dense positions of its endpoints.
//
// Entries are 16 bytes: the two slots as 32-bit numbers and the attribute map (one pointer), in one
// contiguous vector in their order, found through the 8-byte buckets of a HashPositionIndex. Node
// slots stay below kMaxStoredSlot (the node tables refuse to grow past it), so a slot pair that
// does not fit names no stored edge; storing one is refused with a MemoryError.

#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "classes/detail/ordered_map.hpp"
#include "classes/node_table.hpp"
#include "classes/store_listener.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/hash_position_index.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx_classes {

using SlotPair = std::pair<std::uint64_t, std::uint64_t>;

// One entry as readers see it: the slot pair by value and the stored attributes.
struct EdgeEntryRef {
  SlotPair first;
  const qvx::runtime::AttrMap& second;
};

class EdgeAttrStore {
  using AttrMap = qvx::runtime::AttrMap;
  struct Entry {
    std::uint32_t a;
    std::uint32_t b;
    AttrMap attrs;
    SlotPair key() const noexcept { return {a, b}; }
    bool is(const SlotPair& k) const noexcept { return a == k.first && b == k.second; }
  };
  static_assert(sizeof(Entry) == 16);
  struct Matching {
    const EdgeAttrStore* store;
    const SlotPair& key;
    bool operator()(std::uint64_t pos) const { return store->entries_[pos].is(key); }
  };
  Matching matching(const SlotPair& key) const { return Matching{this, key}; }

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
    EdgeEntryRef operator*() const noexcept { return {p_->key(), p_->attrs}; }
    const_iterator& operator++() noexcept {
      ++p_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator old = *this;
      ++p_;
      return old;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    friend class EdgeAttrStore;
    explicit const_iterator(const Entry* p) noexcept : p_(p) {}
    const Entry* p_ = nullptr;
  };

  std::size_t size() const noexcept { return entries_.size(); }
  std::size_t capacity() const noexcept { return entries_.capacity(); }
  bool empty() const noexcept { return entries_.empty(); }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    index_.grow_for(n);
  }
  void clear() noexcept {
    entries_.clear();
    index_.clear();
  }

  const_iterator begin() const noexcept { return const_iterator(entries_.data()); }
  const_iterator end() const noexcept { return const_iterator(entries_.data() + entries_.size()); }

  std::uint64_t hash_of(const SlotPair& key) const noexcept {
    return qvx::runtime::detail::mix_hash(static_cast<std::uint64_t>(detail::SlotPairHash{}(key)));
  }
  // Hints only: load the cache line where a probe for this hash starts, or an entry's line.
  void prefetch(std::uint64_t h) const noexcept { index_.prefetch(h); }
  void prefetch_position(std::size_t pos) const noexcept {
    if (pos < entries_.size()) qvx::runtime::detail::prefetch_line(&entries_[pos]);
  }

  const AttrMap* get(const SlotPair& key) const {
    auto p = index_of(key);
    return p ? &entries_[*p].attrs : nullptr;
  }
  AttrMap* get_mut(const SlotPair& key) {
    auto p = index_of(key);
    return p ? &entries_[*p].attrs : nullptr;
  }
  bool contains(const SlotPair& key) const { return index_of(key).has_value(); }
  std::optional<std::size_t> index_of(const SlotPair& key) const {
    if (!fits(key)) return std::nullopt;
    auto p = index_.find(hash_of(key), entries_.size(), matching(key));
    if (!p) return std::nullopt;
    return static_cast<std::size_t>(*p);
  }
  // Requires i < size().
  EdgeEntryRef at_position(std::size_t i) const noexcept { return {entries_[i].key(), entries_[i].attrs}; }
  SlotPair key_at_position(std::size_t i) const noexcept { return entries_[i].key(); }
  AttrMap& value_at_position(std::size_t i) noexcept { return entries_[i].attrs; }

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
    auto [pos, inserted] = index_.find_or_insert(h, entries_.size(), entries_.size(), matching(key));
    if (!inserted) return {&entries_[pos].attrs, false};
    try {
      entries_.push_back(Entry{static_cast<std::uint32_t>(key.first), static_cast<std::uint32_t>(key.second),
                               AttrMap(std::forward<Args>(args)...)});
    } catch (...) {
      index_.erase(h, pos);
      throw;
    }
    return {&entries_.back().attrs, true};
  }
  // Appends a new key or replaces the value in place; returns the old value if there was one.
  std::optional<AttrMap> insert(SlotPair key, AttrMap value) {
    auto [slot, inserted] = try_emplace(key);
    if (inserted) {
      *slot = std::move(value);
      return std::nullopt;
    }
    std::optional<AttrMap> old(std::move(*slot));
    *slot = std::move(value);
    return old;
  }

  // Keeps the order of the rest. Complexity: O(size + buckets).
  std::optional<AttrMap> shift_remove(const SlotPair& key) {
    if (!fits(key)) return std::nullopt;
    const std::uint64_t h = hash_of(key);
    auto p = index_.find(h, entries_.size(), matching(key));
    if (!p) return std::nullopt;
    std::optional<AttrMap> out(std::move(entries_[*p].attrs));
    index_.erase(h, *p);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*p));
    index_.close_gap(*p);
    return out;
  }
  // Moves the last entry into the freed position. Complexity: O(1) expected.
  std::optional<AttrMap> swap_remove(const SlotPair& key) {
    std::optional<AttrMap> out;
    swap_out(key, [&](AttrMap& v) { out.emplace(std::move(v)); });
    return out;
  }
  // As swap_remove, dropping the value: the position the entry held (where the old last entry now
  // sits, unless it was the last one), or none. Complexity: O(1) expected.
  std::optional<std::size_t> swap_erase(const SlotPair& key) {
    return swap_out(key, [](AttrMap&) {});
  }

 private:
  static bool fits(const SlotPair& key) noexcept {
    return key.first <= kMaxStoredSlot && key.second <= kMaxStoredSlot;
  }
  [[noreturn]] static void refuse_slot();

  template <class Take>
  std::optional<std::size_t> swap_out(const SlotPair& key, Take&& take) {
    if (!fits(key)) return std::nullopt;
    const std::uint64_t h = hash_of(key);
    auto p = index_.find(h, entries_.size(), matching(key));
    if (!p) return std::nullopt;
    const std::uint64_t pos = *p;
    take(entries_[pos].attrs);
    index_.erase(h, pos);
    const std::uint64_t last = entries_.size() - 1;
    if (pos != last) {
      index_.move(hash_of(entries_[last].key()), last, pos);
      entries_[pos] = std::move(entries_[last]);
    }
    entries_.pop_back();
    return static_cast<std::size_t>(pos);
  }

  std::vector<Entry> entries_;
  qvx::runtime::detail::HashPositionIndex index_;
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
