#pragma once
// The execution arm that the bench-only entry points let a caller force: the kernel's own choice,
// one task per source, or fixed chunks of sources.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qvx::algo {

enum class ParallelArm : std::uint8_t { Auto = 0, PerSource = 1, Chunked = 2 };

// Exact, case-sensitive match of the whole text; nullopt for anything else.
constexpr std::optional<ParallelArm> parallel_arm_from_text(std::string_view text) noexcept {
  if (text == "auto") return ParallelArm::Auto;
  if (text == "persource") return ParallelArm::PerSource;
  if (text == "chunked") return ParallelArm::Chunked;
  return std::nullopt;
}

}  // namespace qvx::algo
