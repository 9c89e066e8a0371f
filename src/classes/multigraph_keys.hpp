#pragma once
// The per-pair key holders of the MultiGraph store. Most pairs carry one edge,
// so both hold their first key (and, for a cell, its attributes) inline; a
// second distinct key (or a first key past the inline range) moves them to an
// insertion-ordered set or map for good. Removals from the set or map keep the
// order of the rest.

#include <atomic>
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
// edge has two row entries, so the set is one word: a key below 2^62 sits in it inline (shifted,
// low bits 01); the keys 0, 1, ..., n-1 in that order (how keyless adds and the directed copies
// number a pair's edges) as n (shifted, low bits 10), so parallel edges cost their rows nothing;
// anything else behind a pointer to the vector (aligned, low bits 00).
class KeySet {
 public:
  explicit KeySet(std::uint64_t key) : bits_(key < kInlineLimit ? inline_bits(key) : to_bits(new Many{key})) {}
  KeySet(const KeySet& o) : bits_(o.is_many() ? to_bits(new Many(*o.many())) : o.bits_) {}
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

  // One key, held in the word itself.
  bool is_inline() const noexcept { return (bits_ & kTagMask) == kInlineTag; }
  std::size_t size() const noexcept {
    if (is_inline()) return 1;
    return is_run() ? run_length() : many()->size();
  }
  // A hint for passes over many rows: starts loading the vector a set of many keys points at, so
  // its size() or keys later come from the cache.
  void prefetch_body() const noexcept {
    if (is_many()) qvx::runtime::detail::prefetch_line(many());
  }
  bool contains(std::uint64_t key) const;
  // Appends a key the set does not hold (the inline key itself is ignored); a second key switches
  // to the run form when the keys are 0, 1, ... so far, else to the set form. Complexity: O(1)
  // amortised, O(size) where it leaves the run form.
  void add(std::uint64_t key);
  // Removes the key if present (keeping the order of the rest); returns whether the set is now empty.
  // An inline set holding `key` becomes empty. Complexity: O(size).
  bool remove(std::uint64_t key);
  // Makes a later remove(key) allocate nothing: a run that would lose a middle key takes the set
  // form now (the same keys, in the same order). A removal calls it before its first change, so
  // memory running out stops it with the edge still whole.
  void ready_for_remove(std::uint64_t key) {
    if (is_run() && key + 1 < run_length()) leave_run();
  }
  std::vector<std::uint64_t> keys() const;
  template <class F>
  void for_each(F&& f) const {
    if (is_inline()) {
      f(std::uint64_t{bits_ >> 2});
      return;
    }
    if (is_run()) {
      for (std::uint64_t k = 0, n = run_length(); k < n; ++k) f(k);
      return;
    }
    for (std::uint64_t k : *many()) f(k);
  }

 private:
  using Many = std::vector<std::uint64_t>;
  static constexpr std::uintptr_t kTagMask = 3, kInlineTag = 1, kRunTag = 2;
  // Inline keys and run lengths give up two bits to the tag.
  static constexpr std::uint64_t kInlineLimit = std::uint64_t{1} << 62;
  static constexpr std::uintptr_t inline_bits(std::uint64_t key) noexcept { return (key << 2) | kInlineTag; }
  static constexpr std::uintptr_t run_bits(std::uint64_t n) noexcept { return (n << 2) | kRunTag; }
  static std::uintptr_t to_bits(Many* m) noexcept { return reinterpret_cast<std::uintptr_t>(m); }
  bool is_run() const noexcept { return (bits_ & kTagMask) == kRunTag; }
  bool is_many() const noexcept { return (bits_ & kTagMask) == 0; }
  std::uint64_t inline_key() const noexcept { return bits_ >> 2; }
  std::uint64_t run_length() const noexcept { return bits_ >> 2; }
  Many* many() const noexcept { return reinterpret_cast<Many*>(bits_); }
  // The run's keys as a vector (the set form), for a change that breaks the run.
  void leave_run();
  void release() noexcept {
    if (is_many()) delete many();
  }

  std::uintptr_t bits_;
};
static_assert(sizeof(std::uintptr_t) == sizeof(std::uint64_t));

// The keyed edges of one pair: (key, attributes) in key order. Every edge sits in one cell, so a
// cell is two words: a key below 2^63 and its attributes inline, or (the first word then a tag above
// every inline key) a pointer to the map that holds them all. A copy shares that map, as attribute
// maps share their bodies (a directed copy's two arcs of a pair, a graph and its copy): the map is
// changed in place only while this cell is its one holder, and copied first otherwise.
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
      release_many();
  }

  bool is_inline() const noexcept { return key_ < kManyTag; }
  std::size_t size() const noexcept { return is_inline() ? 1 : many_->map.size(); }
  // A hint for passes over many cells: starts loading the block the cell points at (its attribute
  // map's body, or its map of keyed edges).
  void prefetch_body() const noexcept {
    if (is_inline())
      attrs_.prefetch_body();
    else
      qvx::runtime::detail::prefetch_line(many_);
  }
  const AttrMap* get(std::uint64_t key) const;
  // Makes the map this cell's own first when the key is there and the map is shared.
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
  // Whether the cell's keys are 0, 1, ..., size()-1 in that order. Complexity: O(size).
  bool keys_count_up() const noexcept;
  template <class F>
  void for_each(F&& f) const {
    if (is_inline()) {
      f(key_, attrs_);
      return;
    }
    for (const auto& e : many_->map) f(e.first, e.second);
  }

 private:
  struct Many {
    // Holders exclude each other's writes through the stores they live in; the count is atomic
    // because cells of one store may be copied from several threads at once.
    std::atomic<std::uint32_t> holders{1};
    detail::OrderedMap<std::uint64_t, AttrMap> map;
  };
  static constexpr std::uint64_t kManyTag = std::uint64_t{1} << 63;
  static constexpr std::uint32_t kMaxHolders = std::uint32_t{1} << 31;
  // Drops this cell's hold on its map (freed by its last holder).
  void release_many() noexcept;
  // Makes the map this cell's own before a change.
  void own_many();
  std::uint64_t key_;  // the inline key, or kManyTag
  union {
    AttrMap attrs_;  // inline form
    Many* many_;     // map form
  };
};
static_assert(sizeof(KeyedCell) == 2 * sizeof(std::uint64_t));

}  // namespace qvx_classes
