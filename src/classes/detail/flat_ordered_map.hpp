#pragma once
// An insertion-ordered hash map for the edge stores of the simple stores, with the interface of
// OrderedMap: entries sit in one contiguous vector in their order, and an open-addressing table of
// (full hash, position) buckets with linear probing finds them. Unlike the library map behind
// OrderedMap it lets a batch prefetch the bucket of a key some items ahead, which hides the cache
// miss that dominates inserting 10^6 edges, and it never rehashes keys when it grows (each bucket
// keeps the full hash).
//
// Entries known to be new can be appended without their buckets (append_new): the index then covers
// only a prefix of the entries and the rest are indexed in one bulk pass by the first call that
// needs the index, so a map built whole and never searched never pays for its index. Const lookups
// may make that pass; concurrent readers wait for it on a lock, later ones read without one.
//
// A copy shares its source's entries (and buckets, HashPositionIndex) until either side changes
// them: a store's copy costs a count increment instead of a pass that takes a hold on every
// value's body, and the copy that is never changed never pays for it. Every path that changes the
// entries or hands out a way to change them (a mutable value, a mutable iterator) first makes them
// this map's own (own_entries()); a block of entries is changed only while its map is its one
// holder. Pointers from const lookups name the shared entries: one taken before a change of this
// map may name the other holder's entries afterwards.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "classes/detail/huge_pages.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "runtime/detail/hash_position_index.hpp"
#include "runtime/error.hpp"

