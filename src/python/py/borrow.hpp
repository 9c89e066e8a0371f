/*
 * Implements a non-blocking reader/writer flag in one atomic integer, with scope guards that hold
 * it. A guard takes its borrow on construction or throws a runtime error at once, and gives it
 * back on destruction, so a conflict surfaces as an error rather than a wait. Acquire on taking
 * and release on giving back make one holder's writes visible to the next.
 */
#pragma once
// Borrow flags of native objects: a reading call holds a shared borrow of `self`, a mutating call the
// exclusive one, for the whole call (also while a kernel runs without the interpreter lock).

#include <atomic>
#include <cstdint>

#include "runtime/error.hpp"

namespace qvx::py {

class BorrowFlag {
 public:
  bool try_shared() noexcept {
    std::intptr_t s = state_.load(std::memory_order_relaxed);
    // A failed exchange reloads s, so the loop tests again whether an exclusive borrow has come
    // in; a spurious failure only costs another round.
    while (s >= 0) {
      if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
    }
    return false;
  }
  bool try_exclusive() noexcept {
    std::intptr_t expected = 0;
    return state_.compare_exchange_strong(expected, -1, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void release_shared() noexcept { state_.fetch_sub(1, std::memory_order_release); }
  // A plain store is enough, since no other borrow can be counted while the state is -1.
  void release_exclusive() noexcept { state_.store(0, std::memory_order_release); }
  bool is_exclusive() const noexcept { return state_.load(std::memory_order_acquire) < 0; }
  bool is_borrowed() const noexcept { return state_.load(std::memory_order_acquire) != 0; }

 private:
  std::atomic<std::intptr_t> state_{0};  // -1: exclusive; n > 0: n shared borrows
};

inline constexpr const char* kAlreadyMutablyBorrowed = "Already mutably borrowed";
inline constexpr const char* kAlreadyBorrowed = "Already borrowed";

class SharedBorrow {
 public:
  explicit SharedBorrow(BorrowFlag& f) : f_(&f) {
    // Throwing from the constructor means the destructor never runs, so a refused borrow is not
    // released.
    if (!f.try_shared()) qvx::runtime_error(kAlreadyMutablyBorrowed);
  }
  SharedBorrow(SharedBorrow&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  ~SharedBorrow() {
    if (f_ != nullptr) f_->release_shared();
  }

 private:
  BorrowFlag* f_;
};

class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(BorrowFlag& f) : f_(&f) {
    if (!f.try_exclusive()) qvx::runtime_error(kAlreadyBorrowed);
  }
  ExclusiveBorrow(ExclusiveBorrow&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
  ~ExclusiveBorrow() {
    if (f_ != nullptr) f_->release_exclusive();
  }

 private:
  BorrowFlag* f_;
};

}  // namespace qvx::py
