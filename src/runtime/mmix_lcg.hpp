#pragma once
// The 64-bit linear congruential stream of Knuth's MMIX (multiplier 6364136223846793005, increment
// 1442695040888963407, arithmetic modulo 2^64), started at seed + 1. The stochastic block model and
// the double edge swap draw from it; each keeps its own reading of a step's word.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvx::runtime {

class MmixLcg {
 public:
  static constexpr std::uint64_t kMul = 6364136223846793005ull;
  static constexpr std::uint64_t kInc = 1442695040888963407ull;

  explicit constexpr MmixLcg(std::uint64_t seed) noexcept : state_(seed + 1) {}
  // Advances once and returns the new state word.
  constexpr std::uint64_t next() noexcept {
    state_ = state_ * kMul + kInc;
    return state_;
  }
  constexpr std::uint64_t state() const noexcept { return state_; }
  constexpr void set_state(std::uint64_t s) noexcept { state_ = s; }

  // j steps at once: x -> a x + c (modulo 2^64).
  struct Jump {
    std::uint64_t a, c;
    constexpr std::uint64_t apply(std::uint64_t x) const noexcept { return a * x + c; }
  };
  // The jumps of 1 .. K steps.
  template <std::size_t K>
  static constexpr std::array<Jump, K> jumps() noexcept {
    std::array<Jump, K> out{};
    Jump j{kMul, kInc};
    for (std::size_t i = 0; i < K; ++i) {
      out[i] = j;
      j = Jump{j.a * kMul, j.c * kMul + kInc};
    }
    return out;
  }

 private:
  std::uint64_t state_;
};

}  // namespace qvx::runtime
