#pragma once
// An insertion-ordered map for the rows of the keyed stores, with the interface of OrderedMap. A
// graph holds one row per node and most rows are short, so a row is its entries' block (as a vector
// holds it) and one null pointer: short rows are searched by a scan, and only a row that reaches
// kIndexFrom entries gets a hash index of positions (kept from then on, until clear). Against the
// library map behind OrderedMap (80 bytes, a bucket array per row sized at 3/4 load) this saves about
// half a row's bytes. A copy of many rows (ChunkCopier) puts their entries in shared chunks; a row
// moves to a block of its own when it outgrows its share.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <type_traits>
#include <vector>

#include "classes/detail/row_chunks.hpp"
#include "runtime/detail/hash_position_index.hpp"

namespace qvx_classes::detail {

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class CompactOrderedMap {
  using Index = qvx::runtime::detail::HashPositionIndex;

 public:
  // Rows this long get an index; below it a scan of the entries is as quick as a probe.
  static constexpr std::size_t kIndexFrom = 32;

  using value_type = std::pair<K, V>;
  using const_iterator = const value_type*;
  using iterator = value_type*;
  static_assert(std::is_nothrow_move_constructible_v<value_type> && std::is_nothrow_move_assignable_v<value_type>);
  static_assert(alignof(value_type) <= kRowChunkHeadBytes);

  class ChunkCopier;

  CompactOrderedMap() noexcept = default;
  // The copy holds exactly the entries (its own block), as a vector's copy would.
  CompactOrderedMap(const CompactOrderedMap& o) : index_(o.index_ ? std::make_unique<Index>(*o.index_) : nullptr) {
    if (o.size_ == 0) return;
    value_type* block = allocate(o.size_);
    try {
      std::uninitialized_copy(o.begin(), o.end(), block);
    } catch (...) {
      deallocate(block);
      throw;
    }
    data_ = block;
    size_ = cap_ = o.size_;
  }
  CompactOrderedMap(CompactOrderedMap&& o) noexcept
      : data_(o.data_), size_(o.size_), cap_(o.cap_), index_(std::move(o.index_)) {
    o.data_ = nullptr;
    o.size_ = o.cap_ = 0;
  }
  CompactOrderedMap& operator=(const CompactOrderedMap& o) {
    if (this != &o) *this = CompactOrderedMap(o);
    return *this;
  }
  CompactOrderedMap& operator=(CompactOrderedMap&& o) noexcept {
    if (this != &o) {
      drop_block();
      data_ = o.data_;
      size_ = o.size_;
      cap_ = o.cap_;
      index_ = std::move(o.index_);
      o.data_ = nullptr;
      o.size_ = o.cap_ = 0;
    }
    return *this;
  }
  ~CompactOrderedMap() { drop_block(); }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return cap_ & kCapMask; }
  bool empty() const noexcept { return size_ == 0; }
  bool has_index() const noexcept { return index_ != nullptr; }
  // Whether the entries sit in a share of a chunk (a copy's row not yet outgrown) rather than in a
  // block of their own.
  bool in_shared_chunk() const noexcept { return chunk_shift() != 0; }
  void reserve(std::size_t n) {
    if (n > capacity()) move_to_block(n);
    if (index_) index_->grow_for(n);
  }
  void clear() noexcept {
    std::destroy(begin(), end());
    size_ = 0;
    index_.reset();
  }

  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
  // Values may be changed through these; keys must not.
  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }

  const V* get(const K& key) const {
    auto p = index_of(key);
    return p ? &data_[*p].second : nullptr;
  }
  V* get_mut(const K& key) {
    auto p = index_of(key);
    return p ? &data_[*p].second : nullptr;
  }
  bool contains(const K& key) const { return index_of(key).has_value(); }
  std::optional<std::size_t> index_of(const K& key) const {
    if (!index_) {
      for (std::size_t i = 0; i < size_; ++i)
        if (Eq{}(data_[i].first, key)) return i;
      return std::nullopt;
    }
    auto p = index_->find(hash_of(key), size_, Matching{this, key});
    if (!p) return std::nullopt;
    return static_cast<std::size_t>(*p);
  }
  // Requires i < size().
  const value_type& at_position(std::size_t i) const { return data_[i]; }
  V& value_at_position(std::size_t i) { return data_[i].second; }

  // Appends a new key (true), or leaves an existing entry as it is (false).
  template <class... Args>
  std::pair<V*, bool> try_emplace(const K& key, Args&&... args) {
    if (auto p = index_of(key)) return {&data_[*p].second, false};
    return {&append_absent(key, std::forward<Args>(args)...), true};
  }
  // Appends `key`, which the caller knows to be absent (the edge store said the pair is new), without
  // searching the row. Complexity: O(1) amortised.
  template <class... Args>
  V& append_absent(const K& key, Args&&... args) {
    // Room doubles as a vector's would (a copy's row holds exactly its entries, as a vector's copy).
    if (size_ == capacity()) move_to_block(size_ == 0 ? 1 : 2 * size_);
    new (data_ + size_) value_type(std::piecewise_construct, std::forward_as_tuple(key),
                                   std::forward_as_tuple(std::forward<Args>(args)...));
    const std::size_t pos = size_++;
    try {
      if (index_) {
        index_->find_or_insert(hash_of(key), pos, pos, Matching{this, key});
      } else if (size_ >= kIndexFrom) {
        build_index();
      }
    } catch (...) {
      std::destroy_at(data_ + --size_);  // no entry the index does not know of (a failed build leaves none)
      throw;
    }
    return data_[pos].second;
  }
  // Appends a new key or replaces the value in place; returns the old value if there was one.
  std::optional<V> insert(K key, V value) {
    if (auto p = index_of(key)) {
      std::optional<V> old(std::move(data_[*p].second));
      data_[*p].second = std::move(value);
      return old;
    }
    append_absent(key, std::move(value));
    return std::nullopt;
  }

  // Makes the index's buckets this row's own, away from a copy that shares them (changing nothing a
  // reader sees): a change of several steps calls it first, so that the removals and erase_keys_if
  // after it allocate nothing.
  void own_for_change() {
    if (index_) index_->own();
  }
  // An empty row with room for n entries, and the index n appends would build: n appends of absent
  // keys then allocate nothing, and leave the row as n appends to a row reserved for n would.
  static CompactOrderedMap with_room(std::size_t n) {
    CompactOrderedMap row;
    if (n == 0) return row;
    row.move_to_block(n);
    if (n >= kIndexFrom) {
      row.index_ = std::make_unique<Index>();
      row.index_->grow_for(n);
    }
    return row;
  }
  // Drops the entries whose key `doomed` names, keeping the order of the rest, in place.
  // Complexity: O(size + buckets).
  template <class Doomed>
  void erase_keys_if(Doomed&& doomed) noexcept {
    std::size_t w = 0;
    for (std::size_t r = 0; r < size_; ++r) {
      if (doomed(data_[r].first)) continue;
      if (w != r) data_[w] = std::move(data_[r]);
      ++w;
    }
    if (w == size_) return;
    std::destroy(data_ + w, data_ + size_);
    size_ = w;
    reindex();
  }

  // Keeps the order of the rest. Complexity: O(size + buckets).
  std::optional<V> shift_remove(const K& key) {
    auto p = index_of(key);
    if (!p) return std::nullopt;
    std::optional<V> out(std::move(data_[*p].second));
    if (index_) index_->erase(hash_of(key), *p);
    std::move(data_ + *p + 1, data_ + size_, data_ + *p);
    std::destroy_at(data_ + --size_);
    if (index_) index_->close_gap(*p);
    return out;
  }
  // Moves the last entry into the freed position. Complexity: O(1) expected.
  std::optional<V> swap_remove(const K& key) {
    auto p = index_of(key);
    if (!p) return std::nullopt;
    const std::size_t pos = *p, last = size_ - 1;
    std::optional<V> out(std::move(data_[pos].second));
    if (index_) {
      index_->erase(hash_of(key), pos);
      if (pos != last) index_->move(hash_of(data_[last].first), last, pos);
    }
    if (pos != last) data_[pos] = std::move(data_[last]);
    std::destroy_at(data_ + --size_);
    return out;
  }

 private:
  // The capacity's top byte: 0 for a block of the row's own, else the log2 size of the chunk the
  // row has a share of.
  static constexpr unsigned kShiftBit = 56;
  static constexpr std::size_t kCapMask = (std::size_t{1} << kShiftBit) - 1;

  struct Matching {
    const CompactOrderedMap* map;
    const K& key;
    bool operator()(std::uint64_t pos) const { return Eq{}(map->data_[pos].first, key); }
  };
  std::uint64_t hash_of(const K& key) const noexcept {
    return qvx::runtime::detail::mix_hash(static_cast<std::uint64_t>(Hash{}(key)));
  }
  unsigned chunk_shift() const noexcept { return static_cast<unsigned>(cap_ >> kShiftBit); }
  static value_type* allocate(std::size_t n) {
    if (n > kCapMask / sizeof(value_type)) throw std::bad_alloc();
    return static_cast<value_type*>(::operator new(n * sizeof(value_type)));
  }
  static void deallocate(value_type* block) noexcept { ::operator delete(static_cast<void*>(block)); }
  void release_block() noexcept {
    if (data_ == nullptr) return;
    if (const unsigned shift = chunk_shift())
      release_row_chunk_share(row_chunk_of(data_, shift));
    else
      deallocate(data_);
  }
  void drop_block() noexcept {
    std::destroy(begin(), end());
    release_block();
    data_ = nullptr;
    size_ = cap_ = 0;
    index_.reset();
  }
  // Moves the entries to a block of their own with room for n (n >= size).
  void move_to_block(std::size_t n) {
    value_type* block = allocate(n);
    std::uninitialized_move(begin(), end(), block);
    std::destroy(begin(), end());
    release_block();
    data_ = block;
    cap_ = n;
  }
  // The index refilled for the entries as they now stand, in the buckets it has: they held as many
  // entries or more, so nothing grows (after own_for_change, nothing is copied either). Should a
  // bucket block be missing all the same, the row goes without an index: lookups scan until it grows.
  void reindex() noexcept {
    if (!index_) return;
    index_->clear();
    try {
      for (std::size_t i = 0; i < size_; ++i)
        index_->find_or_insert(hash_of(data_[i].first), i, i, Matching{this, data_[i].first});
    } catch (...) {
      index_.reset();
    }
  }
  void build_index() {
    auto idx = std::make_unique<Index>();
    idx->grow_for(capacity());
    for (std::size_t i = 0; i < size_; ++i)
      idx->find_or_insert(hash_of(data_[i].first), i, i, Matching{this, data_[i].first});
    index_ = std::move(idx);
  }

  value_type* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
  std::unique_ptr<Index> index_;
};

