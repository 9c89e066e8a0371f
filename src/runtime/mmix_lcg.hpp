#pragma once
// The 64-bit linear congruential stream of Knuth's MMIX (multiplier 6364136223846793005, increment
// 1442695040888963407, arithmetic modulo 2^64), started at seed + 1. The stochastic block model and
// the double edge swap draw from it; each keeps its own reading of a step's word.

#include <cstdint>

namespace qvx::runtime {

class MmixLcg {
 public:
  explicit constexpr MmixLcg(std::uint64_t seed) noexcept : state_(seed + 1) {}
  // Advances once and returns the new state word.
  constexpr std::uint64_t next() noexcept {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return state_;
  }
  constexpr std::uint64_t state() const noexcept { return state_; }

 private:
  std::uint64_t state_;
};

}  // namespace qvx::runtime
