/*
 * Stores the process-wide poll that UnlockedInterruptTicker loads; while it is null, nothing is
 * checked.
 */
#include "runtime/interrupt_unlocked.hpp"

namespace qvx::runtime {

namespace detail {
std::atomic<InterruptPoll> g_unlocked_interrupt_poll{nullptr};
}

void set_unlocked_interrupt_poll(InterruptPoll poll) noexcept {
  detail::g_unlocked_interrupt_poll.store(poll, std::memory_order_relaxed);
}

}  // namespace qvx::runtime
