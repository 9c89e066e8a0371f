#pragma once
// Pending signals for long native loops that run without the interpreter lock (the readers' text
// parsing): every 2^16 steps the loop asks a poll that takes the lock for a moment, runs the signal
// check and lets the lock go again; a raised handler unwinds the loop as Interrupted, as under the
// lock. Only for loops that hold no native lock and touch no interpreter object (the handler runs
// in between). A thread with no interpreter state (a pool worker) and native tests check nothing.

#include <atomic>
#include <cstdint>

#include "runtime/interrupt.hpp"

namespace qvx::runtime {

void set_unlocked_interrupt_poll(InterruptPoll poll) noexcept;

namespace detail {
extern std::atomic<InterruptPoll> g_unlocked_interrupt_poll;
}

class UnlockedInterruptTicker {
 public:
  void tick() {
    if ((++steps_ & 0xFFFFu) == 0) check();
  }

 private:
  static void check() {
    const InterruptPoll poll = detail::g_unlocked_interrupt_poll.load(std::memory_order_relaxed);
    if (poll != nullptr && poll()) throw Interrupted{};
  }
  std::uint64_t steps_ = 0;
};

}  // namespace qvx::runtime