namespace qvx_classes::detail {

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class FlatOrderedMap {
  struct Matching {
    const FlatOrderedMap* map;
    const K& key;
    bool operator()(std::uint64_t pos) const { return Eq{}(map->entries()[pos].first, key); }
  };
  Matching matching(const K& key) const { return Matching{this, key}; }

 public:
  FlatOrderedMap() noexcept = default;
  // A copy is a read: a reader may be indexing `o` meanwhile, so its index is taken under the lock.
  FlatOrderedMap(const FlatOrderedMap& o) noexcept : block_(o.shared_block()) {
    if (o.fully_indexed()) {
      index_ = o.index_;
    } else {
      std::lock_guard<std::mutex> lock(indexing_lock());
      index_ = o.index_;
      indexed_.store(o.indexed_.load(std::memory_order_relaxed), std::memory_order_relaxed);
      return;
    }
    indexed_.store(entries().size(), std::memory_order_relaxed);
  }
  // The last holder of the entries keeps their block for the next map of its size (kept_blocks.hpp).
  ~FlatOrderedMap() { release_block(block_, true); }
  FlatOrderedMap(FlatOrderedMap&& o) noexcept
      : block_(std::exchange(o.block_, empty_block())), index_(std::move(o.index_)),
        indexed_(o.indexed_.exchange(0, std::memory_order_relaxed)) {}
  FlatOrderedMap& operator=(const FlatOrderedMap& o) {
    if (this != &o) *this = FlatOrderedMap(o);
    return *this;
  }
  FlatOrderedMap& operator=(FlatOrderedMap&& o) noexcept {
    if (this != &o) {
      release_block(std::exchange(block_, std::exchange(o.block_, empty_block())), false);
      index_ = std::move(o.index_);
      indexed_.store(o.indexed_.exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
      o.index_.clear();
    }
    return *this;
  }

  // Values that point at a block of their own (an attribute map's body) say so with prefetch_body():
  // copying or dropping one touches that block, and a long pass over them loads it some entries
  // ahead, so that the misses overlap instead of waiting on each other (a shared body's count is
  // an atomic step, which holds up the loads behind it).
  static constexpr bool kValuesPointAway = requires(const V& v) { v.prefetch_body(); };

  using value_type = std::pair<K, V>;
  using Entries = std::vector<value_type>;
  using const_iterator = typename Entries::const_iterator;
  using iterator = typename Entries::iterator;

  std::size_t size() const noexcept { return entries().size(); }
  // The room of the entries' block, shared with the copies that share it.
  std::size_t capacity() const noexcept { return entries().capacity(); }
  bool empty() const noexcept { return entries().empty(); }
  void reserve(std::size_t n) {
    own_entries(n).reserve(n);
    index_.grow_for(n);
  }
  // Shared entries are let go rather than copied and emptied.
  void clear() noexcept {
    if (is_sole_holder()) {
      block_->entries.clear();
    } else {
      release_block(std::exchange(block_, empty_block()), true);
    }
    index_.clear();
    indexed_.store(0, std::memory_order_relaxed);
  }
  // Whether every entry is in the index (false after append_new until the next lookup).
  bool fully_indexed() const noexcept { return indexed_.load(std::memory_order_acquire) == entries().size(); }
  // Whether this map and `o` share one block of entries; for tests.
  bool shares_entries_with(const FlatOrderedMap& o) const noexcept {
    return block_ == o.block_ && block_ != empty_block();
  }

  const_iterator begin() const noexcept { return entries().begin(); }
  const_iterator end() const noexcept { return entries().end(); }
  // Values may be changed through these; keys must not. The entries are made this map's own first
  // (a pass over them, and a possible bad_alloc, when a copy shares them): read through the const
  // overloads.
  iterator begin() { return own_entries().begin(); }
  iterator end() { return own_entries().end(); }

  std::uint64_t hash_of(const K& key) const noexcept {
    return qvx::runtime::detail::mix_hash(static_cast<std::uint64_t>(Hash{}(key)));
  }
  // A hint only: loads the cache line where a probe for this hash starts.
  void prefetch(std::uint64_t h) const noexcept {
    if (fully_indexed()) index_.prefetch(h);
  }

  const V* get(const K& key) const {
    auto p = index_of(key);
    return p ? &entries()[*p].second : nullptr;
  }
  // Makes the entries and their buckets this map's own and every entry indexed (copies and a pass
  // that may run out of memory, leaving the map as it was): a change of several steps calls it
  // before its first, so that the removals after it cannot fail half-way.
  void own_for_change() {
    ensure_indexed();
    own_entries();
    index_.own();
  }
  // The entries are made this map's own only when the key is there.
  V* get_mut(const K& key) {
    auto p = index_of(key);
    return p ? &own_entries()[*p].second : nullptr;
  }
  bool contains(const K& key) const { return index_of(key).has_value(); }
  std::optional<std::size_t> index_of(const K& key) const {
    ensure_indexed();
    auto p = index_.find(hash_of(key), entries().size(), matching(key));
    if (!p) return std::nullopt;
    return static_cast<std::size_t>(*p);
  }
  // Requires i < size().
  const value_type& at_position(std::size_t i) const { return entries()[i]; }
  V& value_at_position(std::size_t i) { return own_entries()[i].second; }

  // Appends a new key (true), or leaves an existing entry as it is (false).
  template <class... Args>
  std::pair<V*, bool> try_emplace(const K& key, Args&&... args) {
    return try_emplace_hashed(key, hash_of(key), std::forward<Args>(args)...);
  }
  // As try_emplace, with h = hash_of(key).
  template <class... Args>
  std::pair<V*, bool> try_emplace_hashed(const K& key, std::uint64_t h, Args&&... args) {
    ensure_indexed();
    Entries& entries = own_entries();
    auto [pos, inserted] = index_.find_or_insert(h, entries.size(), entries.size(), matching(key));
    if (!inserted) return {&entries[pos].second, false};
    try {
      entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                           std::forward_as_tuple(std::forward<Args>(args)...));
    } catch (...) {
      index_.erase(h, pos);  // the bucket would name a position past the entries
      throw;
    }
    indexed_.store(entries.size(), std::memory_order_relaxed);
    return {&entries.back().second, true};
  }
  // try_emplace of `count` keys in order, key_at(i) the i-th, with default values; out[i] is the
  // position of key i's entry afterwards. Key i made a new entry exactly when out[i] equals size()
  // before the call plus the number of new entries made by the keys before it. The index is built
  // in cache-sized bands (HashPositionIndex::insert_batch); worth it for a batch that is large next
  // to the map.
  template <class KeyAt>
  void emplace_batch(std::size_t count, KeyAt&& key_at, std::uint32_t* out) {
    static_assert(std::is_nothrow_default_constructible_v<V>);
    emplace_batch(count, key_at, out, []() noexcept { return V(); });
  }
  // As emplace_batch, each new entry's value made by `make_value()`: for a value type without a
  // default, a placeholder that the caller replaces. It must not throw (the index has changed when
  // it runs).
  template <class KeyAt, class MakeValue>
  void emplace_batch(std::size_t count, KeyAt&& key_at, std::uint32_t* out, MakeValue&& make_value) {
    static_assert(noexcept(make_value()) && std::is_nothrow_move_constructible_v<V> &&
                  std::is_nothrow_copy_constructible_v<K>);
    ensure_indexed();
    const std::size_t stored = size();
    // Own, with room, before the index changes: nothing throws after it.
    Entries& entries = own_entries(stored + count);
    if (entries.capacity() < stored + count) entries.reserve(stored + count);
    index_.insert_batch(
        [&](std::size_t i) { return hash_of(key_at(i)); }, count, stored,
        [&](std::uint64_t label, std::size_t i) {
          return Eq{}(label < stored ? entries[label].first : key_at(label - stored), key_at(i));
        },
        out);
    std::size_t next = stored;
    for (std::size_t i = 0; i < count; ++i) {
      if (out[i] != next) continue;
      entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key_at(i)), std::forward_as_tuple(make_value()));
      ++next;
    }
    indexed_.store(entries.size(), std::memory_order_relaxed);
  }
  // Room for n entries, the index untouched (for append_new).
  void reserve_entries(std::size_t n) {
    Entries& entries = own_entries(n);
    const std::size_t before = entries.capacity();
    if (take_kept_block(entries, n)) return;  // advised, if large, when it was first allocated
    entries.reserve(n);
    if (entries.capacity() != before) advise_huge_pages_of(entries);
  }
  // Appends an entry with a default value for a key the caller knows to be absent from the map
  // (entries appended this way included); its bucket is made by the first call that needs the
  // index, which fails as a broken invariant on a repeated key. Complexity: O(1) amortised.
  void append_new(const K& key) {
    static_assert(std::is_nothrow_default_constructible_v<V>);
    Entries& entries = own_entries();
    if (entries.size() + 1 >= qvx::runtime::detail::HashPositionIndex::kMaxEntries) throw std::bad_alloc();
    entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
  }
  // append_new for the `count` keys key_at(0), key_at(1), ... in turn, the room checked once.
  template <class KeyAt>
  void append_new_run(std::size_t count, KeyAt&& key_at) {
    static_assert(std::is_nothrow_default_constructible_v<V>);
    if (count >= qvx::runtime::detail::HashPositionIndex::kMaxEntries - size()) throw std::bad_alloc();
    const std::size_t need = size() + count;
    const std::size_t room = capacity();
    if (need > room) reserve_entries(need > 2 * room ? need : 2 * room);
    Entries& entries = own_entries(need);
    for (std::size_t i = 0; i < count; ++i)
      entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key_at(i)), std::forward_as_tuple());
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
    ensure_indexed();
    const std::uint64_t h = hash_of(key);
    auto p = index_.find(h, size(), matching(key));
    if (!p) return std::nullopt;
    Entries& entries = own_entries();
    index_.erase(h, *p);  // may throw (its own buckets) before anything has changed
    std::optional<V> out(std::move(entries[*p].second));
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*p));
    index_.close_gap(*p);
    indexed_.store(entries.size(), std::memory_order_relaxed);
    return out;
  }
  // Moves the last entry into the freed position. Complexity: O(1) expected.
  std::optional<V> swap_remove(const K& key) {
    std::optional<V> out;
    swap_out(key, [&](V& v) { out.emplace(std::move(v)); });
    return out;
  }
  // As swap_remove, dropping the value: the position the entry held (where the old last entry now
  // sits, unless it was the last one), or none. Complexity: O(1) expected.
  std::optional<std::size_t> swap_erase(const K& key) {
    return swap_out(key, [](V&) {});
  }

 private:
  static constexpr std::size_t kLoadAhead = 16;

  // The entries and the count of the maps that hold them. The empty maps share one block that is
  // never written nor freed: its count stays at kNeverSole.
  struct Block {
    std::atomic<std::uint64_t> holders{1};
    Entries entries;
  };
  static constexpr std::uint64_t kNeverSole = std::uint64_t{1} << 62;
  static Block* empty_block() noexcept {
    static constinit Block empty{kNeverSole, Entries()};
    return &empty;
  }
  const Entries& entries() const noexcept { return block_->entries; }
  bool is_sole_holder() const noexcept { return block_->holders.load(std::memory_order_acquire) == 1; }
  // The block, held once more (by a copy).
  Block* shared_block() const noexcept {
    if (block_->holders.load(std::memory_order_relaxed) < kNeverSole)
      block_->holders.fetch_add(1, std::memory_order_relaxed);
    return block_;
  }
  // Drops a hold on `b`; its last holder drops the values and, when `keep`, keeps the entries'
  // block. A sole holder needs no atomic step: nobody can take a hold through a map being let go.
  static void release_block(Block* b, bool keep) noexcept {
    const std::uint64_t holders = b->holders.load(std::memory_order_acquire);
    if (holders >= kNeverSole) return;
    if (holders != 1 && b->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    drop_values(b->entries);
    if (keep) keep_block(b->entries);
    delete b;
  }
  // The entries, this map's own before a change: shared ones are copied first (with room for `room`
  // entries at least), and a failed copy leaves the map as it was.
  Entries& own_entries(std::size_t room = 0) {
    if (!is_sole_holder()) own_copy(room);
    return block_->entries;
  }
  void own_copy(std::size_t room) {
    auto mine = std::make_unique<Block>();
    copy_entries(entries(), mine->entries, room);
    release_block(std::exchange(block_, mine.release()), true);
  }
  // `to` (empty) made a copy of `from` with room for `room` entries at least (none when `from` is
  // empty), in a block advised for
  // huge pages before it is written. A dropped map keeps its block (release_block): the next copy
  // of a map this size writes into lines that fault on nothing instead of fresh pages.
  static void copy_entries(const Entries& from, Entries& to, std::size_t room) {
    const std::size_t n = from.size();
    if (n == 0) return;  // the caller's own reserve then does what it does for a map of its own
    const std::size_t want = room > n ? room : n;
    if (!take_kept_block(to, want)) {  // advised, if large, when it was first allocated
      to.reserve(want);
      advise_huge_pages_of(to);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if constexpr (kValuesPointAway)
        if (i + kLoadAhead < n) from[i + kLoadAhead].second.prefetch_body();
      to.push_back(from[i]);
    }
  }
  // Destroys the entries from the last one down, loading the blocks of the values some entries
  // ahead, so that the misses overlap; one pass, every entry destroyed once.
  static void drop_values(Entries& entries) noexcept {
    if constexpr (kValuesPointAway) {
      for (std::size_t n = entries.size(); n > 0; --n) {
        if (n > kLoadAhead) entries[n - 1 - kLoadAhead].second.prefetch_body();
        entries.pop_back();
      }
    }
  }
  // Finds `key`, hands its value to `take`, then moves the last entry into its position.
  template <class Take>
  std::optional<std::size_t> swap_out(const K& key, Take&& take) {
    ensure_indexed();
    const std::uint64_t h = hash_of(key);
    auto p = index_.find(h, size(), matching(key));
    if (!p) return std::nullopt;
    const std::uint64_t pos = *p;
    Entries& entries = own_entries();
    const std::uint64_t last = entries.size() - 1;
    index_.erase(h, pos);  // may throw (its own buckets) before anything has changed
    take(entries[pos].second);
    if (pos != last) {
      index_.move(hash_of(entries[last].first), last, pos);
      entries[pos] = std::move(entries[last]);
    }
    entries.pop_back();
    indexed_.store(entries.size(), std::memory_order_relaxed);
    return static_cast<std::size_t>(pos);
  }
  // Rare and brief next to the lookups it saves: one lock for every map.
  static std::mutex& indexing_lock() {
    static std::mutex m;
    return m;
  }
  // Indexes the entries append_new left out, once: the first reader does it, concurrent readers wait.
  void ensure_indexed() const {
    if (fully_indexed()) return;
    std::lock_guard<std::mutex> lock(indexing_lock());
    const Entries& entries = this->entries();
    const std::size_t from = indexed_.load(std::memory_order_relaxed);
    const std::size_t count = entries.size() - from;
    if (count == 0) return;
    if (!index_.place_new_batch([&](std::size_t i) { return hash_of(entries[from + i].first); }, count, from,
                                [&](std::uint64_t a, std::uint64_t b) { return Eq{}(entries[a].first, entries[b].first); }))
      qvx::internal_failure("entries appended as new are distinct");
    indexed_.store(entries.size(), std::memory_order_release);
  }

  Block* block_ = empty_block();
  mutable qvx::runtime::detail::HashPositionIndex index_;
  // Entries [0, indexed_) are in the index.
  mutable std::atomic<std::size_t> indexed_{0};
};

}  // namespace qvx_classes::detail
