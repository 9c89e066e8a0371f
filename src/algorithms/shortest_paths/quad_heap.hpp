#pragma once
// A four-way min-heap for the weighted searches whose entries are totally ordered: distances that
// are never NaN, counters unique within a search. Under such an order every heap pops the same
// sequence (the least entry each time), so this one stands in for BasicDistanceHeap with half as
// many levels to walk per pop. Entries with a NaN distance need BasicDistanceHeap, whose exact
// sift steps decide their order.

#include <cstddef>
#include <optional>
#include <vector>

#include "algorithms/common/distance_heap.hpp"

namespace qvx::algo {

template <class Entry>
class QuadDistanceHeap {
 public:
  bool empty() const noexcept { return items_.empty(); }
  std::size_t size() const noexcept { return items_.size(); }
  void clear() noexcept { items_.clear(); }
  // The root (the next entry to leave) is entries()[0].
  const std::vector<Entry>& entries() const noexcept { return items_; }
  // Complexity: O(log size).
  void push(const Entry& e) {
    std::size_t p = items_.size();
    items_.push_back(e);
    while (p > 0) {
      const std::size_t parent = (p - 1) / 4;
      if (!heap_entry_before(e, items_[parent])) break;
      items_[p] = items_[parent];
      p = parent;
    }
    items_[p] = e;
  }
  // The least entry, or none when empty. Complexity: O(log size).
  std::optional<Entry> pop() {
    if (items_.empty()) return std::nullopt;
    const Entry top = items_[0];
    const Entry last = items_.back();
    items_.pop_back();
    const std::size_t n = items_.size();
    if (n == 0) return top;
    std::size_t hole = 0;
    for (;;) {
      const std::size_t first = 4 * hole + 1;
      if (first >= n) break;
      const std::size_t end = first + 4 < n ? first + 4 : n;
      std::size_t best = first;
      for (std::size_t c = first + 1; c < end; ++c)
        if (heap_entry_before(items_[c], items_[best])) best = c;
      if (!heap_entry_before(items_[best], last)) break;
      items_[hole] = items_[best];
      hole = best;
    }
    items_[hole] = last;
    return top;
  }

 private:
  std::vector<Entry> items_;
};

}  // namespace qvx::algo
