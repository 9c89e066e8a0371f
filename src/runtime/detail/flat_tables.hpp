#pragma once
// Two open-addressing tables for the staging of large batches, where node-based hash maps cost an
// allocation and a chain of cache misses per key: `HashedSlots` keeps (full hash, value) buckets
// for keys the caller stores elsewhere (it is asked whether a value's key matches), `IntIndexMap`
// maps 64-bit integers to values. Both use linear probing, stay at most half full and never erase.

#include <algorithm>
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

// Small non-negative keys (node numbers are mostly 0..n-1) are held by direct address in a flat
// vector indexed by the key, grown while it stays within a few entries per key held; every other key
// is hashed. A key lives in exactly one of the two: the hashed part holds no key below the direct
// vector's size (growing the vector moves such keys over). Both parts grow by doubling from what they
// hold: a reservation is only a hint, since the number of items of a batch says little about how
// many distinct keys it has (a million edges over a hundred thousand nodes).
class IntIndexMap {
 public:
  void reserve(std::size_t) noexcept {}
  std::size_t size() const noexcept { return size_; }
  // How many keys are held by hash rather than by direct address.
  std::size_t hashed_size() const noexcept { return hashed_; }

  void prefetch(std::int64_t key) const noexcept {
    if (static_cast<std::uint64_t>(key) < direct_.size())
      qvx::runtime::detail::prefetch_line(&direct_[static_cast<std::size_t>(key)]);
    else if (!buckets_.empty())
      qvx::runtime::detail::prefetch_line(&buckets_[mix_hash(static_cast<std::uint64_t>(key)) & (buckets_.size() - 1)]);
  }
  std::optional<std::uint64_t> find(std::int64_t key) const {
    if (static_cast<std::uint64_t>(key) < direct_.size()) {
      const std::uint64_t v = direct_[static_cast<std::size_t>(key)];
      if (v == kEmpty) return std::nullopt;
      return v;
    }
    if (hashed_ == 0) return std::nullopt;
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t b = mix_hash(static_cast<std::uint64_t>(key)) & mask;; b = (b + 1) & mask) {
      const Bucket& bk = buckets_[b];
      if (bk.value == kEmpty) return std::nullopt;
      if (bk.key == key) return bk.value;
    }
  }
  // Stores value for a new key; an existing key keeps its value. `value` is not the empty marker
  // (all ones), which no index reaches.
  void insert(std::int64_t key, std::uint64_t value) {
    if (key >= 0 && static_cast<std::uint64_t>(key) >= direct_.size()) grow_direct(static_cast<std::uint64_t>(key));
    if (static_cast<std::uint64_t>(key) < direct_.size()) {
      std::uint64_t& v = direct_[static_cast<std::size_t>(key)];
      if (v != kEmpty) return;
      v = value;
      ++size_;
      return;
    }
    if (insert_hashed(key, value)) ++size_;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  // The direct vector covers keys below this: at most eight entries per key held, plus a small base.
  static constexpr std::size_t kDirectBase = 1024, kDirectPerKey = 8;
  struct Bucket {
    std::int64_t key = 0;
    std::uint64_t value = kEmpty;
  };
  std::uint64_t direct_limit() const noexcept { return kDirectBase + kDirectPerKey * (size_ + 1); }

  // Covers `key` by direct address when the vector can grow to it at least twofold within the limit
  // (so it is rebuilt a logarithmic number of times), and moves the hashed keys it then covers over.
  void grow_direct(std::uint64_t key) {
    const std::uint64_t n = std::max<std::uint64_t>({key + 1, 2 * std::uint64_t{direct_.size()}, kDirectBase});
    if (n > direct_limit()) return;
    direct_.resize(static_cast<std::size_t>(n), kEmpty);
    if (hashed_ == 0) return;
    std::vector<Bucket> old;
    old.swap(buckets_);
    hashed_ = 0;
    for (const Bucket& bk : old) {
      if (bk.value == kEmpty) continue;
      if (static_cast<std::uint64_t>(bk.key) < direct_.size())
        direct_[static_cast<std::size_t>(bk.key)] = bk.value;
      else
        insert_hashed(bk.key, bk.value);
    }
  }
  bool insert_hashed(std::int64_t key, std::uint64_t value) {
    if ((hashed_ + 1) * 2 > buckets_.size()) grow_for(hashed_ + 1);
    const std::size_t mask = buckets_.size() - 1;
    std::size_t b = mix_hash(static_cast<std::uint64_t>(key)) & mask;
    for (; buckets_[b].value != kEmpty; b = (b + 1) & mask)
      if (buckets_[b].key == key) return false;
    buckets_[b] = Bucket{key, value};
    ++hashed_;
    return true;
  }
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

  std::vector<std::uint64_t> direct_;  // by key; kEmpty where none
  std::vector<Bucket> buckets_;
  std::size_t size_ = 0;    // keys held in both parts
  std::size_t hashed_ = 0;  // keys held in buckets_
};

}  // namespace qvx::runtime::detail
