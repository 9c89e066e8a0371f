#pragma once
// The priority queue of edge partitions that the spanning-tree and arborescence enumerations share:
// a binary min-heap in an array keyed by the weight of each partition's best tree. Its exact pop
// (the hole walks down by the smaller child, the right one on ties, and the last element rises
// from there) fixes the order of equal keys, which the enumerations' output order relies on; a
// library heap would order ties differently.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qvx::algo {

// The constraint on one edge within a partition.
enum class PartitionStatus : std::uint8_t { Included = 0, Excluded = 1, Open = 2 };

template <class Partition>
class PartitionQueue {
 public:
  struct Entry {
    Partition partition;
    double key = 0.0;
  };

  bool empty() const noexcept { return heap_.empty(); }
  std::size_t size() const noexcept { return heap_.size(); }

  // Complexity: O(log size).
  void push(Entry entry) {
    heap_.push_back(std::move(entry));
    sift_up(heap_.size() - 1);
  }

  // Complexity: O(log size).
  std::optional<Entry> pop() {
    if (heap_.empty()) return std::nullopt;
    Entry last = std::move(heap_.back());
    heap_.pop_back();
    if (heap_.empty()) return last;
    Entry top = std::move(heap_[0]);
    std::size_t hole = 0;
    const std::size_t n = heap_.size();
    for (;;) {
      const std::size_t left = 2 * hole + 1, right = left + 1;
      if (left >= n) break;
      // Plain comparisons: the right child on equal keys, the left one when it is alone.
      const std::size_t child = right < n && !(heap_[left].key < heap_[right].key) ? right : left;
      heap_[hole] = std::move(heap_[child]);
      hole = child;
    }
    heap_[hole] = std::move(last);
    sift_up(hole);
    return top;
  }

 private:
  void sift_up(std::size_t i) {
    while (i > 0) {
      const std::size_t parent = (i - 1) / 2;
      if (!(heap_[parent].key > heap_[i].key)) break;
      std::swap(heap_[parent], heap_[i]);
      i = parent;
    }
  }

  std::vector<Entry> heap_;
};

}  // namespace qvx::algo
