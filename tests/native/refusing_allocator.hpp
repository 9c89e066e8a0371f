#pragma once
// The test program's allocator, which a test can tell to refuse plain allocations of its thread:
// all of them (Refused), or every one after the first `n` (AllocationBudget), so that a sweep over n
// fails an operation at each of its allocations in turn.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "runtime/error.hpp"

namespace qvx_test {

// Negative: no budget. Otherwise the number of plain allocations this thread may still make.
extern thread_local std::int64_t allocations_left;

// Refuses every plain allocation of this thread while it lives.
struct Refused {
  Refused() { allocations_left = 0; }
  ~Refused() { allocations_left = -1; }
  Refused(const Refused&) = delete;
  Refused& operator=(const Refused&) = delete;
};

// Lets this thread make `n` more plain allocations while it lives; `exhausted()` tells whether one
// was refused.
struct AllocationBudget {
  explicit AllocationBudget(std::int64_t n) { allocations_left = n; }
  ~AllocationBudget() { allocations_left = -1; }
  AllocationBudget(const AllocationBudget&) = delete;
  AllocationBudget& operator=(const AllocationBudget&) = delete;
  void end() { allocations_left = -1; }
};

// Calls op() with this thread's allocations refused after the first `budget`: whether it ran short
// (std::bad_alloc, or the module's memory error; any other error of the module fails the test).
template <class Op>
bool runs_short(std::int64_t budget, Op&& op) {
  AllocationBudget b(budget);
  try {
    op();
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const qvx::Error& e) {
    b.end();
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory) << e.what();
    return true;
  }
  return false;
}

// Calls attempt(budget, done) for budget 0, 1, ... until it sets `done` (its call succeeded) or a
// failure is seen: each attempt makes its own object, runs the call through runs_short and checks
// what the call left.
template <class Attempt>
void sweep_budgets(const std::string& what, Attempt&& attempt) {
  for (std::int64_t budget = 0;; ++budget) {
    bool done = false;
    attempt(budget, done);
    if (testing::Test::HasFailure() || done) return;
    ASSERT_LT(budget, 100000) << what << " never succeeded";
  }
}

}  // namespace qvx_test
