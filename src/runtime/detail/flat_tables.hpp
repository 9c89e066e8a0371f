#pragma once
// Two open-addressing tables for the staging of large batches, where node-based hash maps cost an
// allocation and a chain of cache misses per key: `HashedSlots` keeps (full hash, value) buckets
// for keys the caller stores elsewhere (it is asked whether a value's key matches), `IntIndexMap`
// maps 64-bit integers to values. Both use linear probing, stay at most half full and never erase.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/detail/hash_position_index.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx::runtime::detail {

class HashedSlots {
 public:
  void reserve(std::size_t n) { index_.grow_for(n); }
  std::size_t size() const noexcept { return size_; }

  void prefetch(std::uint64_t h) const noexcept { index_.prefetch(h); }
  // `matches(value)`: whether the key behind a stored value is the one looked for.
  template <class Match>
  std::optional<std::uint64_t> find(std::uint64_t h, Match&& matches) const {
    return index_.find(h, size_, matches);
  }
  // The stored value for the key, or `value` stored for it (then true).
  template <class Match>
  std::pair<std::uint64_t, bool> find_or_insert(std::uint64_t h, std::uint64_t value, Match&& matches) {
    auto r = index_.find_or_insert(h, value, size_, matches);
    if (r.second) ++size_;
    return r;
  }

 private:
  HashPositionIndex index_;
  std::size_t size_ = 0;
};

class IntIndexMap {
 public:
  void reserve(std::size_t n) { grow_for(n); }
  std::size_t size() const noexcept { return size_; }

  void prefetch(std::int64_t key) const noexcept {
    if (!buckets_.empty())
      qvx::runtime::detail::prefetch_line(&buckets_[mix_hash(static_cast<std::uint64_t>(key)) & (buckets_.size() - 1)]);
  }
  std::optional<std::uint64_t> find(std::int64_t key) const {
    if (size_ == 0) return std::nullopt;
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t b = mix_hash(static_cast<std::uint64_t>(key)) & mask;; b = (b + 1) & mask) {
      const Bucket& bk = buckets_[b];
      if (bk.value == kEmpty) return std::nullopt;
      if (bk.key == key) return bk.value;
    }
  }
  // Stores value for a new key; an existing key keeps its value.
  void insert(std::int64_t key, std::uint64_t value) {
    if ((size_ + 1) * 2 > buckets_.size()) grow_for(size_ + 1);
    const std::size_t mask = buckets_.size() - 1;
    std::size_t b = mix_hash(static_cast<std::uint64_t>(key)) & mask;
    for (; buckets_[b].value != kEmpty; b = (b + 1) & mask)
      if (buckets_[b].key == key) return;
    buckets_[b] = Bucket{key, value};
    ++size_;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  struct Bucket {
    std::int64_t key = 0;
    std::uint64_t value = kEmpty;
  };
  void grow_for(std::size_t n) {
    std::size_t cap = 16;
    while (cap < n * 2) cap *= 2;
    if (cap <= buckets_.size()) return;
    std::vector<Bucket> fresh(cap);
    for (const Bucket& bk : buckets_) {
      if (bk.value == kEmpty) continue;
      std::size_t b = mix_hash(static_cast<std::uint64_t>(bk.key)) & (cap - 1);
      while (fresh[b].value != kEmpty) b = (b + 1) & (cap - 1);
      fresh[b] = bk;
    }
    buckets_.swap(fresh);
  }

  std::vector<Bucket> buckets_;
  std::size_t size_ = 0;
};

}  // namespace qvx::runtime::detail
