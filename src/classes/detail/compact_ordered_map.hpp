#pragma once
// An insertion-ordered map for the rows of the keyed stores, with the interface of OrderedMap. A
// graph holds one row per node and most rows are short, so a row is its entry vector and one null
// pointer: short rows are searched by a scan, and only a row that reaches kIndexFrom entries gets a
// hash index of positions (kept from then on, until clear). Against the library map behind OrderedMap
// (80 bytes, a bucket array per row sized at 3/4 load) this saves about half a row's bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/detail/hash_position_index.hpp"

namespace qvx_classes::detail {

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class CompactOrderedMap {
  using Index = qvx::runtime::detail::HashPositionIndex;

 public:
  // Rows this long get an index; below it a scan of the entries is as quick as a probe.
  static constexpr std::size_t kIndexFrom = 32;

  using value_type = std::pair<K, V>;
  using Entries = std::vector<value_type>;
  using const_iterator = typename Entries::const_iterator;
  using iterator = typename Entries::iterator;

  CompactOrderedMap() noexcept = default;
  CompactOrderedMap(const CompactOrderedMap& o)
      : entries_(o.entries_), index_(o.index_ ? std::make_unique<Index>(*o.index_) : nullptr) {}
  CompactOrderedMap(CompactOrderedMap&&) noexcept = default;
  CompactOrderedMap& operator=(const CompactOrderedMap& o) {
    if (this != &o) *this = CompactOrderedMap(o);
    return *this;
  }
  CompactOrderedMap& operator=(CompactOrderedMap&&) noexcept = default;

  std::size_t size() const noexcept { return entries_.size(); }
  std::size_t capacity() const noexcept { return entries_.capacity(); }
  bool empty() const noexcept { return entries_.empty(); }
  bool has_index() const noexcept { return index_ != nullptr; }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    if (index_) index_->grow_for(n);
  }
  void clear() noexcept {
    entries_.clear();
    index_.reset();
  }

  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  // Values may be changed through these; keys must not.
  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }

  const V* get(const K& key) const {
    auto p = index_of(key);
    return p ? &entries_[*p].second : nullptr;
  }
  V* get_mut(const K& key) {
    auto p = index_of(key);
    return p ? &entries_[*p].second : nullptr;
  }
  bool contains(const K& key) const { return index_of(key).has_value(); }
  std::optional<std::size_t> index_of(const K& key) const {
    if (!index_) {
      for (std::size_t i = 0; i < entries_.size(); ++i)
        if (Eq{}(entries_[i].first, key)) return i;
      return std::nullopt;
    }
    auto p = index_->find(hash_of(key), entries_.size(), Matching{this, key});
    if (!p) return std::nullopt;
    return static_cast<std::size_t>(*p);
  }
  // Requires i < size().
  const value_type& at_position(std::size_t i) const { return entries_[i]; }
  V& value_at_position(std::size_t i) { return entries_[i].second; }

  // Appends a new key (true), or leaves an existing entry as it is (false).
  template <class... Args>
  std::pair<V*, bool> try_emplace(const K& key, Args&&... args) {
    if (auto p = index_of(key)) return {&entries_[*p].second, false};
    return {&append_absent(key, std::forward<Args>(args)...), true};
  }
  // Appends `key`, which the caller knows to be absent (the edge store said the pair is new), without
  // searching the row. Complexity: O(1) amortised.
  template <class... Args>
  V& append_absent(const K& key, Args&&... args) {
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    const std::size_t pos = entries_.size() - 1;
    try {
      if (index_) {
        index_->find_or_insert(hash_of(key), pos, pos, Matching{this, key});
      } else if (entries_.size() >= kIndexFrom) {
        build_index();
      }
    } catch (...) {
      entries_.pop_back();  // no entry the index does not know of (a failed build leaves none)
      throw;
    }
    return entries_.back().second;
  }
  // Appends a new key or replaces the value in place; returns the old value if there was one.
  std::optional<V> insert(K key, V value) {
    if (auto p = index_of(key)) {
      std::optional<V> old(std::move(entries_[*p].second));
      entries_[*p].second = std::move(value);
      return old;
    }
    append_absent(key, std::move(value));
    return std::nullopt;
  }

  // Keeps the order of the rest. Complexity: O(size + buckets).
  std::optional<V> shift_remove(const K& key) {
    auto p = index_of(key);
    if (!p) return std::nullopt;
    std::optional<V> out(std::move(entries_[*p].second));
    if (index_) index_->erase(hash_of(key), *p);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*p));
    if (index_) index_->close_gap(*p);
    return out;
  }
  // Moves the last entry into the freed position. Complexity: O(1) expected.
  std::optional<V> swap_remove(const K& key) {
    auto p = index_of(key);
    if (!p) return std::nullopt;
    const std::size_t pos = *p, last = entries_.size() - 1;
    std::optional<V> out(std::move(entries_[pos].second));
    if (index_) {
      index_->erase(hash_of(key), pos);
      if (pos != last) index_->move(hash_of(entries_[last].first), last, pos);
    }
    if (pos != last) entries_[pos] = std::move(entries_[last]);
    entries_.pop_back();
    return out;
  }

 private:
  struct Matching {
    const CompactOrderedMap* map;
    const K& key;
    bool operator()(std::uint64_t pos) const { return Eq{}(map->entries_[pos].first, key); }
  };
  std::uint64_t hash_of(const K& key) const noexcept {
    return qvx::runtime::detail::mix_hash(static_cast<std::uint64_t>(Hash{}(key)));
  }
  void build_index() {
    auto idx = std::make_unique<Index>();
    idx->grow_for(entries_.capacity());
    for (std::size_t i = 0; i < entries_.size(); ++i)
      idx->find_or_insert(hash_of(entries_[i].first), i, i, Matching{this, entries_[i].first});
    index_ = std::move(idx);
  }

  Entries entries_;
  std::unique_ptr<Index> index_;
};

}  // namespace qvx_classes::detail
