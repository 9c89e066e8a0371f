#pragma once
// The test program's allocator, which a test can tell to refuse plain allocations of its thread:
// all of them (Refused), or every one after the first `n` (AllocationBudget), so that a sweep over n
// fails an operation at each of its allocations in turn.

#include <cstdint>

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

}  // namespace qvx_test
