#pragma once
// The per-pair key holders of the MultiGraph store. Most pairs carry one edge,
// so both hold their first key (and, for a cell, its attributes) inline; a
// second distinct key (or a first key past 2^63) moves them to an
// insertion-ordered set or map for good. Removals from the set or map keep the
// order of the rest.

#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "classes/detail/ordered_map.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;

// The keys of one pair as a row entry sees them. The pair's cell is the authority on membership, so
// the set form is a plain vector: the store appends a key only when the cell took it as new. Every
// edge has two row entries, so the set is one word: a key below 2^63 sits in it inline (shifted,
// low bit set), anything else behind a pointer to the vector.
class KeySet {
 public:
  explicit KeySet(std::uint64_t key) : bits_(key < kInlineLimit ? inline_bits(key) : to_bits(new Many{key})) {}
  KeySet(const KeySet& o) : bits_(o.is_inline() ? o.bits_ : to_bits(new Many(*o.many()))) {}
  KeySet(KeySet&& o) noexcept : bits_(o.bits_) { o.bits_ = inline_bits(0); }
  KeySet& operator=(const KeySet& o) {
    if (this != &o) *this = KeySet(o);
    return *this;
  }
  KeySet& operator=(KeySet&& o) noexcept {
    if (this != &o) {
      release();
      bits_ = o.bits_;
      o.bits_ = inline_bits(0);
    }
    return *this;
  }
  ~KeySet() { release(); }

  bool is_inline() const noexcept { return (bits_ & 1) != 0; }
  std::size_t size() const noexcept { return is_inline() ? 1 : many()->size(); }
  // A hint for passes over many rows: starts loading the vector a set of many keys points at, so
  // its size() or keys later come from the cache.
  void prefetch_body() const noexcept {
    if (!is_inline()) qvx::runtime::detail::prefetch_line(many());
  }
  bool contains(std::uint64_t key) const;
  // Appends a key the set does not hold (the inline key itself is ignored); a second key switches
  // to the set form. Complexity: O(1) amortised.
  void add(std::uint64_t key);
  // Removes the key if present (keeping the order of the rest); returns whether the set is now empty.
  // An inline set holding `key` becomes empty. Complexity: O(size).
  bool remove(std::uint64_t key);
  std::vector<std::uint64_t> keys() const;
  template <class F>
  void for_each(F&& f) const {
    if (is_inline()) {
      f(std::uint64_t{bits_ >> 1});
      return;
    }
    for (std::uint64_t k : *many()) f(k);
  }

 private:
  using Many = std::vector<std::uint64_t>;
  static constexpr std::uint64_t kInlineLimit = std::uint64_t{1} << 63;
  static constexpr std::uintptr_t inline_bits(std::uint64_t key) noexcept { return (key << 1) | 1; }
  static std::uintptr_t to_bits(Many* m) noexcept { return reinterpret_cast<std::uintptr_t>(m); }
  std::uint64_t inline_key() const noexcept { return bits_ >> 1; }
  Many* many() const noexcept { return reinterpret_cast<Many*>(bits_); }
  void release() noexcept {
    if (!is_inline()) delete many();
  }

  std::uintptr_t bits_;
};
static_assert(sizeof(std::uintptr_t) == sizeof(std::uint64_t));

// The keyed edges of one pair: (key, attributes) in key order. Every edge sits in one cell, so a
// cell is two words: a key below 2^63 and its attributes inline, or (the first word then a tag above
// every inline key) a pointer to the map that holds them all.
class KeyedCell {
 public:
  // Key 0 without attributes: the placeholder an edge store appends before the real cell is moved in.
  KeyedCell() noexcept : key_(0) { new (&attrs_) AttrMap(); }
  KeyedCell(std::uint64_t key, AttrMap attrs);
  KeyedCell(const KeyedCell& o);
  KeyedCell(KeyedCell&& o) noexcept : key_(o.key_) {
    if (o.is_inline()) {
      new (&attrs_) AttrMap(std::move(o.attrs_));
    } else {
      many_ = o.many_;
      o.key_ = 0;
      new (&o.attrs_) AttrMap();
    }
  }
  KeyedCell& operator=(const KeyedCell& o) {
    if (this != &o) *this = KeyedCell(o);
    return *this;
  }
  KeyedCell& operator=(KeyedCell&& o) noexcept {
    if (this != &o) {
      this->~KeyedCell();
      new (this) KeyedCell(std::move(o));
    }
    return *this;
  }
  ~KeyedCell() {
    if (is_inline())
      attrs_.~AttrMap();
    else
      delete many_;
  }

  bool is_inline() const noexcept { return key_ < kManyTag; }
  std::size_t size() const noexcept { return is_inline() ? 1 : many_->size(); }
  // A hint for passes over many cells: starts loading the block the cell points at (its attribute
  // map's body, or its map of keyed edges).
  void prefetch_body() const noexcept {
    if (is_inline())
      attrs_.prefetch_body();
    else
      qvx::runtime::detail::prefetch_line(many_);
  }
  const AttrMap* get(std::uint64_t key) const;
  AttrMap* get_mut(std::uint64_t key);
  // The inline key's map (requires is_inline()): where a placement that made the cell under its key
  // writes the map, without a lookup per edge.
  AttrMap& inline_attrs() noexcept { return attrs_; }
  bool contains(std::uint64_t key) const { return get(key) != nullptr; }
  // A known key gets `attrs` merged into its map (false); a new key is appended
  // (true).
  bool insert(std::uint64_t key, AttrMap&& attrs);
  // Removes the key (keeping the order of the rest); false when it is not
  // there. An inline cell that loses its key is empty afterwards and must be
  // dropped by its owner.
  bool remove(std::uint64_t key);
  std::uint64_t last_key() const;
  std::vector<std::uint64_t> keys() const;
  template <class F>
  void for_each(F&& f) const {
    if (is_inline()) {
      f(key_, attrs_);
      return;
    }
    for (const auto& e : *many_) f(e.first, e.second);
  }

 private:
  using Many = detail::OrderedMap<std::uint64_t, AttrMap>;
  static constexpr std::uint64_t kManyTag = std::uint64_t{1} << 63;
  std::uint64_t key_;  // the inline key, or kManyTag
  union {
    AttrMap attrs_;  // inline form
    Many* many_;     // map form
  };
};
static_assert(sizeof(KeyedCell) == 2 * sizeof(std::uint64_t));

}  // namespace qvx_classes
