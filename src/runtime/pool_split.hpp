#pragma once
// Splitting index ranges over the worker pool, for every layer that runs data-parallel work.

#include <cstddef>
#include <functional>

namespace qvx::runtime {

// The thread count of the pool the calling thread belongs to (else the global pool), at least 1.
std::size_t pool_thread_count() noexcept;

// run(begin, end) over disjoint ranges covering [0, count), on the worker pool (the calling
// thread's arena); each range is one call, so a range can own its scratch.
void split_over_pool(std::size_t count, const std::function<void(std::size_t, std::size_t)>& run);

}  // namespace qvx::runtime
