#pragma once
// The bucket array of the flat tables: open addressing with linear probing over 8-byte buckets
// (the low half of the hash, a 32-bit position), at most half full, growing without rehashing keys
// (the kept half of the hash places a bucket in any table of up to 2^32 buckets) and erasing by
// backward shift, so no tombstones are left. The keys live with their owner, which answers through a
// `matches(position)` predicate, asked only when the kept halves agree; a batch can prefetch the
// bucket a probe starts at. Tables hold fewer than 2^31 entries, far more than fits in memory.
//
// Copies share one bucket block until either side changes it (copy on write): a store's copy copies
// its edge index by a count increment, and most copies are never changed. The count is atomic since
// copies are made under shared access from many threads; a block is changed in place only while its
// index is its one holder, and the holders exclude each other's writes through what they live in.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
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

  HashPositionIndex() noexcept = default;
  HashPositionIndex(const HashPositionIndex& o) noexcept { share(o); }
  HashPositionIndex(HashPositionIndex&& o) noexcept { swap(o); }
  HashPositionIndex& operator=(const HashPositionIndex& o) noexcept {
    if (this != &o) {
      HashPositionIndex copy(o);
      swap(copy);
    }
    return *this;
  }
  HashPositionIndex& operator=(HashPositionIndex&& o) noexcept {
    if (this != &o) {
      release();
      swap(o);
    }
    return *this;
  }
  ~HashPositionIndex() { release(); }

  // Room for n entries at most half full.
  void grow_for(std::size_t n) {
    if (n >= kMaxEntries) throw std::bad_alloc();
    std::size_t cap = 16;
    while (cap < n * 2) cap *= 2;
    if (cap <= size_) return;
    Block* fresh = make_block(cap);
    Bucket* to = fresh->buckets();
    const std::size_t mask = cap - 1;
    for (std::size_t i = 0; i < size_; ++i) {
      const Bucket& bk = at_[i];
      if (bk.pos == kEmptyPos) continue;
      std::size_t b = bk.hash & mask;
      while (to[b].pos != kEmptyPos) b = (b + 1) & mask;
      to[b] = bk;
    }
    release();
    adopt(fresh);
  }
  // Every bucket empty; a shared block is let go instead (the next insert makes room again).
  void clear() noexcept {
    if (block_ == nullptr) return;
    if (block_->holders.load(std::memory_order_acquire) != 1) {
      release();
      return;
    }
    std::fill(at_, at_ + size_, Bucket{});
  }
  void swap(HashPositionIndex& o) noexcept {
    std::swap(block_, o.block_);
    std::swap(at_, o.at_);
    std::swap(size_, o.size_);
  }
  // Becomes a copy of `o`: its block shared, so nothing is written and `fresh` (the hint a new
  // block would get before it is written, as for huge pages) is not asked.
  template <class Fresh>
  void assign_copy_of(const HashPositionIndex& o, Fresh&&) {
    *this = o;
  }
  // Makes the block this index's own before a change (a copy of the buckets when a copy shares them:
  // it may run out of memory, and leaves the index as it was if it does).
  void own() {
    if (block_ == nullptr || block_->holders.load(std::memory_order_acquire) == 1) return;
    Block* mine = make_block(size_, at_);
    release();
    adopt(mine);
  }
  // Whether the bucket block is shared with a copy; for tests.
  bool shares_block_with(const HashPositionIndex& o) const noexcept { return block_ != nullptr && block_ == o.block_; }

  // A hint only: loads the cache line where a probe for this hash starts.
  void prefetch(std::uint64_t h) const noexcept {
    if (size_ != 0) prefetch_line(&at_[h & (size_ - 1)]);
  }

  // The position stored for the key, with `count` entries stored.
  template <class Match>
  std::optional<std::uint64_t> find(std::uint64_t h, std::size_t count, Match&& matches) const {
    if (count == 0) return std::nullopt;
    const std::size_t mask = size_ - 1;
    const std::uint32_t tag = static_cast<std::uint32_t>(h);
    for (std::size_t b = h & mask;; b = (b + 1) & mask) {
      const Bucket& bk = at_[b];
      if (bk.pos == kEmptyPos) return std::nullopt;
      if (bk.hash == tag && matches(std::uint64_t{bk.pos})) return std::uint64_t{bk.pos};
    }
  }
  // The position stored for the key (second false), or `pos` stored for it (second true); `count`
  // entries are stored before the call.
  template <class Match>
  std::pair<std::uint64_t, bool> find_or_insert(std::uint64_t h, std::uint64_t pos, std::size_t count,
                                                Match&& matches) {
    if ((count + 1) * 2 > size_) grow_for(count + 1);
    own();
    const std::size_t mask = size_ - 1;
    const std::uint32_t tag = static_cast<std::uint32_t>(h);
    std::size_t b = h & mask;
    for (; at_[b].pos != kEmptyPos; b = (b + 1) & mask) {
      const Bucket& bk = at_[b];
      if (bk.hash == tag && matches(std::uint64_t{bk.pos})) return {std::uint64_t{bk.pos}, false};
    }
    at_[b] = Bucket{tag, static_cast<std::uint32_t>(pos)};
    return {pos, true};
  }
  // Inserts a batch of `count` keys (key i hashing to hash_at(i), asked twice) after the `stored` entries, as
  // find_or_insert would one by one in batch order, and writes to out[i] the position of key i's
  // entry: an existing one, the entry of an earlier equal key of the batch, or a new one, new
  // entries numbered from `stored` in the order of their first keys. `same(label, i)` tells whether
  // key i equals the entry at label (label < stored) or batch key label - stored. The buckets are
  // filled one cache-sized band of the table at a time: the keys are first counted out by the band
  // their probe starts in (stable, so equal keys keep their batch order), where one random probe per
  // key would miss the cache on each. Requires stored + count < kMaxEntries.
  template <class HashAt, class Same>
  void insert_batch(HashAt&& hash_at, std::size_t count, std::size_t stored, Same&& same, std::uint32_t* out);
  // Adds the positions stored .. stored + count - 1 (key i hashing to hash_at(i), asked twice), whose
  // keys the caller knows to be distinct and absent, band by band as insert_batch does, with no
  // output array. `same(a, b)` tells whether the keys at positions a and b are equal, asked only
  // when their kept halves agree; false (the table then holds some of the positions) when two are.
  // Requires stored + count < kMaxEntries.
  template <class HashAt, class Same>
  bool place_new_batch(HashAt&& hash_at, std::size_t count, std::size_t stored, Same&& same);

  // Forgets the bucket holding `pos`, whose key hashes to h.
  void erase(std::uint64_t h, std::uint64_t pos) {
    own();
    erase_bucket(bucket_of(h, pos));
  }
  // The entry at `from` (key hash h) now sits at `to`.
  void move(std::uint64_t h, std::uint64_t from, std::uint64_t to) {
    own();
    at_[bucket_of(h, from)].pos = static_cast<std::uint32_t>(to);
  }
  // Every stored position above `pos` moves down by one. Complexity: O(buckets).
  void close_gap(std::uint64_t pos) {
    own();
    for (Bucket* bk = at_; bk != at_ + size_; ++bk)
      if (bk->pos != kEmptyPos && bk->pos > pos) --bk->pos;
  }

 private:
  static constexpr std::uint32_t kEmptyPos = ~std::uint32_t{0};
  struct Bucket {
    std::uint32_t hash = 0;  // the low half of the key's hash
    std::uint32_t pos = kEmptyPos;
  };
  // The numbering step of insert_batch once some key met an entry (a stored one or an earlier key
  // of the batch): `repeat_bits` marks those keys, `repeats_below` has room for words + 1 counts.
  // Out of line so that its bit counts run as the popcnt instruction where the CPU has one (the
  // build targets no such CPU, and the library call per count cost more than the renumbering).
  static void number_batch_entries(Bucket* at, std::size_t size, std::uint32_t* out, std::size_t count,
                                   std::uint64_t first_label, const std::uint64_t* repeat_bits,
                                   std::uint32_t* repeats_below) noexcept;
  std::size_t bucket_of(std::uint64_t h, std::uint64_t pos) const {
    const std::size_t mask = size_ - 1;
    std::size_t b = h & mask;
    while (at_[b].pos != pos) b = (b + 1) & mask;
    return b;
  }
  // Later members of the probe run move up into the hole unless their home lies after it.
  void erase_bucket(std::size_t hole) {
    const std::size_t mask = size_ - 1;
    for (std::size_t j = (hole + 1) & mask; at_[j].pos != kEmptyPos; j = (j + 1) & mask) {
      const std::size_t home = at_[j].hash & mask;
      const bool home_between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (!home_between) {
        at_[hole] = at_[j];
        hole = j;
      }
    }
    at_[hole] = Bucket{};
  }

  // A bucket block: its holders' count and size, the buckets after it.
  struct Block {
    std::atomic<std::uint64_t> holders{1};
    std::size_t size = 0;
    Bucket* buckets() noexcept { return reinterpret_cast<Bucket*>(this + 1); }
  };
  static_assert(sizeof(Block) % alignof(Bucket) == 0 && std::is_trivially_copyable_v<Bucket>);
  // A block of `size` buckets held once, each empty, or each a copy of `from`'s.
  static Block* make_block(std::size_t size, const Bucket* from = nullptr) {
    Block* b = new (::operator new(sizeof(Block) + size * sizeof(Bucket))) Block();
    b->size = size;
    if (from != nullptr) {
      std::memcpy(static_cast<void*>(b->buckets()), from, size * sizeof(Bucket));
    } else {
      std::uninitialized_fill_n(b->buckets(), size, Bucket{});
    }
    return b;
  }
  void adopt(Block* b) noexcept {
    block_ = b;
    at_ = b != nullptr ? b->buckets() : nullptr;
    size_ = b != nullptr ? b->size : 0;
  }
  // Holds o's block too.
  void share(const HashPositionIndex& o) noexcept {
    if (o.block_ != nullptr) o.block_->holders.fetch_add(1, std::memory_order_relaxed);
    adopt(o.block_);
  }
  // Drops this index's hold on its block (freed by its last holder) and becomes empty.
  void release() noexcept {
    // A sole holder needs no atomic step: nobody else can take a hold through this index meanwhile.
    if (block_ != nullptr && (block_->holders.load(std::memory_order_acquire) == 1 ||
                              block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)) {
      block_->~Block();
      ::operator delete(block_);
    }
    adopt(nullptr);
  }

  Block* block_ = nullptr;
  Bucket* at_ = nullptr;  // block_'s buckets
  std::size_t size_ = 0;
};

