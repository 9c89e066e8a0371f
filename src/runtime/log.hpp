#pragma once
// Native log records. The module installs one process-wide sink that forwards them to the
// interpreter's `logging`; without a sink, records are dropped.

#include <cstdint>
#include <string_view>

namespace qvx::runtime {

enum class LogLevel : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };

struct LogSink {
  // Cheap test done before a record's text is formatted.
  bool (*enabled)(LogLevel level, std::string_view target);
  void (*write)(LogLevel level, std::string_view target, std::string_view message);
};

// False when a sink is already installed (it can be installed once per process).
bool install_log_sink(const LogSink* sink) noexcept;
const LogSink* log_sink() noexcept;

inline bool log_enabled(LogLevel level, std::string_view target) {
  const LogSink* s = log_sink();
  return s != nullptr && s->enabled(level, target);
}

inline void log_write(LogLevel level, std::string_view target, std::string_view message) {
  if (const LogSink* s = log_sink()) s->write(level, target, message);
}

}  // namespace qvx::runtime