// Copies of many rows, their entries carved one row after another out of shared chunks (see
// row_chunks.hpp). Rows too long for a chunk get a block of their own. The carver keeps a share of
// the chunk it carves from, so that a chunk left without rows (a copy given up) goes with it.
template <class K, class V, class Hash, class Eq>
class CompactOrderedMap<K, V, Hash, Eq>::ChunkCopier {
 public:
  // `entries` is how many entries the rows to be copied hold in all: the chunks are sized by it.
  explicit ChunkCopier(std::size_t entries) noexcept : left_(entries) {}
  ChunkCopier(const ChunkCopier&) = delete;
  ChunkCopier& operator=(const ChunkCopier&) = delete;
  ~ChunkCopier() {
    if (head_) release_row_chunk_share(head_);
  }

  // `out` (empty) becomes a copy of `src`, its index copied as it is.
  void copy(const CompactOrderedMap& src, CompactOrderedMap& out) {
    if (src.size_ == 0) {
      out.index_ = src.index_ ? std::make_unique<Index>(*src.index_) : nullptr;
      return;
    }
    auto index = src.index_ ? std::make_unique<Index>(*src.index_) : nullptr;
    fill(out, src.size_, [&](value_type* at) { std::uninitialized_copy(src.begin(), src.end(), at); });
    out.index_ = std::move(index);
  }
  // `out` (empty) becomes a copy of `src` with its entries in the order `order` lists their
  // positions (a permutation of src's positions); its index, if it needs one, is built afresh.
  void copy_in_order(const CompactOrderedMap& src, const std::uint32_t* order, CompactOrderedMap& out) {
    const std::size_t n = src.size_;
    if (n == 0) return;
    fill(out, n, [&](value_type* at) {
      std::size_t done = 0;
      try {
        for (; done < n; ++done) new (at + done) value_type(src.data_[order[done]]);
      } catch (...) {
        std::destroy(at, at + done);
        throw;
      }
    });
    if (n >= kIndexFrom) out.build_index();
  }
  // `out` (empty) gets room for n > 0 entries (a share of the current chunk, or a block of its own)
  // and holds none of them yet: the caller makes them in place from the slot returned on, in order,
  // and then says how many with take_made. Rows filled by a scatter (a transposed copy) are carved
  // first and filled later, entry by entry.
  value_type* carve(CompactOrderedMap& out, std::size_t n) {
    fill(out, n, [](value_type*) {});
    out.size_ = 0;
    return out.data_;
  }
  // `row` (carved) holds the first n entries of its room, made in place.
  static void take_made(CompactOrderedMap& row, std::size_t n) noexcept { row.size_ = n; }
  // Builds `row`'s index if it is long enough to need one and has none (after take_made).
  static void index_if_long(CompactOrderedMap& row) {
    if (!row.index_ && row.size_ >= kIndexFrom) row.build_index();
  }

