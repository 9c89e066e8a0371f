#pragma once
// A few answers kept across calls, process-wide, each stamped by the node-key rank array of the
// store revision it was computed at (weight_picture.hpp): no other store, nor the same store after a
// clear or an unpickling, can hand out that array, so a stamp that matches names the same graph at
// the same revision.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qvx::algo {

using RankStamp = std::shared_ptr<const std::vector<std::uint32_t>>;

// Entry: default-constructible and movable, with a member `RankStamp stamp`; an entry without a
// stamp is empty. Meant to live in a never-destroyed static (calls may run during interpreter exit).
template <class Entry, std::size_t N = 2>
class RankStampedTable {
 public:
  // Hands the first kept entry that `matches` accepts to `take`, under the table's lock; whether one
  // was found.
  template <class Match, class Take>
  bool find(Match&& matches, Take&& take) {
    std::lock_guard<std::mutex> held(lock_);
    for (const Entry& e : entries_)
      if (e.stamp && matches(e)) {
        take(e);
        return true;
      }
    return false;
  }

  // Whether `store` was the last store met without ranks, at this same revision; it becomes the last
  // one either way. Ranks cost a sort of the names, so they are worth making (and an answer worth
  // keeping) only when a store is asked twice at one revision. The address and `instance` (the
  // store's rank cell's, RevisionCell::instance, so that a store made where a dropped one was is
  // not taken for it) only decide that; a kept entry matches by its ranks alone.
  bool asked_again_unstamped(const void* store, std::uint64_t instance, std::uint64_t revision) {
    std::lock_guard<std::mutex> held(lock_);
    const bool again = unstamped_ == store && unstamped_instance_ == instance && unstamped_revision_ == revision;
    unstamped_ = store;
    unstamped_instance_ = instance;
    unstamped_revision_ = revision;
    return again;
  }

  // Keeps `made` in an empty place, or one whose rank array only the table still holds (it can
  // never match again), else in place of the oldest entry.
  void keep(Entry made) {
    std::array<Entry, N> gone;  // released after the lock
    std::lock_guard<std::mutex> held(lock_);
    Entry* slot = nullptr;
    for (std::size_t k = 0; k < N; ++k) {
      Entry& e = entries_[k];
      if (e.stamp && e.stamp.use_count() == 1) gone[k] = std::move(e), e = Entry{};
      if (!e.stamp && slot == nullptr) slot = &e;
    }
    if (slot == nullptr) {
      slot = &entries_[next_];
      next_ = (next_ + 1) % N;
      gone[static_cast<std::size_t>(slot - entries_.data())] = std::move(*slot);
    }
    *slot = std::move(made);
  }

 private:
  std::mutex lock_;
  std::array<Entry, N> entries_;
  std::size_t next_ = 0;
  const void* unstamped_ = nullptr;
  std::uint64_t unstamped_instance_ = 0;
  std::uint64_t unstamped_revision_ = 0;
};

}  // namespace qvx::algo
