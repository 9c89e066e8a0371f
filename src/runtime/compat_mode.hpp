#pragma once
// Compatibility modes and decision actions, and the two mode settings that decide the mode of every
// new graph: one byte for the process, an optional override per thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qvx::runtime {

enum class CompatibilityMode : std::uint8_t { strict = 0, hardened = 1 };
enum class DecisionAction : std::uint8_t { allow = 0, full_validate = 1, fail_closed = 2 };

// The lower-case names, used wherever a mode or action is shown or stored.
constexpr std::string_view mode_text(CompatibilityMode m) noexcept {
  return m == CompatibilityMode::hardened ? std::string_view("hardened") : std::string_view("strict");
}
constexpr std::string_view action_text(DecisionAction a) noexcept {
  switch (a) {
    case DecisionAction::allow: return "allow";
    case DecisionAction::full_validate: return "full_validate";
    case DecisionAction::fail_closed: break;
  }
  return "fail_closed";
}

// Exact, case-sensitive names; nullopt for anything else.
std::optional<CompatibilityMode> mode_from_text(std::string_view s) noexcept;
std::optional<DecisionAction> action_from_text(std::string_view s) noexcept;

// Process-wide mode: a relaxed atomic byte, strict at load, readable from any thread.
CompatibilityMode process_compatibility_mode() noexcept;
void set_process_compatibility_mode(CompatibilityMode m) noexcept;

// The calling thread's override; nullopt when unset (every new thread starts unset).
std::optional<CompatibilityMode> thread_compatibility_mode() noexcept;
void set_thread_compatibility_mode(std::optional<CompatibilityMode> m) noexcept;

// The thread override when set, else the process-wide mode.
CompatibilityMode effective_compatibility_mode() noexcept;

// Absent gives the effective mode; "strict" or "hardened" give that mode; anything else raises
// ValueError "invalid compatibility mode `X`, expected 'strict' or 'hardened'".
CompatibilityMode parse_compatibility_mode(std::optional<std::string_view> text);

// The mode entry of a pickled graph's state: "strict" or "hardened", else ValueError
// "unknown compatibility mode `X` in graph state".
CompatibilityMode parse_state_compatibility_mode(std::string_view text);

}  // namespace qvx::runtime
