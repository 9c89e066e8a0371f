#pragma once
// A lazily built value that readers share: the first reader builds it while concurrent readers wait,
// then everyone reads it without a lock. Mutators, which hold the store exclusively, may reset it,
// set it or change the built value in place without locking. A failed build leaves it unbuilt.
// Copies carry a built value along (and stay unbuilt otherwise).

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace qvx_classes::detail {

template <class T>
class ResettableOnce {
 public:
  ResettableOnce() noexcept = default;
  ResettableOnce(const ResettableOnce& o) {
    if (const T* v = o.get()) store(std::make_unique<T>(*v));
  }
  ResettableOnce(ResettableOnce&& o) noexcept { store(o.take()); }
  ResettableOnce& operator=(const ResettableOnce& o) {
    if (this != &o) {
      const T* v = o.get();
      store(v ? std::make_unique<T>(*v) : nullptr);
    }
    return *this;
  }
  ResettableOnce& operator=(ResettableOnce&& o) noexcept {
    if (this != &o) store(o.take());
    return *this;
  }
  ~ResettableOnce() { delete ptr_.load(std::memory_order_relaxed); }

  // The built value, or null. Safe under shared access.
  const T* get() const noexcept { return ptr_.load(std::memory_order_acquire); }
  bool is_built() const noexcept { return get() != nullptr; }

  // Safe under shared access; `build` runs at most once per reset (unless it throws).
  template <class F>
  const T& get_or_init(F&& build) const {
    if (const T* v = get()) return *v;
    std::lock_guard<std::mutex> lk(mu_);
    if (const T* v = ptr_.load(std::memory_order_relaxed)) return *v;
    auto built = std::make_unique<T>(build());
    T* raw = built.release();
    ptr_.store(raw, std::memory_order_release);
    return *raw;
  }

  // Exclusive access only.
  T* get_mut() noexcept { return ptr_.load(std::memory_order_relaxed); }
  // The common case (nothing built) costs a plain load, not a locked exchange.
  void reset() noexcept {
    if (ptr_.load(std::memory_order_relaxed)) store(nullptr);
  }
  void set(T value) { store(std::make_unique<T>(std::move(value))); }

 private:
  void store(std::unique_ptr<T> v) noexcept { delete ptr_.exchange(v.release(), std::memory_order_acq_rel); }
  std::unique_ptr<T> take() noexcept { return std::unique_ptr<T>(ptr_.exchange(nullptr, std::memory_order_acq_rel)); }

  mutable std::atomic<T*> ptr_{nullptr};
  mutable std::mutex mu_;
};

}  // namespace qvx_classes::detail
