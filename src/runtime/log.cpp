/*
 * Holds the sink pointer, which changes at most once, from null.
 */
#include "runtime/log.hpp"

#include <atomic>

namespace qvx::runtime {

namespace {
std::atomic<const LogSink*> g_sink{nullptr};
}

bool install_log_sink(const LogSink* sink) noexcept {
  const LogSink* expected = nullptr;
  // Release here pairs with the acquire in log_sink, so a thread that sees the pointer sees the
  // sink's contents.
  return g_sink.compare_exchange_strong(expected, sink, std::memory_order_acq_rel);
}

const LogSink* log_sink() noexcept { return g_sink.load(std::memory_order_acquire); }

}  // namespace qvx::runtime
