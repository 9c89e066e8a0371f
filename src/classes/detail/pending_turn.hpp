#pragma once
// Whether a store's derived rows are still to be made from the rows they derive from (a fresh
// copy's predecessor rows, made from its successor rows on first need). Readers sharing the store
// settle it under a lock, the first one doing the work while the others wait; later readers see it
// settled without the lock. A settle that throws leaves it pending, the derived rows untouched.
// Mutators, which hold the store exclusively, settle it before their first change.

#include <atomic>
#include <mutex>

namespace qvx_classes::detail {

class PendingTurn {
 public:
  PendingTurn() noexcept = default;
  // Copies and moves carry the state; a copy is a read, so it waits for a settle under way.
  PendingTurn(const PendingTurn& o) noexcept : pending_(o.settled_view()) {}
  PendingTurn(PendingTurn&& o) noexcept : pending_(o.pending_.load(std::memory_order_relaxed)) {}
  PendingTurn& operator=(const PendingTurn& o) noexcept {
    pending_.store(o.settled_view(), std::memory_order_relaxed);
    return *this;
  }
  PendingTurn& operator=(PendingTurn&& o) noexcept {
    pending_.store(o.pending_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }

  bool pending() const noexcept { return pending_.load(std::memory_order_acquire); }
  // Exclusive access only.
  void set_pending(bool p) noexcept { pending_.store(p, std::memory_order_relaxed); }

  // Runs `turn` once while pending (again after one that threw). Safe under shared access.
  template <class F>
  void settle(F&& turn) const {
    if (!pending()) return;
    std::lock_guard<std::mutex> lock(mu_);
    if (!pending_.load(std::memory_order_relaxed)) return;
    turn();
    pending_.store(false, std::memory_order_release);
  }

  // Runs `read(pending)` with no settle under way meanwhile: what it reads of the derived rows
  // when they are settled stays as it is. Safe under shared access.
  template <class F>
  decltype(auto) read_settled(F&& read) const {
    if (!pending()) return read(false);
    std::lock_guard<std::mutex> lock(mu_);
    return read(pending_.load(std::memory_order_relaxed));
  }

 private:
  bool settled_view() const noexcept {
    if (!pending()) return false;
    std::lock_guard<std::mutex> lock(mu_);
    return pending_.load(std::memory_order_relaxed);
  }

  mutable std::atomic<bool> pending_{false};
  mutable std::mutex mu_;
};

}  // namespace qvx_classes::detail
