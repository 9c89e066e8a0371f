#pragma once
// Handing the C heap's free pages back to the system after a bulk operation. A large batch or a
// whole-graph pass frees big scratch buffers (a snapshot of the input, staged index pairs, walk
// vectors) once it is done. glibc raises its mmap threshold after the first large block is freed,
// so later large buffers come from the heap, and their pages stay resident after being freed while
// live blocks sit above them: a graph of 10^6 edges kept some 24 bytes per edge of such pages. A
// scope placed before the operation's scratch is made releases them when it ends.

#include <cstddef>

namespace qvx::runtime::detail {

// Returns the whole free pages of the C heap to the system (glibc's malloc_trim); nothing
// elsewhere. Complexity: O(free blocks of the heap).
void release_free_heap_pages() noexcept;

class BulkScratchScope {
 public:
  // Operations on fewer items free too little scratch to be worth a pass over the heap.
  static constexpr std::size_t kBulkItems = std::size_t{1} << 16;

  BulkScratchScope() noexcept = default;
  explicit BulkScratchScope(std::size_t items) noexcept : bulk_(items >= kBulkItems) {}
  BulkScratchScope(const BulkScratchScope&) = delete;
  BulkScratchScope& operator=(const BulkScratchScope&) = delete;
  // For a scope opened before the item count was known.
  void note_items(std::size_t items) noexcept { bulk_ = bulk_ || items >= kBulkItems; }
  ~BulkScratchScope() {
    if (bulk_) release_free_heap_pages();
  }

 private:
  bool bulk_ = false;
};

}  // namespace qvx::runtime::detail
