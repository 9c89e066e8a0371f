#pragma once
// What the community kernels share: communities of dense positions put in canonical key order, and
// the flat map of the greedy merges.

#include <cstdint>
#include <utility>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo::community {

// Members of every community ascending by key bytes (a proper prefix first), then the communities
// by their first members. Complexity: O(members log members) key comparisons.
void sort_communities_by_key(const qvx_classes::Graph& g, std::vector<std::vector<std::uint64_t>>& communities);

}  // namespace qvx::algo::community

namespace qvx::algo::community {

// An open-addressing map from 64-bit keys to small values (linear probing, at most half full,
// backward-shift erase): the gain rows and heap positions of the greedy merges, where node-based
// maps cost an allocation per entry. Iteration order is the table's and means nothing.
template <class V>
class FlatU64Map {
 public:
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  V* find(std::uint64_t key) noexcept {
    if (size_ == 0) return nullptr;
    for (std::size_t b = bucket(key);; b = (b + 1) & mask_) {
      if (!used_[b]) return nullptr;
      if (keys_[b] == key) return &values_[b];
    }
  }
  const V* find(std::uint64_t key) const noexcept { return const_cast<FlatU64Map*>(this)->find(key); }
  bool contains(std::uint64_t key) const noexcept { return find(key) != nullptr; }

  // The value of `key`, made from `fresh` when absent; the flag tells whether it was made.
  std::pair<V*, bool> try_emplace(std::uint64_t key, V fresh) {
    if (V* v = find(key)) return {v, false};
    if ((size_ + 1) * 2 > keys_.size()) grow();
    std::size_t b = bucket(key);
    while (used_[b]) b = (b + 1) & mask_;
    used_[b] = 1;
    keys_[b] = key;
    values_[b] = fresh;
    ++size_;
    return {&values_[b], true};
  }
  V& operator[](std::uint64_t key) { return *try_emplace(key, V{}).first; }

  bool erase(std::uint64_t key) noexcept {
    if (size_ == 0) return false;
    std::size_t b = bucket(key);
    for (;; b = (b + 1) & mask_) {
      if (!used_[b]) return false;
      if (keys_[b] == key) break;
    }
    // Backward shift: later entries of the probe run move into the hole where their home allows.
    for (std::size_t next = (b + 1) & mask_; used_[next]; next = (next + 1) & mask_) {
      const std::size_t home = bucket(keys_[next]);
      const bool movable = b <= next ? (home <= b || home > next) : (home <= b && home > next);
      if (movable) {
        keys_[b] = keys_[next];
        values_[b] = values_[next];
        b = next;
      }
    }
    used_[b] = 0;
    --size_;
    return true;
  }

  void clear() noexcept {
    keys_.clear();
    values_.clear();
    used_.clear();
    mask_ = 0;
    size_ = 0;
  }

  template <class F>
  void for_each(F&& f) const {
    for (std::size_t b = 0; b < keys_.size(); ++b)
      if (used_[b]) f(keys_[b], values_[b]);
  }
  template <class F>
  void for_each_mut(F&& f) {
    for (std::size_t b = 0; b < keys_.size(); ++b)
      if (used_[b]) f(keys_[b], values_[b]);
  }

 private:
  std::size_t bucket(std::uint64_t key) const noexcept {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return static_cast<std::size_t>(key) & mask_;
  }
  void grow() {
    const std::size_t cap = keys_.empty() ? 8 : keys_.size() * 2;
    std::vector<std::uint64_t> keys = std::move(keys_);
    std::vector<V> values = std::move(values_);
    std::vector<std::uint8_t> used = std::move(used_);
    keys_.assign(cap, 0);
    values_.assign(cap, V{});
    used_.assign(cap, 0);
    mask_ = cap - 1;
    size_ = 0;
    for (std::size_t b = 0; b < keys.size(); ++b)
      if (used[b]) try_emplace(keys[b], values[b]);
  }

  std::vector<std::uint64_t> keys_;
  std::vector<V> values_;
  std::vector<std::uint8_t> used_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace qvx::algo::community
