/*
 * Numbers graph states from one atomic counter.
 */
#include "runtime/graph_serial.hpp"

#include <atomic>

namespace qvx::runtime {

std::uint64_t next_graph_serial() noexcept {
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add returns the old value, hence the + 1; relaxed order still keeps each increment
  // unique.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace qvx::runtime
