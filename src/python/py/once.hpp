#pragma once
// A once-cell used with the interpreter lock held. The first caller runs the initialiser (which may
// run Python code and so let other threads in); a thread that finds the cell being filled by another
// waits with the lock released and takes it back before reading the cell, so no two threads both
// initialise one cell and none deadlocks on the lock. A failed initialiser leaves the cell empty.

#include <Python.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "runtime/error.hpp"

namespace qvx::py {

template <class T>
class OnceCell {
 public:
  const T* try_get() const noexcept {
    return state_.load(std::memory_order_acquire) == kReady ? &*value_ : nullptr;
  }

  template <class F>
  const T& get_or_init(F&& init) {
    if (state_.load(std::memory_order_acquire) == kReady) return *value_;
    for (;;) {
      std::unique_lock<std::mutex> lk(mu_);
      int s = state_.load(std::memory_order_acquire);
      if (s == kReady) return *value_;
      if (s == kEmpty) {
        state_.store(kBusy, std::memory_order_relaxed);
        owner_ = std::this_thread::get_id();
        lk.unlock();
        try {
          T v = init();
          lk.lock();
          value_.emplace(std::move(v));
          state_.store(kReady, std::memory_order_release);
        } catch (...) {
          lk.lock();
          state_.store(kEmpty, std::memory_order_release);
          cv_.notify_all();
          throw;
        }
        cv_.notify_all();
        return *value_;
      }
      if (owner_ == std::this_thread::get_id()) qvx::internal_failure("once-cell initialised re-entrantly");
      Py_BEGIN_ALLOW_THREADS
      cv_.wait(lk, [this] { return state_.load(std::memory_order_acquire) != kBusy; });
      lk.unlock();
      Py_END_ALLOW_THREADS
    }
  }

 private:
  static constexpr int kEmpty = 0, kBusy = 1, kReady = 2;
  std::atomic<int> state_{kEmpty};
  std::mutex mu_;
  std::condition_variable cv_;
  std::thread::id owner_;
  std::optional<T> value_;
};

}  // namespace qvx::py
