#pragma once
// The bucket array of the flat tables: open addressing with linear probing over (full hash, position)
// buckets, at most half full, growing without rehashing keys (each bucket keeps the full hash) and
// erasing by backward shift, so no tombstones are left. The keys live with their owner, which answers
// through a `matches(position)` predicate; a batch can prefetch the bucket a probe starts at.

#include <cstdint>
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
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  // Room for n entries at most half full.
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
    for (std::size_t b = h & mask;; b = (b + 1) & mask) {
      const Bucket& bk = buckets_[b];
      if (bk.pos == kEmpty) return std::nullopt;
      if (bk.hash == h && matches(bk.pos)) return bk.pos;
    }
  }
  // The position stored for the key (second false), or `pos` stored for it (second true); `count`
  // entries are stored before the call.
  template <class Match>
  std::pair<std::uint64_t, bool> find_or_insert(std::uint64_t h, std::uint64_t pos, std::size_t count,
                                                Match&& matches) {
    if ((count + 1) * 2 > buckets_.size()) grow_for(count + 1);
    const std::size_t mask = buckets_.size() - 1;
    std::size_t b = h & mask;
    for (; buckets_[b].pos != kEmpty; b = (b + 1) & mask) {
      const Bucket& bk = buckets_[b];
      if (bk.hash == h && matches(bk.pos)) return {bk.pos, false};
    }
    buckets_[b] = Bucket{h, pos};
    return {pos, true};
  }
  // Forgets the bucket holding `pos`, whose key hashes to h.
  void erase(std::uint64_t h, std::uint64_t pos) { erase_bucket(bucket_of(h, pos)); }
  // The entry at `from` (key hash h) now sits at `to`.
  void move(std::uint64_t h, std::uint64_t from, std::uint64_t to) { buckets_[bucket_of(h, from)].pos = to; }
  // Every stored position above `pos` moves down by one. Complexity: O(buckets).
  void close_gap(std::uint64_t pos) noexcept {
    for (Bucket& bk : buckets_)
      if (bk.pos != kEmpty && bk.pos > pos) --bk.pos;
  }

 private:
  struct Bucket {
    std::uint64_t hash = 0;
    std::uint64_t pos = kEmpty;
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

  std::vector<Bucket> buckets_;
};

}  // namespace qvx::runtime::detail
