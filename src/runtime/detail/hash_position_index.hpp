#pragma once
// The bucket array of the flat tables: open addressing with linear probing over 8-byte buckets
// (the low half of the hash, a 32-bit position), at most half full, growing without rehashing keys
// (the kept half of the hash places a bucket in any table of up to 2^32 buckets) and erasing by
// backward shift, so no tombstones are left. The keys live with their owner, which answers through a
// `matches(position)` predicate, asked only when the kept halves agree; a batch can prefetch the
// bucket a probe starts at. Tables hold fewer than 2^31 entries, far more than fits in memory.

#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "runtime/detail/prefetch.hpp"

namespace qvx::runtime::detail {

// Spreads hashes whose low bits repeat (identity hashes of small integers) over the table.
inline std::uint64_t mix_hash(std::uint64_t h) noexcept {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  return h;
}

class HashPositionIndex {
 public:
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 31;

  // Room for n entries at most half full.
  void grow_for(std::size_t n) {
    if (n >= kMaxEntries) throw std::bad_alloc();
    std::size_t cap = 16;
    while (cap < n * 2) cap *= 2;
    if (cap <= buckets_.size()) return;
    std::vector<Bucket> fresh(cap);
    const std::size_t mask = cap - 1;
    for (const Bucket& bk : buckets_) {
      if (bk.pos == kEmptyPos) continue;
      std::size_t b = bk.hash & mask;
      while (fresh[b].pos != kEmptyPos) b = (b + 1) & mask;
      fresh[b] = bk;
    }
    buckets_.swap(fresh);
  }
  void clear() noexcept {
    for (Bucket& b : buckets_) b = Bucket{};
  }
  void swap(HashPositionIndex& o) noexcept { buckets_.swap(o.buckets_); }

  // A hint only: loads the cache line where a probe for this hash starts.
  void prefetch(std::uint64_t h) const noexcept {
    if (!buckets_.empty()) prefetch_line(&buckets_[h & (buckets_.size() - 1)]);
  }

  // The position stored for the key, with `count` entries stored.
  template <class Match>
  std::optional<std::uint64_t> find(std::uint64_t h, std::size_t count, Match&& matches) const {
    if (count == 0) return std::nullopt;
    const std::size_t mask = buckets_.size() - 1;
    const std::uint32_t tag = static_cast<std::uint32_t>(h);
    for (std::size_t b = h & mask;; b = (b + 1) & mask) {
      const Bucket& bk = buckets_[b];
      if (bk.pos == kEmptyPos) return std::nullopt;
      if (bk.hash == tag && matches(std::uint64_t{bk.pos})) return std::uint64_t{bk.pos};
    }
  }
  // The position stored for the key (second false), or `pos` stored for it (second true); `count`
  // entries are stored before the call.
  template <class Match>
  std::pair<std::uint64_t, bool> find_or_insert(std::uint64_t h, std::uint64_t pos, std::size_t count,
                                                Match&& matches) {
    if ((count + 1) * 2 > buckets_.size()) grow_for(count + 1);
    const std::size_t mask = buckets_.size() - 1;
    const std::uint32_t tag = static_cast<std::uint32_t>(h);
    std::size_t b = h & mask;
    for (; buckets_[b].pos != kEmptyPos; b = (b + 1) & mask) {
      const Bucket& bk = buckets_[b];
      if (bk.hash == tag && matches(std::uint64_t{bk.pos})) return {std::uint64_t{bk.pos}, false};
    }
    buckets_[b] = Bucket{tag, static_cast<std::uint32_t>(pos)};
    return {pos, true};
  }
  // Forgets the bucket holding `pos`, whose key hashes to h.
  void erase(std::uint64_t h, std::uint64_t pos) { erase_bucket(bucket_of(h, pos)); }
  // The entry at `from` (key hash h) now sits at `to`.
  void move(std::uint64_t h, std::uint64_t from, std::uint64_t to) {
    buckets_[bucket_of(h, from)].pos = static_cast<std::uint32_t>(to);
  }
  // Every stored position above `pos` moves down by one. Complexity: O(buckets).
  void close_gap(std::uint64_t pos) noexcept {
    for (Bucket& bk : buckets_)
      if (bk.pos != kEmptyPos && bk.pos > pos) --bk.pos;
  }

 private:
  static constexpr std::uint32_t kEmptyPos = ~std::uint32_t{0};
  struct Bucket {
    std::uint32_t hash = 0;  // the low half of the key's hash
    std::uint32_t pos = kEmptyPos;
  };
  std::size_t bucket_of(std::uint64_t h, std::uint64_t pos) const {
    const std::size_t mask = buckets_.size() - 1;
    std::size_t b = h & mask;
    while (buckets_[b].pos != pos) b = (b + 1) & mask;
    return b;
  }
  // Later members of the probe run move up into the hole unless their home lies after it.
  void erase_bucket(std::size_t hole) {
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t j = (hole + 1) & mask; buckets_[j].pos != kEmptyPos; j = (j + 1) & mask) {
      const std::size_t home = buckets_[j].hash & mask;
      const bool home_between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (!home_between) {
        buckets_[hole] = buckets_[j];
        hole = j;
      }
    }
    buckets_[hole] = Bucket{};
  }

  std::vector<Bucket> buckets_;
};

}  // namespace qvx::runtime::detail
