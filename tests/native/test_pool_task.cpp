// PoolTask: work started on the pool while the starting thread goes on, joined by wait() (which
// rethrows the work's error) or by the destructor (which drops it), never left running.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "runtime/error.hpp"
#include "runtime/pool_split.hpp"
#include "runtime/pool_task.hpp"

namespace {

using qvx::runtime::PoolTask;

// Work that takes a while and writes every cell of `out` with the pool's help, as the pairs pass does.
void slow_fill(std::vector<std::uint64_t>& out) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  qvx::runtime::split_over_pool(16, [&](std::size_t b, std::size_t e) {
    const std::size_t size = out.size() / 16;
    for (std::size_t k = b * size; k < e * size; ++k) out[k] = k;
  });
}

TEST(PoolTask, RunsBesideTheCallerAndIsJoinedByWait) {
  std::vector<std::uint64_t> out(1 << 16, 0);
  std::uint64_t mine = 0;
  PoolTask task([&] { slow_fill(out); });
  for (std::uint64_t k = 0; k < 1000; ++k) mine += k;  // the caller's own work meanwhile
  task.wait();
  task.wait();  // a second wait returns at once
  EXPECT_EQ(mine, 499500u);
  std::vector<std::uint64_t> want(out.size());
  std::iota(want.begin(), want.end(), 0);
  EXPECT_EQ(out, want);
}

TEST(PoolTask, TheDestructorWaitsForTheWork) {
  std::vector<std::uint64_t> out(1 << 16, 0);
  std::atomic<bool> done{false};
  {
    PoolTask task([&] {
      slow_fill(out);
      done.store(true);
    });
  }
  EXPECT_TRUE(done.load());
  EXPECT_EQ(out.back(), out.size() - 1);
}

TEST(PoolTask, WaitRethrowsTheWorksErrorAndTheDestructorDropsIt) {
  PoolTask thrown([] { qvx::internal_failure("from the pool"); });
  EXPECT_THROW(thrown.wait(), qvx::Error);
  std::atomic<bool> ran{false};
  EXPECT_NO_THROW({
    PoolTask dropped([&] {
      ran.store(true);
      qvx::internal_failure("never asked for");
    });
  });
  EXPECT_TRUE(ran.load());
}

}  // namespace
