#include "classes/detail/slot_name_index.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

#include "classes/detail/kept_blocks.hpp"
#include "runtime/detail/text_hash.hpp"
#include "runtime/error.hpp"

namespace qvx_classes::detail {

std::optional<std::size_t> SlotNameIndex::find_bucket_hashed(std::string_view name, std::uint64_t h,
                                                             const NameSlots& names) const {
  if (size_ == 0) return std::nullopt;
  const std::size_t mask = buckets_.size() - 1;
  for (std::size_t b = h & mask;; b = (b + 1) & mask) {
    const Bucket& bk = buckets_[b];
    if (bk.slot == kFree) return std::nullopt;
    if (bk.tag == static_cast<std::uint32_t>(h)) {
      if (bk.slot >= names.size()) qvx::internal_failure("index out of bounds");
      if (names[bk.slot].view() == name) return b;
    }
  }
}

std::optional<std::uint64_t> SlotNameIndex::find(std::string_view name, const NameSlots& names) const {
  return find_hashed(name, hash_of(name), names);
}

std::optional<std::uint64_t> SlotNameIndex::find_hashed(std::string_view name, std::uint64_t hash,
                                                        const NameSlots& names) const {
  auto b = find_bucket_hashed(name, hash, names);
  if (!b) return std::nullopt;
  return std::uint64_t{buckets_[*b].slot};
}

namespace {

std::size_t power_of_two_at_least(std::size_t capacity) {
  std::size_t cap = 16;
  while (cap < capacity) cap *= 2;
  // The kept half of the hash places buckets in tables of up to 2^32 of them.
  if (cap > (std::size_t{1} << 32)) throw std::bad_alloc();
  return cap;
}

// The buckets that hold `names` at most three quarters full.
std::size_t bucket_count_for(std::size_t names) { return power_of_two_at_least(names / 3 * 4 + 4); }

}  // namespace

SlotNameIndex::SlotNameIndex(const SlotNameIndex& o) : size_(o.size_) { copy_into_kept_block(buckets_, o.buckets_); }

SlotNameIndex& SlotNameIndex::operator=(const SlotNameIndex& o) {
  if (this != &o) *this = SlotNameIndex(o);
  return *this;
}

void SlotNameIndex::grow_to(std::size_t capacity) {
  const std::size_t cap = power_of_two_at_least(capacity);
  if (cap <= buckets_.size()) return;
  std::vector<Bucket> fresh;
  take_kept_block(fresh, cap);  // a kept block is overwritten whole, as a fresh one is
  fresh.assign(cap, Bucket{0, kFree});
  const std::size_t mask = cap - 1;
  for (const Bucket& bk : buckets_) {
    if (bk.slot == kFree) continue;
    std::size_t b = bk.tag & mask;
    while (fresh[b].slot != kFree) b = (b + 1) & mask;
    fresh[b] = bk;
  }
  buckets_.swap(fresh);
}


void SlotNameIndex::reserve(std::size_t additional) { grow_to(bucket_count_for(size_ + additional)); }

void SlotNameIndex::reserve_for_inserts(std::size_t additional) {
  std::size_t cap = buckets_.size();
  for (std::size_t n = size_; n < size_ + additional; ++n)
    if ((n + 1) * 4 > cap * 3) cap = power_of_two_at_least(cap * 2);
  if (cap != buckets_.size()) grow_to(cap);
}

void SlotNameIndex::insert_hashed(std::uint64_t h, std::uint64_t slot) {
  if (slot >= kFree) throw std::bad_alloc();  // a bucket holds 32-bit slots
  if ((size_ + 1) * 4 > buckets_.size() * 3) grow_to(buckets_.size() * 2);
  const std::size_t mask = buckets_.size() - 1;
  std::size_t b = h & mask;
  while (buckets_[b].slot != kFree) b = (b + 1) & mask;
  buckets_[b] = bucket_for(h, slot);
  ++size_;
}

void SlotNameIndex::fill_fresh(const std::vector<std::uint64_t>& hashes, std::uint64_t first_slot) {
  fill_fresh_checked(hashes, first_slot, nullptr);
}

bool SlotNameIndex::fill_fresh_if_distinct(const std::vector<std::uint64_t>& hashes, std::uint64_t first_slot,
                                           const NameSlots& names) {
  if (first_slot + hashes.size() > names.size()) qvx::internal_failure("index out of bounds");
  return fill_fresh_checked(hashes, first_slot, &names);
}

bool SlotNameIndex::fill_fresh_checked(const std::vector<std::uint64_t>& hashes, std::uint64_t first_slot,
                                       const NameSlots* names) {
  if (size_ != 0) qvx::internal_failure("a fresh fill of a name index that holds names");
  const std::size_t n = hashes.size();
  if (n == 0) return true;
  if (first_slot >= kFree || n > kFree - first_slot) throw std::bad_alloc();  // a bucket holds 32-bit slots
  // The room reserve(n) gives. An index without names has only free buckets: one large enough is
  // filled as it is; a fresh block is cleared a stretch at a time just ahead of the inserts below,
  // which then find their lines in cache instead of lines cleared (and evicted) a pass earlier.
  const std::size_t cap = bucket_count_for(n);
  if (cap > buckets_.size()) {
    std::vector<Bucket> fresh;
    if (!take_kept_block(fresh, cap)) fresh.reserve(cap);
    buckets_.swap(fresh);
  }
  const std::size_t size = std::max(cap, buckets_.size());
  const std::size_t mask = size - 1;
  constexpr unsigned kStretchBits = 11;
  constexpr std::size_t kStretch = std::size_t{1} << kStretchBits;
  // Within capacity: the block never moves while it is cleared.
  auto clear_through = [&](std::size_t b) {
    buckets_.resize(std::min(size, (b | (kStretch - 1)) + 1), Bucket{0, kFree});
  };
  // Two equal names start at one bucket, and linear probing walks the second past the first: a
  // repeat is met on the way to a free bucket, whatever order the names go in. Names known distinct
  // take a body of their own, without the comparison, the probe inlined in the loops below.
  bool repeated = false;
  auto fill = [&](auto compare) {
    auto place = [&](Bucket bk) __attribute__((always_inline)) {
      std::size_t b = bk.tag & mask;
      while (true) {
        if (b >= buckets_.size()) clear_through(b);
        if (buckets_[b].slot == kFree) break;
        if constexpr (decltype(compare)::value) {
          if (buckets_[b].tag == bk.tag && (*names)[buckets_[b].slot].view() == (*names)[bk.slot].view()) repeated = true;
        }
        b = (b + 1) & mask;
      }
      buckets_[b] = bk;
    };
    // Inserted one by one in hash order, a large table takes a cache miss per name. Grouped first
    // by the stretch of buckets (16 KiB) where each probe starts, the inserts walk the table in
    // order and each stretch stays in cache while it fills. Any insertion order gives a sound probe
    // table.
    const std::size_t stretches = size >> kStretchBits;
    if (stretches < 8) {
      clear_through(mask);
      for (std::size_t i = 0; i < n; ++i) place(bucket_for(hashes[i], first_slot + i));
    } else {
      std::vector<std::uint32_t> starts(stretches + 1, 0);
      for (std::uint64_t h : hashes) ++starts[((h & mask) >> kStretchBits) + 1];
      for (std::size_t g = 1; g <= stretches; ++g) starts[g] += starts[g - 1];
      // Left unwritten until the grouping writes every bucket of it (no clearing pass).
      const std::unique_ptr<Bucket[]> grouped(new Bucket[n]);
      for (std::size_t i = 0; i < n; ++i)
        grouped[starts[(hashes[i] & mask) >> kStretchBits]++] = bucket_for(hashes[i], first_slot + i);
      for (std::size_t i = 0; i < n; ++i) place(grouped[i]);
      clear_through(mask);
    }
  };
  if (names != nullptr) fill(std::true_type{});
  else fill(std::false_type{});
  if (repeated) {
    clear();
    return false;
  }
  size_ = n;
  return true;
}

std::optional<std::uint64_t> SlotNameIndex::erase(std::string_view name, const NameSlots& names) {
  auto found = find_bucket(name, names);
  if (!found) return std::nullopt;
  const std::uint64_t slot = buckets_[*found].slot;  // widened
  const std::size_t mask = buckets_.size() - 1;
  std::size_t hole = *found;
  for (std::size_t j = (hole + 1) & mask; buckets_[j].slot != kFree; j = (j + 1) & mask) {
    const std::size_t home = buckets_[j].tag & mask;
    // Move j back into the hole unless its home lies cyclically in (hole, j].
    const bool home_between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!home_between) {
      buckets_[hole] = buckets_[j];
      hole = j;
    }
  }
  buckets_[hole] = Bucket{0, kFree};
  --size_;
  return slot;
}

void SlotNameIndex::clear() noexcept {
  for (Bucket& bk : buckets_) bk = Bucket{0, kFree};
  size_ = 0;
}

void SlotNameIndex::keep_blocks() noexcept {
  keep_block(buckets_);
  size_ = 0;
}

}  // namespace qvx_classes::detail
