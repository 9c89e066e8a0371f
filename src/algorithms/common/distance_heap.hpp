#pragma once
// The min-heaps of the weighted searches. Entries leave in order of distance; equal distances, and
// any pair in which a distance is not a number, leave in push order (the smaller counter first), so
// the orders of weighted results are fixed here once. Hand-written rather than std::priority_queue:
// with NaN the order is not a strict weak order, and the exact sift steps then decide the sequence.

#include <cstdint>
#include <optional>
#include <vector>

namespace qvx::algo {

struct DistanceHeapEntry {
  double distance;
  std::uint64_t counter;  // push number within the search; only the relative order matters
  std::uint64_t node;     // dense node index
};

struct DistancePredHeapEntry {
  double distance;
  std::uint64_t counter;
  std::uint64_t predecessor;  // the settled node that offered the distance (the source for its own)
  std::uint64_t node;
};

// Whether a leaves the heap before b: the smaller distance, else (equal or not comparable) the
// smaller counter.
template <class Entry>
constexpr bool heap_entry_before(const Entry& a, const Entry& b) noexcept {
  if (a.distance < b.distance) return true;
  if (b.distance < a.distance) return false;
  return a.counter < b.counter;
}

// A binary heap in a vector: the children of position p are 2p + 1 and 2p + 2.
template <class Entry>
class BasicDistanceHeap {
 public:
  bool empty() const noexcept { return items_.empty(); }
  std::size_t size() const noexcept { return items_.size(); }
  void reserve(std::size_t n) { items_.reserve(n); }
  void clear() noexcept { items_.clear(); }

  // Complexity: O(log size).
  void push(const Entry& e) {
    items_.push_back(e);
    sift_up(items_.size() - 1, e);
  }

  // The root, or none when empty. Bottom-up: the hole left by the root walks down to a leaf along
  // the earlier child (the right one on a tie), the last entry fills it and sifts up.
  // Complexity: O(log size).
  std::optional<Entry> pop() {
    if (items_.empty()) return std::nullopt;
    const Entry last = items_.back();
    items_.pop_back();
    if (items_.empty()) return last;
    const Entry top = items_[0];
    const std::size_t n = items_.size();
    std::size_t hole = 0;
    for (std::size_t child = 1; child + 1 < n; child = 2 * hole + 1) {
      if (!heap_entry_before(items_[child], items_[child + 1])) ++child;
      items_[hole] = items_[child];
      hole = child;
    }
    if (2 * hole + 1 == n - 1) {
      items_[hole] = items_[n - 1];
      hole = n - 1;
    }
    sift_up(hole, last);
    return top;
  }

  const std::vector<Entry>& entries() const noexcept { return items_; }

 private:
  // Puts e at p or above it; an entry tied with its parent stays below it.
  void sift_up(std::size_t p, const Entry& e) {
    while (p > 0) {
      const std::size_t parent = (p - 1) / 2;
      if (!heap_entry_before(e, items_[parent])) break;
      items_[p] = items_[parent];
      p = parent;
    }
    items_[p] = e;
  }

  std::vector<Entry> items_;
};

// ---- weighted searches ----
// The entry of the Dijkstra searches: a 32-bit node index (stores stay below 2^32 - 1 nodes), so
// an entry takes 24 bytes with its alignment instead of 32.
struct WeightedHeapEntry {
  double distance;
  std::uint64_t counter;
  std::uint32_t node;
};
static_assert(sizeof(WeightedHeapEntry) == 24);
using WeightedHeap = BasicDistanceHeap<WeightedHeapEntry>;
// (end of weighted searches)

using DistanceHeap = BasicDistanceHeap<DistanceHeapEntry>;
using DistancePredHeap = BasicDistanceHeap<DistancePredHeapEntry>;

}  // namespace qvx::algo