template <class HashAt, class Same>
bool HashPositionIndex::place_new_batch(HashAt&& hash_at, std::size_t count, std::size_t stored, Same&& same) {
  if (count == 0) return true;
  if (stored + count >= kMaxEntries) throw std::bad_alloc();
  constexpr unsigned kBandBits = 15;  // as insert_batch
  grow_for(stored + count);
  own();
  const std::size_t mask = size_ - 1;
  const std::size_t bands = size_ >> kBandBits;
  auto place = [&](std::uint32_t tag, std::size_t item) {
    const auto pos = static_cast<std::uint32_t>(stored + item);
    for (std::size_t b = tag & mask;; b = (b + 1) & mask) {
      Bucket& bk = at_[b];
      if (bk.pos == kEmptyPos) {
        bk = Bucket{tag, pos};
        return true;
      }
      if (bk.hash == tag && same(std::uint64_t{bk.pos}, std::uint64_t{pos})) return false;
    }
  };
  if (bands <= 1) {
    for (std::size_t i = 0; i < count; ++i)
      if (!place(static_cast<std::uint32_t>(hash_at(i)), i)) return false;
    return true;
  }
  struct Keyed {
    std::uint32_t tag;
    std::uint32_t item;
  };
  std::vector<Keyed> keyed(count);
  std::vector<std::size_t> start(bands + 1, 0);
  for (std::size_t i = 0; i < count; ++i) ++start[((hash_at(i) & mask) >> kBandBits) + 1];
  for (std::size_t b = 0; b < bands; ++b) start[b + 1] += start[b];
  for (std::size_t i = 0; i < count; ++i) {
    const auto tag = static_cast<std::uint32_t>(hash_at(i));
    keyed[start[(tag & mask) >> kBandBits]++] = {tag, static_cast<std::uint32_t>(i)};
  }
  for (const Keyed& k : keyed)
    if (!place(k.tag, k.item)) return false;
  return true;
}

