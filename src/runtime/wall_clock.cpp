/*
 * Gives the system's real-time clock as whole milliseconds since the Unix epoch, or 0 on failure
 * or earlier times.
 */
#include <time.h>

#include "runtime/decision_record.hpp"

namespace qvx::runtime {

unsigned __int128 wall_clock_unix_ms() noexcept {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  return static_cast<unsigned __int128>(ts.tv_sec) * 1000u + static_cast<unsigned __int128>(ts.tv_nsec / 1000000);
}

}  // namespace qvx::runtime
