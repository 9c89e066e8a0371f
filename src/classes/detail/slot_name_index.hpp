#pragma once
// The name index of the node tables: a hash table of slot numbers whose keys are the names held in
// the table's slot vector, so each name is stored once. Open addressing with linear probing and
// backward-shift removal; every bucket keeps the low half of the name's hash (a 32-bit slot beside
// it: 8 bytes a bucket), so probes compare texts only on a match of those halves and a rehash never
// reads the names (the kept half places a bucket in any table of up to 2^32 buckets).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/detail/prefetch.hpp"

#include "runtime/detail/compact_text.hpp"
#include "runtime/detail/text_hash.hpp"

namespace qvx_classes::detail {

using NameSlots = std::vector<qvx::runtime::detail::CompactText>;

class SlotNameIndex {
 public:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  SlotNameIndex() = default;
  // A copy's buckets come from a kept block when one of their size is held (kept_blocks.hpp).
  SlotNameIndex(const SlotNameIndex& o);
  SlotNameIndex& operator=(const SlotNameIndex& o);
  SlotNameIndex(SlotNameIndex&&) noexcept = default;
  SlotNameIndex& operator=(SlotNameIndex&&) noexcept = default;

  std::size_t size() const noexcept { return size_; }

  // Complexity (all): O(1) expected.
  std::optional<std::uint64_t> find(std::string_view name, const NameSlots& names) const;
  // The same with hash = hash_of(name).
  std::optional<std::uint64_t> find_hashed(std::string_view name, std::uint64_t hash, const NameSlots& names) const;
  // The bucket holding `name`, stable until the next insert or erase.
  std::optional<std::size_t> find_bucket(std::string_view name, const NameSlots& names) const {
    return find_bucket_hashed(name, hash_of(name), names);
  }
  std::optional<std::size_t> find_bucket_hashed(std::string_view name, std::uint64_t hash,
                                                const NameSlots& names) const;
  // A hint only: loads the line where a probe for this hash starts.
  void prefetch(std::uint64_t hash) const noexcept {
    if (!buckets_.empty()) qvx::runtime::detail::prefetch_line(&buckets_[hash & (buckets_.size() - 1)]);
  }
  void set_bucket_slot(std::size_t bucket, std::uint64_t slot) noexcept {
    buckets_[bucket].slot = static_cast<std::uint32_t>(slot);
  }
  // `name` must be absent.
  void insert(std::string_view name, std::uint64_t slot) { insert_hashed(hash_of(name), slot); }
  void insert_hashed(std::uint64_t hash, std::uint64_t slot);
  // For an empty index: inserts slot first_slot + i under hashes[i] for every i (names distinct).
  void fill_fresh(const std::vector<std::uint64_t>& hashes, std::uint64_t first_slot);
  // As fill_fresh for names that may repeat (names[first_slot + i] hashed to hashes[i]): false, with
  // the index left empty, when one does.
  bool fill_fresh_if_distinct(const std::vector<std::uint64_t>& hashes, std::uint64_t first_slot, const NameSlots& names);
  std::optional<std::uint64_t> erase(std::string_view name, const NameSlots& names);
  void reserve(std::size_t additional);
  // Grows the buckets now exactly as `additional` inserts would grow them on the way, so that those
  // inserts allocate nothing (and leave the index the size they would have left it).
  void reserve_for_inserts(std::size_t additional);
  void clear() noexcept;
  // Empties the index, its buckets kept for the next index of their size (kept_blocks.hpp).
  void keep_blocks() noexcept;

  // Inline: name runs hash each name while its text is at hand, in the loop that stores it.
  static std::uint64_t hash_of(std::string_view name) noexcept { return qvx::runtime::detail::text_hash(name); }

 private:
  // Node slots stay at or below kMaxStoredSlot (0xFFFFFFFE): the all-ones slot marks a free bucket.
  static constexpr std::uint32_t kFree = ~std::uint32_t{0};
  struct Bucket {
    std::uint32_t tag;   // the low half of the name's hash
    std::uint32_t slot;  // kFree: free bucket
  };
  static Bucket bucket_for(std::uint64_t hash, std::uint64_t slot) noexcept {
    return Bucket{static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(slot)};
  }
  void grow_to(std::size_t capacity);
  // The body of both fresh fills; `names` (when not null) are compared on every tag match met.
  bool fill_fresh_checked(const std::vector<std::uint64_t>& hashes, std::uint64_t first_slot, const NameSlots* names);

  std::vector<Bucket> buckets_;
  std::size_t size_ = 0;
};

}  // namespace qvx_classes::detail