 private:
  // Hands `out` n slots (a share of the current chunk, or a block of its own) that `write` fills.
  template <class Write>
  void fill(CompactOrderedMap& out, std::size_t n, Write&& write) {
    constexpr std::size_t kMaxSlots = ((std::size_t{1} << kRowChunkMaxShift) - kRowChunkHeadBytes) / sizeof(value_type);
    left_ = left_ > n ? left_ - n : 0;
    if (n > kMaxSlots) {
      value_type* block = allocate(n);
      try {
        write(block);
      } catch (...) {
        deallocate(block);
        throw;
      }
      out.data_ = block;
      out.size_ = out.cap_ = n;
      return;
    }
    if (n > room_) open_chunk(n);
    write(next_);
    head_->shares.fetch_add(1, std::memory_order_relaxed);
    out.data_ = next_;
    out.size_ = n;
    out.cap_ = n | (static_cast<std::size_t>(shift_) << kShiftBit);
    next_ += n;
    room_ -= n;
  }
  // A chunk sized for n slots and what is left to copy, within the chunk sizes.
  void open_chunk(std::size_t n) {
    const unsigned shift = row_chunk_shift_for(kRowChunkHeadBytes + n * sizeof(value_type),
                                               kRowChunkHeadBytes + (n + left_) * sizeof(value_type));
    RowChunkHead* head = allocate_row_chunk(shift);
    if (head_) release_row_chunk_share(head_);
    head_ = head;
    shift_ = shift;
    next_ = reinterpret_cast<value_type*>(reinterpret_cast<char*>(head) + kRowChunkHeadBytes);
    room_ = ((std::size_t{1} << shift) - kRowChunkHeadBytes) / sizeof(value_type);
  }

  std::size_t left_;
  RowChunkHead* head_ = nullptr;
  unsigned shift_ = 0;
  value_type* next_ = nullptr;
  std::size_t room_ = 0;
};

}  // namespace qvx_classes::detail
