#pragma once
// The unnumbered nodes of a maximum cardinality search by weight: pick takes the smallest index
// among the nodes of the largest weight, raise moves one node up by one. Each bucket is a min-heap
// whose stale entries (a node numbered or raised since it was pushed) are dropped when they reach
// the top, so raise is one push and a pick pops at most the entries pushed since.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/error.hpp"

namespace qvx::algo::detail {

class WeightBuckets {
 public:
  // Indices [first, count) in bucket 0, every weight 0, nothing numbered; `buckets` weights exist.
  WeightBuckets(std::uint64_t count, std::uint64_t first, std::uint64_t buckets)
      : weight_(count, 0), numbered_(count, 0), heaps_(std::max<std::uint64_t>(buckets, 1)) {
    auto& zero = heaps_[0];
    zero.reserve(count > first ? count - first : 0);
    // Ascending order is already a min-heap.
    for (std::uint64_t i = first; i < count; ++i) zero.push_back(static_cast<std::uint32_t>(i));
  }

  bool numbered(std::uint64_t i) const noexcept { return numbered_[i] != 0; }
  void number(std::uint64_t i) noexcept { numbered_[i] = 1; }
  std::uint64_t weight(std::uint64_t i) const noexcept { return weight_[i]; }

  // The unnumbered node of largest weight, smallest index first; `empty_failure` is the broken
  // invariant reported when no unnumbered node is left.
  std::uint32_t pick(const char* empty_failure) {
    for (;;) {
      auto& heap = heaps_[top_];
      while (!heap.empty() && stale(heap.front(), top_)) pop(heap);
      if (!heap.empty()) {
        const std::uint32_t v = heap.front();
        pop(heap);
        return v;
      }
      if (top_ == 0) qvx::internal_failure(empty_failure);
      --top_;
    }
  }

  void raise(std::uint64_t y) {
    const std::uint64_t w = ++weight_[y];
    if (w >= heaps_.size()) qvx::internal_failure("index out of bounds");
    auto& heap = heaps_[w];
    heap.push_back(static_cast<std::uint32_t>(y));
    std::push_heap(heap.begin(), heap.end(), std::greater<>{});
    if (w > top_) top_ = w;
  }

 private:
  bool stale(std::uint32_t v, std::uint64_t w) const noexcept { return numbered_[v] != 0 || weight_[v] != w; }
  static void pop(std::vector<std::uint32_t>& heap) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>{});
    heap.pop_back();
  }

  std::vector<std::uint64_t> weight_;
  std::vector<std::uint8_t> numbered_;
  std::vector<std::vector<std::uint32_t>> heaps_;
  std::uint64_t top_ = 0;
};

}  // namespace qvx::algo::detail