template <class HashAt, class Same>
void HashPositionIndex::insert_batch(HashAt&& hash_at, std::size_t count, std::size_t stored, Same&& same,
                                     std::uint32_t* out) {
  if (count == 0) return;
  if (stored + count >= kMaxEntries) throw std::bad_alloc();
  // Every working array first: a failed allocation leaves the table as it was.
  struct Keyed {
    std::uint32_t tag;
    std::uint32_t item;
  };
  constexpr unsigned kBandBits = 15;  // 2^15 buckets of 8 bytes: a band stays in the L2 cache
  grow_for(stored + count);
  own();
  const std::size_t mask = size_ - 1;
  const std::size_t bands = size_ >> kBandBits;
  std::vector<Keyed> keyed(count);
  // Which items make no new entry (one bit each), and how many do below each word of bits: the
  // rank of an item among the new entries in two reads of tables that stay in cache.
  const std::size_t words = (count + 63) / 64;
  std::vector<std::uint64_t> repeat_bits(words, 0);
  std::vector<std::uint32_t> repeats_below(words + 1, 0);
  if (bands <= 1) {
    for (std::size_t i = 0; i < count; ++i) keyed[i] = {static_cast<std::uint32_t>(hash_at(i)), static_cast<std::uint32_t>(i)};
  } else {
    std::vector<std::size_t> start(bands + 1, 0);
    // Hashing twice costs less than a batch-long array of hashes (its pages are fresh memory).
    for (std::size_t i = 0; i < count; ++i) ++start[((hash_at(i) & mask) >> kBandBits) + 1];
    for (std::size_t b = 0; b < bands; ++b) start[b + 1] += start[b];
    for (std::size_t i = 0; i < count; ++i) {
      const auto tag = static_cast<std::uint32_t>(hash_at(i));
      keyed[start[(tag & mask) >> kBandBits]++] = {tag, static_cast<std::uint32_t>(i)};
    }
  }
  // Labels: positions below `stored` name stored entries, stored + i the first batch key i.
  const std::uint64_t first_label = stored;
  for (const Keyed& k : keyed) {
    std::size_t b = k.tag & mask;
    std::uint32_t label = 0;
    for (;; b = (b + 1) & mask) {
      const Bucket& bk = at_[b];
      if (bk.pos == kEmptyPos) {
        label = static_cast<std::uint32_t>(first_label + k.item);
        at_[b] = Bucket{k.tag, label};
        break;
      }
      if (bk.hash == k.tag && same(std::uint64_t{bk.pos}, std::size_t{k.item})) {
        label = bk.pos;
        break;
      }
    }
    out[k.item] = label;
  }
  // New entries are numbered in the order of their first keys; later equal keys take that number.
  // When every key is new every label is its number already. Else a first key's number is its label
  // less the keys met again before it, counted from the bit table (one pass over the buckets, no
  // search per bucket: a batch of 10^6 edges with a few hundred repeats spent most of its index
  // time in such searches).
  bool any_repeat = false;
  for (std::size_t i = 0; i < count; ++i)
    if (out[i] < first_label || out[i] - first_label != i) {
      repeat_bits[i >> 6] |= std::uint64_t{1} << (i & 63);
      any_repeat = true;
    }
  if (!any_repeat) return;
  number_batch_entries(at_, size_, out, count, first_label, repeat_bits.data(), repeats_below.data());
}

}  // namespace qvx::runtime::detail
