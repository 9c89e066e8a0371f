#pragma once
// Long runs of entries appended to a flat store whose block is already sized for them: the lines a
// run will write some entries on are claimed for writing before the appends reach them. Written
// one after the other, each new line of a block larger than the caches waits on its own fetch;
// claimed ahead, the fetches overlap with the appends before them.

#include <cstddef>

namespace qvx_classes::detail {

// How many entries ahead of the appends the lines are claimed.
inline constexpr std::size_t kEntriesClaimedAhead = 64;

// Hints only, for a run of appends to a store whose block holds `room` entries: before the store
// at `size` entries takes `count` more, the lines of the entries kEntriesClaimedAhead past its end
// are claimed. The block is named by the store's first entry, once it has one.
template <class Entry>
class EntriesClaimedAhead {
 public:
  explicit EntriesClaimedAhead(std::size_t room) noexcept : room_(room) {}
  void before(std::size_t size, std::size_t count) const noexcept {
    if (base_ == nullptr || size + kEntriesClaimedAhead + count > room_) return;
    const char* line = reinterpret_cast<const char*>(base_ + size + kEntriesClaimedAhead);
    const char* const end = line + count * sizeof(Entry);
    for (; line < end; line += 64) __builtin_prefetch(line, 1);
  }
  // After the appends: the block, from the store's first entry.
  template <class Store>
  void after(const Store& store) noexcept {
    if (base_ == nullptr && store.size() != 0) base_ = &store.at_position(0);
  }

 private:
  std::size_t room_;
  const Entry* base_ = nullptr;
};

}  // namespace qvx_classes::detail
