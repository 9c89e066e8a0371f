/*
 * Turns names into modes and actions, and keeps the two settings that choose a mode: an atomic
 * byte for the process and a thread-local byte that can override it. A lookup tries the thread's
 * byte first and falls back to the process's. The two parsers raise an error for an unknown name,
 * while the plain text lookups report it as nullopt.
 */
#include "runtime/compat_mode.hpp"

#include <atomic>
#include <string>

#include "runtime/error.hpp"

namespace qvx::runtime {

namespace {

// Lies outside the enum's values 0 and 1, so one byte can hold either a mode or the unset state.
constexpr std::uint8_t kUnset = 2;

// No ordering with other data is needed: a graph reads the byte once when it is made.
std::atomic<std::uint8_t> g_process_mode{0};
thread_local std::uint8_t t_thread_mode = kUnset;

}  // namespace

std::optional<CompatibilityMode> mode_from_text(std::string_view s) noexcept {
  if (s == "strict") return CompatibilityMode::strict;
  if (s == "hardened") return CompatibilityMode::hardened;
  return std::nullopt;
}

std::optional<DecisionAction> action_from_text(std::string_view s) noexcept {
  if (s == "allow") return DecisionAction::allow;
  if (s == "full_validate") return DecisionAction::full_validate;
  if (s == "fail_closed") return DecisionAction::fail_closed;
  return std::nullopt;
}

CompatibilityMode process_compatibility_mode() noexcept {
  return g_process_mode.load(std::memory_order_relaxed) == 1 ? CompatibilityMode::hardened
                                                             : CompatibilityMode::strict;
}

void set_process_compatibility_mode(CompatibilityMode m) noexcept {
  g_process_mode.store(static_cast<std::uint8_t>(m), std::memory_order_relaxed);
}

std::optional<CompatibilityMode> thread_compatibility_mode() noexcept {
  if (t_thread_mode == kUnset) return std::nullopt;
  return static_cast<CompatibilityMode>(t_thread_mode);
}

void set_thread_compatibility_mode(std::optional<CompatibilityMode> m) noexcept {
  t_thread_mode = m ? static_cast<std::uint8_t>(*m) : kUnset;
}

CompatibilityMode effective_compatibility_mode() noexcept {
  if (auto m = thread_compatibility_mode()) return *m;
  return process_compatibility_mode();
}

CompatibilityMode parse_compatibility_mode(std::optional<std::string_view> text) {
  // Only absent text defers to the settings; an empty text matches no name and is refused.
  if (!text) return effective_compatibility_mode();
  if (auto m = mode_from_text(*text)) return *m;
  qvx::value_error("invalid compatibility mode `" + std::string(*text) + "`, expected 'strict' or 'hardened'");
}

CompatibilityMode parse_state_compatibility_mode(std::string_view text) {
  if (auto m = mode_from_text(text)) return *m;
  qvx::value_error("unknown compatibility mode `" + std::string(text) + "` in graph state");
}

}  // namespace qvx::runtime
