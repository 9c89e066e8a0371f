/*
 * Sizes ranges by the pool's thread count and hands them to TBB.
 */
#include "runtime/pool_split.hpp"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace qvx::runtime {

std::size_t pool_thread_count() noexcept {
  return static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
}

void split_over_pool(std::size_t count, const std::function<void(std::size_t, std::size_t)>& run) {
  // 1000 items on 8 threads give a grain of 125. With 5 items the division gives 0, which is
  // raised to 1 because a blocked_range needs a positive grain.
  const std::size_t grain = std::max<std::size_t>(1, count / pool_thread_count());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, grain),
                    [&](const tbb::blocked_range<std::size_t>& part) { run(part.begin(), part.end()); },
                    tbb::auto_partitioner());
}

}  // namespace qvx::runtime
