#pragma once
// An insertion-ordered hash map for the edge stores of the simple stores, with the interface of
// OrderedMap: entries sit in one contiguous vector in their order, and an open-addressing table of
// (full hash, position) buckets with linear probing finds them. Unlike the library map behind
// OrderedMap it lets a batch prefetch the bucket of a key some items ahead, which hides the cache
// miss that dominates inserting 10^6 edges, and it never rehashes keys when it grows (each bucket
// keeps the full hash).

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/detail/prefetch.hpp"

namespace qvx_classes::detail {

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class FlatOrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using Entries = std::vector<value_type>;
  using const_iterator = typename Entries::const_iterator;
  using iterator = typename Entries::iterator;

  std::size_t size() const noexcept { return entries_.size(); }
  std::size_t capacity() const noexcept { return entries_.capacity(); }
  bool empty() const noexcept { return entries_.empty(); }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    grow_for(n);
  }
  void clear() noexcept {
    entries_.clear();
    for (Bucket& b : buckets_) b = Bucket{};
  }

  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  // Values may be changed through these; keys must not.
  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }

  std::uint64_t hash_of(const K& key) const noexcept { return mix(static_cast<std::uint64_t>(Hash{}(key))); }
  // A hint only: loads the cache line where a probe for this hash starts.
  void prefetch(std::uint64_t h) const noexcept {
    if (!buckets_.empty()) qvx::runtime::detail::prefetch_line(&buckets_[h & (buckets_.size() - 1)]);
  }

  const V* get(const K& key) const {
    auto b = find_bucket(key, hash_of(key));
    return b ? &entries_[buckets_[*b].pos].second : nullptr;
  }
  V* get_mut(const K& key) {
    auto b = find_bucket(key, hash_of(key));
    return b ? &entries_[buckets_[*b].pos].second : nullptr;
  }
  bool contains(const K& key) const { return find_bucket(key, hash_of(key)).has_value(); }
  std::optional<std::size_t> index_of(const K& key) const {
    auto b = find_bucket(key, hash_of(key));
    if (!b) return std::nullopt;
    return static_cast<std::size_t>(buckets_[*b].pos);
  }
  // Requires i < size().
  const value_type& at_position(std::size_t i) const { return entries_[i]; }
  V& value_at_position(std::size_t i) { return entries_[i].second; }

  // Appends a new key (true), or leaves an existing entry as it is (false).
  template <class... Args>
  std::pair<V*, bool> try_emplace(const K& key, Args&&... args) {
    return try_emplace_hashed(key, hash_of(key), std::forward<Args>(args)...);
  }
  // As try_emplace, with h = hash_of(key).
  template <class... Args>
  std::pair<V*, bool> try_emplace_hashed(const K& key, std::uint64_t h, Args&&... args) {
    if ((entries_.size() + 1) * 2 > buckets_.size()) grow_for(entries_.size() + 1);
    const std::size_t mask = buckets_.size() - 1;
    std::size_t b = h & mask;
    for (;; b = (b + 1) & mask) {
      const Bucket& bk = buckets_[b];
      if (bk.pos == kEmpty) break;
      if (bk.hash == h && Eq{}(entries_[bk.pos].first, key)) return {&entries_[bk.pos].second, false};
    }
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    buckets_[b] = Bucket{h, entries_.size() - 1};
    return {&entries_.back().second, true};
  }
  // Appends a new key or replaces the value in place; returns the old value if there was one.
  std::optional<V> insert(K key, V value) {
    auto [slot, inserted] = try_emplace(key);
    if (inserted) {
      *slot = std::move(value);
      return std::nullopt;
    }
    std::optional<V> old(std::move(*slot));
    *slot = std::move(value);
    return old;
  }

  // Keeps the order of the rest. Complexity: O(size + buckets).
  std::optional<V> shift_remove(const K& key) {
    auto b = find_bucket(key, hash_of(key));
    if (!b) return std::nullopt;
    const std::uint64_t pos = buckets_[*b].pos;
    std::optional<V> out(std::move(entries_[pos].second));
    erase_bucket(*b);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
    for (Bucket& bk : buckets_)
      if (bk.pos != kEmpty && bk.pos > pos) --bk.pos;
    return out;
  }
  // Moves the last entry into the freed position. Complexity: O(1) expected.
  std::optional<V> swap_remove(const K& key) {
    auto b = find_bucket(key, hash_of(key));
    if (!b) return std::nullopt;
    const std::uint64_t pos = buckets_[*b].pos;
    std::optional<V> out(std::move(entries_[pos].second));
    erase_bucket(*b);
    const std::uint64_t last = entries_.size() - 1;
    if (pos != last) {
      auto lb = find_bucket_of_position(last);
      buckets_[lb].pos = pos;
      entries_[pos] = std::move(entries_[last]);
    }
    entries_.pop_back();
    return out;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  struct Bucket {
    std::uint64_t hash = 0;
    std::uint64_t pos = kEmpty;
  };

  // Spreads hashes whose low bits repeat (identity hashes of small integers) over the table.
  static std::uint64_t mix(std::uint64_t h) noexcept {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return h;
  }

  std::optional<std::size_t> find_bucket(const K& key, std::uint64_t h) const {
    if (entries_.empty()) return std::nullopt;
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t b = h & mask;; b = (b + 1) & mask) {
      const Bucket& bk = buckets_[b];
      if (bk.pos == kEmpty) return std::nullopt;
      if (bk.hash == h && Eq{}(entries_[bk.pos].first, key)) return b;
    }
  }
  std::size_t find_bucket_of_position(std::uint64_t pos) const {
    const std::uint64_t h = hash_of(entries_[pos].first);
    const std::size_t mask = buckets_.size() - 1;
    std::size_t b = h & mask;
    while (buckets_[b].pos != pos) b = (b + 1) & mask;
    return b;
  }
  // Backward-shift deletion: later members of the probe run move up so no tombstones are needed.
  void erase_bucket(std::size_t hole) {
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t j = (hole + 1) & mask; buckets_[j].pos != kEmpty; j = (j + 1) & mask) {
      const std::size_t home = buckets_[j].hash & mask;
      const bool home_between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (!home_between) {
        buckets_[hole] = buckets_[j];
        hole = j;
      }
    }
    buckets_[hole] = Bucket{};
  }
  // At most half full, so a miss usually ends within the line where it starts.
  void grow_for(std::size_t n) {
    std::size_t cap = 16;
    while (cap < n * 2) cap *= 2;
    if (cap <= buckets_.size()) return;
    std::vector<Bucket> fresh(cap);
    const std::size_t mask = cap - 1;
    for (const Bucket& bk : buckets_) {
      if (bk.pos == kEmpty) continue;
      std::size_t b = bk.hash & mask;
      while (fresh[b].pos != kEmpty) b = (b + 1) & mask;
      fresh[b] = bk;
    }
    buckets_.swap(fresh);
  }

  Entries entries_;
  std::vector<Bucket> buckets_;
};

}  // namespace qvx_classes::detail
