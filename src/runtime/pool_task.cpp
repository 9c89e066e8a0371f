#include "runtime/pool_task.hpp"

#include <utility>

#include <tbb/task_group.h>

namespace qvx::runtime {

struct PoolTask::Group {
  tbb::task_group group;
};

PoolTask::PoolTask(std::function<void()> work) : group_(std::make_unique<Group>()) {
  group_->group.run(std::move(work));
}

PoolTask::~PoolTask() {
  if (waited_) return;
  try {
    group_->group.wait();
  } catch (...) {
    // The caller is leaving by an error of its own, or never asked for the work's result.
  }
}

void PoolTask::wait() {
  if (waited_) return;
  waited_ = true;
  group_->group.wait();
}

}  // namespace qvx::runtime
