#pragma once
// A hash set of node pairs (lo, hi) of nodes below 2^32, asked only for membership (its order is
// never read): open addressing with linear probes over a power-of-two table of packed 64-bit keys,
// erased entries left as markers until the next growth. One flat block, where a node-based set made
// one allocation per edge.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace qvx::gen {

using NodePair = std::pair<std::uint64_t, std::uint64_t>;

inline NodePair ordered_pair(std::uint64_t a, std::uint64_t b) noexcept { return a < b ? NodePair{a, b} : NodePair{b, a}; }

// The node count the set takes: its keys pack two node numbers. A graph that large would need more
// than 2^32 stubs or lattice pairs, beyond memory anyway.
inline constexpr std::uint64_t kNodePairSetNodes = (std::uint64_t{1} << 32) - 1;

class NodePairSet {
 public:
  // Room for `count` pairs before the first growth. Given the node count, pairs that share their lo
  // go to neighbouring slots (a lattice's pairs are then met in table order); else they scatter.
  void reserve(std::size_t count, std::uint64_t nodes = 0) {
    nodes_ = nodes;
    std::size_t cap = 16;
    while (cap < 2 * count + 2) cap <<= 1;
    if (cap > table_.size()) rehash(cap);
  }
  void clear() noexcept {
    if (taken_ == 0) return;
    for (std::uint64_t& e : table_) e = kFree;
    size_ = taken_ = 0;
  }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  bool contains(const NodePair& p) const noexcept {
    if (table_.empty()) return false;
    const std::uint64_t e = key(p);
    for (std::size_t i = start(e);; i = (i + 1) & mask_) {
      if (table_[i] == e) return true;
      if (table_[i] == kFree) return false;
    }
  }
  // False when the pair was present already.
  bool insert(const NodePair& p) {
    if (2 * (taken_ + 1) > table_.size()) {
      // Grown (or only cleared of markers) to at most a quarter full.
      std::size_t cap = table_.empty() ? 16 : table_.size();
      while (4 * (size_ + 1) > cap) cap <<= 1;
      rehash(cap);
    }
    return put(key(p));
  }
  void erase(const NodePair& p) noexcept {
    if (table_.empty()) return;
    const std::uint64_t e = key(p);
    for (std::size_t i = start(e);; i = (i + 1) & mask_) {
      if (table_[i] == e) {
        table_[i] = kErased;
        --size_;
        return;
      }
      if (table_[i] == kFree) return;
    }
  }

 private:
  // Keys are the packed pair plus one, so that no pair lo <= hi < 2^32 - 1 is either marker.
  static constexpr std::uint64_t kFree = 0;
  static constexpr std::uint64_t kErased = ~std::uint64_t{0};

  static std::uint64_t key(const NodePair& p) noexcept { return ((p.first << 32) | p.second) + 1; }
  std::size_t start(std::uint64_t e) const noexcept {
    if (stride_ != 0) return static_cast<std::size_t>(((e >> 32) * stride_ + (e & 0xffffffffu)) & mask_);
    // The top bits of the product: its low bits would see only the low word (the pair's hi).
    return static_cast<std::size_t>((e * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  bool put(std::uint64_t e) noexcept {
    std::size_t slot = table_.size();
    std::size_t i = start(e);
    for (;; i = (i + 1) & mask_) {
      if (table_[i] == e) return false;
      if (table_[i] == kErased && slot == table_.size()) slot = i;
      if (table_[i] == kFree) break;
    }
    if (slot == table_.size()) {
      slot = i;
      ++taken_;
    }
    table_[slot] = e;
    ++size_;
    return true;
  }
  void rehash(std::size_t cap) {
    std::vector<std::uint64_t> old(cap, kFree);
    old.swap(table_);
    mask_ = cap - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(cap));
    stride_ = nodes_ == 0 ? 0 : std::max<std::uint64_t>(1, cap / nodes_);
    size_ = taken_ = 0;
    for (std::uint64_t e : old)
      if (e != kFree && e != kErased) put(e);
  }

  std::vector<std::uint64_t> table_;
  std::size_t mask_ = 0;
  unsigned shift_ = 63;
  std::uint64_t nodes_ = 0;   // the node count given to reserve, 0 for none
  std::uint64_t stride_ = 0;  // slots per lo when the node count is known
  std::size_t size_ = 0;   // live pairs
  std::size_t taken_ = 0;  // live pairs and erased markers
};

}  // namespace qvx::gen
