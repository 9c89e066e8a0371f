#pragma once
// The large arrays of a store that went, kept for the next store that asks for an array of the same
// type and the very same length. A build of 10^5 edges fills some 6 MB of fresh arrays; freed, they
// coalesce at the top of the C heap, which gives them back to the system once they pass its trim
// threshold, so the next build of that size faulted on every page again (~1,200 faults, a third
// of its time). A kept block was written a moment ago and faults on nothing. The blocks held are
// bounded in bytes, the most recently kept win, and an array is only handed to a request for exactly
// its capacity, so that a store never holds more memory than it would have allocated itself.

#include <cstddef>
#include <utility>
#include <vector>

namespace qvx_classes::detail {

// Arrays below this size come from the allocator's lists anyway; above the cap they are mapped
// afresh (and advised huge pages) rather than held.
inline constexpr std::size_t kKeptBlockMinBytes = std::size_t{64} << 10;
inline constexpr std::size_t kKeptBlockMaxBytes = std::size_t{32} << 20;
// All kept blocks together: the arrays of one graph of ~10^6 edges.
inline constexpr std::size_t kKeptBlocksBytes = std::size_t{64} << 20;

namespace kept_detail {

using Drop = void (*)(void*) noexcept;
// Type-erased holders: `holder` is a heap std::vector<T> of capacity `capacity`, `tag` names T.
void* take(const void* tag, std::size_t capacity) noexcept;
// True when the holder was kept; false leaves it with the caller.
bool give(const void* tag, std::size_t capacity, std::size_t bytes, void* holder, Drop drop) noexcept;

// One object per element type; its address is the tag. Writable, so that no linker folds the tags
// of two types into one.
template <class T>
inline char kTag = 0;

template <class T>
void drop_holder(void* holder) noexcept {
  delete static_cast<std::vector<T>*>(holder);
}

}  // namespace kept_detail

// Gives an empty `v` (no block yet) a kept block of exactly `capacity` elements when one is held;
// otherwise leaves it as it was. True when it did.
template <class T>
bool take_kept_block(std::vector<T>& v, std::size_t capacity) noexcept {
  if (v.capacity() != 0 || capacity * sizeof(T) < kKeptBlockMinBytes || capacity * sizeof(T) > kKeptBlockMaxBytes)
    return false;
  void* holder = kept_detail::take(&kept_detail::kTag<T>, capacity);
  if (holder == nullptr) return false;
  auto* kept = static_cast<std::vector<T>*>(holder);
  v.swap(*kept);
  delete kept;
  return true;
}

// Makes the empty `v` a copy of `from` with the capacity a plain copy has (from.size()), in a kept
// block of that size when one is held: a store's copy dropped a moment ago left one.
template <class T>
void copy_into_kept_block(std::vector<T>& v, const std::vector<T>& from) {
  take_kept_block(v, from.size());
  v = from;  // within capacity: the block is reused
}

// Empties `v` and keeps its block for a later take_kept_block (`v` left without a block); a block
// of a size not kept stays with `v`, to go when `v` goes.
template <class T>
void keep_block(std::vector<T>& v) noexcept {
  v.clear();
  const std::size_t capacity = v.capacity();
  const std::size_t bytes = capacity * sizeof(T);
  if (bytes < kKeptBlockMinBytes || bytes > kKeptBlockMaxBytes) return;
  std::vector<T>* holder = new (std::nothrow) std::vector<T>();
  if (holder == nullptr) return;
  holder->swap(v);
  if (!kept_detail::give(&kept_detail::kTag<T>, capacity, bytes, holder, &kept_detail::drop_holder<T>))
    delete holder;
}

// Drops every kept block (for tests of their ends).
void drop_kept_blocks() noexcept;
// The bytes and the count of the blocks held now.
std::pair<std::size_t, std::size_t> kept_blocks_held() noexcept;

}  // namespace qvx_classes::detail
