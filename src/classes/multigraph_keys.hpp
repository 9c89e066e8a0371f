#pragma once
// The per-pair key holders of the MultiGraph store. Most pairs carry one edge,
// so both hold their first key (and, for a cell, its attributes) inline; a
// second distinct key moves them to an insertion-ordered set or map for good.
// Removals from the set or map keep the order of the rest.

#include <cstdint>
#include <memory>
#include <vector>

#include "classes/detail/ordered_map.hpp"
#include "runtime/attr_map.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;

// The keys of one pair as a row entry sees them. The pair's cell is the authority on membership, so
// the set form is a plain vector: the store appends a key only when the cell took it as new.
class KeySet {
 public:
  explicit KeySet(std::uint64_t key) noexcept : key_(key) {}
  KeySet(const KeySet& o) : key_(o.key_), many_(o.many_ ? std::make_unique<Many>(*o.many_) : nullptr) {}
  KeySet(KeySet&&) noexcept = default;
  KeySet& operator=(const KeySet& o) {
    if (this != &o) *this = KeySet(o);
    return *this;
  }
  KeySet& operator=(KeySet&&) noexcept = default;

  bool is_inline() const noexcept { return !many_; }
  std::size_t size() const noexcept { return many_ ? many_->size() : 1; }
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
    if (!many_) {
      f(key_);
      return;
    }
    for (std::uint64_t k : *many_) f(k);
  }

 private:
  using Many = std::vector<std::uint64_t>;
  std::uint64_t key_;
  std::unique_ptr<Many> many_;
};

// The keyed edges of one pair: (key, attributes) in key order.
class KeyedCell {
 public:
  KeyedCell(std::uint64_t key, AttrMap attrs) noexcept : key_(key), attrs_(std::move(attrs)) {}
  KeyedCell(const KeyedCell& o)
      : key_(o.key_), attrs_(o.attrs_), many_(o.many_ ? std::make_unique<Many>(*o.many_) : nullptr) {}
  KeyedCell(KeyedCell&&) noexcept = default;
  KeyedCell& operator=(const KeyedCell& o) {
    if (this != &o) *this = KeyedCell(o);
    return *this;
  }
  KeyedCell& operator=(KeyedCell&&) noexcept = default;

  bool is_inline() const noexcept { return !many_; }
  std::size_t size() const noexcept { return many_ ? many_->size() : 1; }
  const AttrMap* get(std::uint64_t key) const;
  AttrMap* get_mut(std::uint64_t key);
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
    if (!many_) {
      f(key_, attrs_);
      return;
    }
    for (const auto& e : *many_) f(e.first, e.second);
  }

 private:
  using Many = detail::OrderedMap<std::uint64_t, AttrMap>;
  std::uint64_t key_;
  AttrMap attrs_;  // inline form only
  std::unique_ptr<Many> many_;
};

}  // namespace qvx_classes
