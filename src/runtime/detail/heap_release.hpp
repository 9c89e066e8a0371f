#pragma once
// Handing the C heap's free pages back to the system after a bulk operation. A large batch or a
// whole-graph pass frees big scratch buffers (a snapshot of the input, staged index pairs, walk
// vectors) once it is done. glibc raises its mmap threshold after the first large block is freed,
// so later large buffers come from the heap, and their pages stay resident after being freed while
// live blocks sit above them: a graph of 10^6 edges kept some 24 bytes per edge of such pages. A
// scope placed before the operation's scratch is made releases them when it ends.

#include <cstddef>
#include <cstdint>

namespace qvx::runtime::detail {

// Returns the whole free pages of the C heap to the system (glibc's malloc_trim); nothing
// elsewhere. Complexity: O(free blocks of the heap).
void release_free_heap_pages() noexcept;
// How many times release_free_heap_pages has run in this process (for the tests of where it runs).
std::uint64_t free_heap_release_count() noexcept;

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
  // For an operation that declined and is followed by another attempt in a scope of its own: that
  // scope releases whatever this one left. A release here would give back the free pages the next
  // attempt is about to fill (the blocks of a graph dropped just before, say), and the attempt would
  // then fault every one of them in afresh.
  void leave_to_next_attempt() noexcept { bulk_ = false; }
  ~BulkScratchScope() {
    if (bulk_) release_free_heap_pages();
  }

 private:
  bool bulk_ = false;
};

}  // namespace qvx::runtime::detail
