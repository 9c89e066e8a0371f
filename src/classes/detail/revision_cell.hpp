#pragma once
// A cache cell stamped with the structural revision it was computed at, behind a read-write lock.
// Readers take the shared lock only to copy out a shared pointer to the built value, so no lock is
// held while a kernel uses it; builders compute outside any lock and publish under the write lock.
// Two readers that miss at once both build and both publish; the answers are equal. Nothing that
// can fail runs under the write lock, so the cell is never left half-written.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace qvx_classes::detail {

// A number no cell was given before in this process.
inline std::uint64_t next_cell_instance() noexcept {
  static std::atomic<std::uint64_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

template <class T>
class RevisionCell {
 public:
  RevisionCell() = default;
  // Every store has cells of its own: copies start empty, and so does a cell assigned over, as a
  // cell of another store.
  RevisionCell(const RevisionCell&) {}
  RevisionCell& operator=(const RevisionCell&) {
    clear();
    instance_ = next_cell_instance();
    return *this;
  }

  // Tells this cell from any other, a cell that sat at the same address before it among them (a
  // store dropped and another made in its place, both at the same revision).
  std::uint64_t instance() const noexcept { return instance_; }

  // The value stamped `revision` for which `accept` holds (e.g. the same attribute name), or null.
  template <class Accept>
  std::shared_ptr<const T> load_if(std::uint64_t revision, Accept&& accept) const {
    std::shared_lock<std::shared_mutex> lk(mu_);
    if (value_ && stamp_ == revision && accept(*value_)) return value_;
    return nullptr;
  }
  std::shared_ptr<const T> load(std::uint64_t revision) const {
    return load_if(revision, [](const T&) { return true; });
  }

  void publish(std::uint64_t revision, std::shared_ptr<T> value) {
    std::unique_lock<std::shared_mutex> lk(mu_);
    stamp_ = revision;
    value_ = std::move(value);
  }

  // Complexity: one shared-lock probe; `build` runs only on a miss, outside the lock.
  template <class Build>
  std::shared_ptr<const T> get_or_build(std::uint64_t revision, Build&& build) {
    if (auto hit = load(revision)) return hit;
    auto built = std::make_shared<T>(build());
    publish(revision, built);
    return built;
  }

  void clear() {
    std::unique_lock<std::shared_mutex> lk(mu_);
    value_.reset();
  }

  // Exclusive access only: empties the cell without locking, as a fresh cell would be.
  void reset_exclusive() noexcept { value_.reset(); }
  // Exclusive access only: whether any entry, current or stale, is held.
  bool holds_value_exclusive() const noexcept { return value_ != nullptr; }

  // Exclusive access only (a mutator patching the entry in place): the current value if stamped
  // `revision`, copied first when a reader still holds it; null otherwise. The caller restamps with
  // `restamp` after patching.
  T* patch_exclusive(std::uint64_t revision) {
    if (!value_ || stamp_ != revision) return nullptr;
    if (value_.use_count() > 1) value_ = std::make_shared<T>(*value_);
    return value_.get();
  }
  void restamp(std::uint64_t revision) { stamp_ = revision; }

 private:
  mutable std::shared_mutex mu_;
  std::uint64_t instance_ = next_cell_instance();
  std::uint64_t stamp_ = 0;
  std::shared_ptr<T> value_;  // handed out as pointers to const
};

}  // namespace qvx_classes::detail
