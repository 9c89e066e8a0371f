#pragma once
// The map of the keyed mirrors: edge record -> object, flat. Entries sit in one vector; beside it an
// open-addressing index (linear probing, at most half full) holds each entry's position with 32
// bits of its hash, so a probe compares records only on a matching hash and no entry is a heap
// node of its own. Erasing moves the last entry into the freed position, so `it = m.erase(it)`
// meets every other entry once; inserting may move entries (hold no entry pointer across it).

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/huge_pages.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

template <class K, class V, class Hash>
class FlatRecordMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  FlatRecordMap() = default;
  FlatRecordMap(const FlatRecordMap&) = delete;
  FlatRecordMap& operator=(const FlatRecordMap&) = delete;
  FlatRecordMap(FlatRecordMap&& o) noexcept { swap(o); }
  FlatRecordMap& operator=(FlatRecordMap&& o) noexcept {
    FlatRecordMap gone;
    gone.swap(o);
    swap(gone);
    return *this;
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  // Whether it holds memory, entries or not.
  bool holds_memory() const noexcept { return entries_.capacity() != 0 || index_.capacity() != 0; }
  iterator begin() noexcept { return entries_.data(); }
  iterator end() noexcept { return entries_.data() + entries_.size(); }
  const_iterator begin() const noexcept { return entries_.data(); }
  const_iterator end() const noexcept { return entries_.data() + entries_.size(); }

  void swap(FlatRecordMap& o) noexcept {
    entries_.swap(o.entries_);
    index_.swap(o.index_);
  }
  void clear() noexcept {
    FlatRecordMap gone;
    swap(gone);
  }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    if (2 * n > index_.size()) rebuild(capacity_for(n));
  }

  // For an empty map: the entries of `src` in its order with their values mapped by f(value), the
  // index copied as it is (no record is hashed again).
  template <class W, class F>
  void assign_mapped(const FlatRecordMap<K, W, Hash>& src, F&& f) {
    if (!empty()) qvx::internal_failure("a mapped copy fills an empty map");
    FlatRecordMap built;
    built.entries_.reserve(src.entries_.size());
    for (const auto& [k, v] : src.entries_) built.entries_.emplace_back(k, f(v));
    built.index_ = src.index_;
    swap(built);
  }

  // For an empty map: `entries` as they stand, in their order, each indexed in one probe (no
  // lookup first). Their keys must be distinct: a repeat is a broken invariant. A large fill places
  // its cells one cache-sized band of the index at a time (the entries counted out by the band
  // their probe starts in), where one probe per entry in entry order would miss the cache on each.
  void assign_distinct(std::vector<value_type>&& entries) {
    if (!empty()) qvx::internal_failure("a bulk fill fills an empty map");
    if (entries.size() > kMaxEntries) qvx::internal_failure("keyed mirror size limit");
    FlatRecordMap built;
    built.entries_ = std::move(entries);
    const std::size_t n = built.entries_.size();
    if (n != 0) {
      // The index is written out of order: advised before its first write, it faults once per
      // huge page.
      built.index_.reserve(capacity_for(n));
      if (capacity_for(n) >= kAdvisedCells) qvx_classes::detail::advise_huge_pages_of(built.index_);
      built.index_.resize(capacity_for(n), 0);
    }
    const std::size_t m = built.index_.empty() ? 0 : built.mask();
    const auto place_distinct = [&](std::uint32_t h, std::size_t p) {
      std::size_t i = h & m;
      for (; built.index_[i] != 0; i = (i + 1) & m) {
        const std::uint64_t cell = built.index_[i];
        if (static_cast<std::uint32_t>(cell >> 32) == h && built.entries_[position(cell)].first == built.entries_[p].first)
          qvx::internal_failure("bulk-filled records are distinct");
      }
      built.index_[i] = (static_cast<std::uint64_t>(h) << 32) | (p + 1);
    };
    constexpr unsigned kBandBits = 15;  // 2^15 cells of 8 bytes: a band stays in the L2 cache
    // An index of a few MiB, just zeroed, is still in the last-level cache: placed directly, it
    // costs less than the banding does.
    constexpr std::size_t kDirectBands = 16;
    const std::size_t bands = built.index_.size() >> kBandBits;
    if (bands <= kDirectBands) {
      for (std::size_t p = 0; p < n; ++p) place_distinct(hash32(built.entries_[p].first), p);
    } else {
      struct Hashed {
        std::uint32_t h;
        std::uint32_t p;
      };
      std::vector<Hashed> hashed(n);
      std::vector<std::size_t> start(bands + 1, 0);
      for (std::size_t p = 0; p < n; ++p) {
        const std::uint32_t h = hash32(built.entries_[p].first);
        hashed[p] = {h, static_cast<std::uint32_t>(p)};
        ++start[((h & m) >> kBandBits) + 1];
      }
      for (std::size_t b = 0; b < bands; ++b) start[b + 1] += start[b];
      std::vector<Hashed> by_band;
      by_band.reserve(n);
      // Dealt out of order: advised as the index is.
      qvx_classes::detail::advise_huge_pages_of(by_band);
      by_band.resize(n);
      for (const Hashed& x : hashed) by_band[start[(x.h & m) >> kBandBits]++] = x;
      // The zeroed index left the cache long ago: each band's lines are asked for front to back
      // before its probes, so that these hit the cache instead of missing at random.
      std::size_t from = 0;
      for (std::size_t b = 0; b < bands; ++b) {
        const std::uint64_t* cell = built.index_.data() + (b << kBandBits);
        for (std::size_t i = 0; i < (std::size_t{1} << kBandBits); i += 8) qvx::runtime::detail::prefetch_line(cell + i);
        for (std::size_t j = from; j < start[b]; ++j) place_distinct(by_band[j].h, by_band[j].p);
        from = start[b];
      }
    }
    swap(built);
  }

  iterator find(const K& k) noexcept {
    const std::size_t at = locate(k, hash32(k));
    return at == kNone ? end() : begin() + position(index_[at]);
  }
  const_iterator find(const K& k) const noexcept {
    const std::size_t at = locate(k, hash32(k));
    return at == kNone ? end() : begin() + position(index_[at]);
  }

  // A hint for a run of inserts: loads the index cell where the probe for k starts.
  void prefetch(const K& k) const noexcept {
    if (!index_.empty()) qvx::runtime::detail::prefetch_line(&index_[hash32(k) & mask()]);
  }

  // The second hint of a run of finds, given once prefetch(k) had time to land: loads the entry the
  // probe for k compares first.
  void prefetch_entry(const K& k) const noexcept {
    if (index_.empty()) return;
    const std::uint32_t h = hash32(k);
    for (std::size_t i = h & mask(); index_[i] != 0; i = (i + 1) & mask())
      if (static_cast<std::uint32_t>(index_[i] >> 32) == h) {
        qvx::runtime::detail::prefetch_line(&entries_[position(index_[i])]);
        return;
      }
  }

  // Appends (k, V(args...)) when k is absent; the entry of k and whether it is new.
  template <class... Args>
  std::pair<iterator, bool> try_emplace(const K& k, Args&&... args) {
    const std::uint32_t h = hash32(k);
    if (const std::size_t at = locate(k, h); at != kNone) return {begin() + position(index_[at]), false};
    if (entries_.size() >= kMaxEntries) qvx::internal_failure("keyed mirror size limit");
    if (2 * (entries_.size() + 1) > index_.size()) rebuild(capacity_for(entries_.size() + 1));
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(k), std::forward_as_tuple(std::forward<Args>(args)...));
    place(h, entries_.size() - 1);
    return {end() - 1, true};
  }
  template <class W>
  std::pair<iterator, bool> emplace(const K& k, W&& v) {
    return try_emplace(k, std::forward<W>(v));
  }
  // The value of k set to v; an older value goes once the map is consistent again.
  template <class W>
  void insert_or_assign(const K& k, W&& v) {
    auto [it, fresh] = try_emplace(k);
    V old = std::move(it->second);
    it->second = std::forward<W>(v);
  }

  // Removes the entry at `it`; the last entry takes its position, which is returned. The removed
  // value is released after the map is consistent again.
  iterator erase(iterator it) {
    const std::size_t p = static_cast<std::size_t>(it - begin());
    V gone = std::move(entries_[p].second);
    unindex(locate(entries_[p].first, hash32(entries_[p].first)));
    const std::size_t last = entries_.size() - 1;
    if (p != last) {
      const std::size_t at = locate(entries_[last].first, hash32(entries_[last].first));
      index_[at] = (index_[at] & ~kPosMask) | (p + 1);
      entries_[p] = std::move(entries_[last]);
    }
    entries_.pop_back();
    return begin() + p;
  }

 private:
  template <class, class, class>
  friend class FlatRecordMap;

  static constexpr std::size_t kNone = ~std::size_t{0};
  static constexpr std::uint64_t kPosMask = 0xffffffffULL;
  static constexpr std::size_t kMaxEntries = 0xfffffffeULL;
  static constexpr std::size_t kAdvisedCells = std::size_t{1} << 21;

  static std::uint32_t hash32(const K& k) noexcept {
    const std::uint64_t h = Hash{}(k);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  static std::size_t position(std::uint64_t cell) noexcept { return static_cast<std::size_t>((cell & kPosMask) - 1); }
  static std::size_t capacity_for(std::size_t n) {
    std::size_t c = 16;
    while (c < 2 * n) c *= 2;
    return c;
  }
  std::size_t mask() const noexcept { return index_.size() - 1; }

  std::size_t locate(const K& k, std::uint32_t h) const noexcept {
    if (index_.empty()) return kNone;
    for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
      const std::uint64_t cell = index_[i];
      if (cell == 0) return kNone;
      if (static_cast<std::uint32_t>(cell >> 32) == h && entries_[position(cell)].first == k) return i;
    }
  }
  void place(std::uint32_t h, std::size_t pos) noexcept {
    std::size_t i = h & mask();
    while (index_[i] != 0) i = (i + 1) & mask();
    index_[i] = (static_cast<std::uint64_t>(h) << 32) | (pos + 1);
  }
  // Empties index cell i, shifting later cells of its probe run back.
  void unindex(std::size_t i) noexcept {
    const std::size_t m = mask();
    index_[i] = 0;
    for (std::size_t j = (i + 1) & m; index_[j] != 0; j = (j + 1) & m) {
      const std::size_t home = static_cast<std::uint32_t>(index_[j] >> 32) & m;
      // Cell j may move to i when its home is not within (i, j] cyclically.
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      index_[i] = index_[j];
      index_[j] = 0;
      i = j;
    }
  }
  void rebuild(std::size_t cap) {
    std::vector<std::uint64_t> fresh(cap, 0);
    index_.swap(fresh);
    for (std::size_t p = 0; p < entries_.size(); ++p) place(hash32(entries_[p].first), p);
  }

  std::vector<value_type> entries_;
  std::vector<std::uint64_t> index_;
};

}  // namespace qvx::python
