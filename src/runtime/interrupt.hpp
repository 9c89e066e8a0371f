#pragma once
// Pending signals for long native loops that run with the interpreter lock held: the binding layer
// installs a poll (the interpreter's signal check) and a loop asks it every so often; when a
// signal's handler raised, the loop unwinds with Interrupted and the boundary hands the exception
// the handler set (KeyboardInterrupt for Ctrl-C) to the caller. Without a poll (native tests, or a
// thread without the lock) nothing is checked.

#include <atomic>
#include <cstdint>

namespace qvx::runtime {

// Thrown where a poll reported a raised signal handler; the interpreter's exception is already set.
struct Interrupted {};

// True when a signal's handler raised (its exception is then set).
using InterruptPoll = bool (*)() noexcept;
void set_interrupt_poll(InterruptPoll poll) noexcept;

namespace detail {
extern std::atomic<InterruptPoll> g_interrupt_poll;
}

// Asks the poll now; throws Interrupted when it reports a raised handler.
inline void check_interrupt() {
  if (const InterruptPoll poll = detail::g_interrupt_poll.load(std::memory_order_relaxed); poll != nullptr && poll())
    throw Interrupted{};
}

// A loop's counter: every 2^14 steps (a few milliseconds of the slowest loops) it asks the poll.
class InterruptTicker {
 public:
  void tick() {
    if ((++steps_ & 0x3FFFu) == 0) check_interrupt();
  }
  // `n` steps at once (a row of work).
  void advance(std::uint64_t n) {
    const std::uint64_t before = steps_;
    steps_ += n;
    if ((before >> 14) != (steps_ >> 14)) check_interrupt();
  }

 private:
  std::uint64_t steps_ = 0;
};

}  // namespace qvx::runtime
