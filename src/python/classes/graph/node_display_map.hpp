#pragma once
// The node display map (canonical key -> the node's display object) as one flat table: entries in a
// vector, found through open-addressing buckets of (full hash, position). A graph built from 10^6
// named nodes holds 10^6 entries, and a node-based map paid an allocation and a chain of cache
// misses for each. The interface is the subset of std::unordered_map the graph code uses; entry
// order is not meaningful (erasing moves the last entry into the freed position).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/py/ref.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/detail/text_hash.hpp"

namespace qvx::python {

class NodeDisplayMap {
 public:
  using value_type = std::pair<std::string, py::Ref>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  NodeDisplayMap() = default;
  NodeDisplayMap(const NodeDisplayMap&) = default;
  NodeDisplayMap(NodeDisplayMap&&) noexcept = default;
  NodeDisplayMap& operator=(const NodeDisplayMap& o) {
    NodeDisplayMap tmp(o);
    swap(tmp);
    return *this;
  }
  NodeDisplayMap& operator=(NodeDisplayMap&& o) noexcept {
    NodeDisplayMap tmp(std::move(o));
    swap(tmp);
    return *this;
  }
  void swap(NodeDisplayMap& o) noexcept {
    entries_.swap(o.entries_);
    buckets_.swap(o.buckets_);
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  // Growth stays geometric when batches ask for a little more room each time.
  void reserve(std::size_t n) {
    if (n > entries_.capacity()) entries_.reserve(std::max(n, 2 * entries_.capacity()));
    grow_for(n);
  }

  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  // The hash every lookup uses; the hashed forms below take it from a caller that has it already.
  static std::uint64_t hash_of(std::string_view key) noexcept { return qvx::runtime::detail::text_hash(key); }
  void prefetch(std::uint64_t h) const noexcept {
    if (!buckets_.empty()) qvx::runtime::detail::prefetch_line(&buckets_[h & (buckets_.size() - 1)]);
  }
  iterator find_hashed(std::string_view key, std::uint64_t h) {
    const std::size_t b = find_bucket(key, h);
    return b == kNone ? end() : begin() + static_cast<std::ptrdiff_t>(buckets_[b].pos);
  }

  iterator find(std::string_view key) {
    const std::size_t b = find_bucket(key, hash_of(key));
    return b == kNone ? end() : begin() + static_cast<std::ptrdiff_t>(buckets_[b].pos);
  }
  const_iterator find(std::string_view key) const {
    const std::size_t b = find_bucket(key, hash_of(key));
    return b == kNone ? end() : begin() + static_cast<std::ptrdiff_t>(buckets_[b].pos);
  }
  std::size_t count(std::string_view key) const { return find_bucket(key, hash_of(key)) == kNone ? 0 : 1; }

  // Stores obj under a new key (true); an existing entry stays as it is (false).
  std::pair<iterator, bool> try_emplace(std::string_view key, py::Ref obj) {
    return try_emplace_hashed(key, hash_of(key), std::move(obj));
  }
  std::pair<iterator, bool> try_emplace_hashed(std::string_view key, std::uint64_t h, py::Ref obj) {
    if ((entries_.size() + 1) * 2 > buckets_.size()) grow_for(entries_.size() + 1);
    const std::size_t mask = buckets_.size() - 1;
    std::size_t b = h & mask;
    for (; buckets_[b].pos != kEmpty; b = (b + 1) & mask) {
      const Bucket& bk = buckets_[b];
      if (bk.hash == h && entries_[bk.pos].first == key) return {begin() + static_cast<std::ptrdiff_t>(bk.pos), false};
    }
    entries_.emplace_back(std::string(key), std::move(obj));
    buckets_[b] = Bucket{h, entries_.size() - 1};
    return {end() - 1, true};
  }
  std::pair<iterator, bool> emplace(std::string_view key, py::Ref obj) { return try_emplace(key, std::move(obj)); }

  // Moves the last entry into the erased one's place; iterators past `it` are invalidated. The
  // erased object is released only once the map is whole again (its teardown may run Python code).
  void erase(iterator it) {
    const std::uint64_t pos = static_cast<std::uint64_t>(it - begin());
    erase_bucket(bucket_of_position(pos));
    value_type dead = std::move(entries_[pos]);
    const std::uint64_t last = entries_.size() - 1;
    if (pos != last) {
      buckets_[bucket_of_position(last)].pos = pos;
      entries_[pos] = std::move(entries_[last]);
    }
    entries_.pop_back();
  }
  std::size_t erase(std::string_view key) {
    auto it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  static constexpr std::size_t kNone = ~std::size_t{0};
  struct Bucket {
    std::uint64_t hash = 0;
    std::uint64_t pos = kEmpty;
  };

  std::size_t find_bucket(std::string_view key, std::uint64_t h) const {
    if (entries_.empty()) return kNone;
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t b = h & mask;; b = (b + 1) & mask) {
      const Bucket& bk = buckets_[b];
      if (bk.pos == kEmpty) return kNone;
      if (bk.hash == h && entries_[bk.pos].first == key) return b;
    }
  }
  std::size_t bucket_of_position(std::uint64_t pos) const {
    const std::size_t mask = buckets_.size() - 1;
    std::size_t b = hash_of(entries_[pos].first) & mask;
    while (buckets_[b].pos != pos) b = (b + 1) & mask;
    return b;
  }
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
  void grow_for(std::size_t n) {
    std::size_t cap = 16;
    while (cap < n * 2) cap *= 2;
    if (cap <= buckets_.size()) return;
    std::vector<Bucket> fresh(cap);
    for (const Bucket& bk : buckets_) {
      if (bk.pos == kEmpty) continue;
      std::size_t b = bk.hash & (cap - 1);
      while (fresh[b].pos != kEmpty) b = (b + 1) & (cap - 1);
      fresh[b] = bk;
    }
    buckets_.swap(fresh);
  }

  std::vector<value_type> entries_;
  std::vector<Bucket> buckets_;
};

}  // namespace qvx::python
