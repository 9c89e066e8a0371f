#pragma once
// Work started on the worker pool while the starting thread goes on with work of its own (work
// that must stay on it, such as reading Python objects with the interpreter lock held).

#include <functional>
#include <memory>

namespace qvx::runtime {

// `work` runs on the pool (its own data-parallel steps on the pool as usual); wait() joins it, the
// waiting thread helping with what is left, and rethrows what it threw. The destructor waits as
// well, dropping any error, so nothing the work reads goes away under it.
class PoolTask {
 public:
  explicit PoolTask(std::function<void()> work);
  PoolTask(const PoolTask&) = delete;
  PoolTask& operator=(const PoolTask&) = delete;
  ~PoolTask();
  void wait();

 private:
  struct Group;
  std::unique_ptr<Group> group_;
  bool waited_ = false;
};

}  // namespace qvx::runtime
