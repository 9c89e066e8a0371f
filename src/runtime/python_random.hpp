#pragma once
// PythonRandom: the interpreter's `random.Random` generator, draw for draw. A Mersenne Twister
// (MT19937) seeded from an integer as the interpreter seeds it (init_by_array over the integer's
// 32-bit words, least significant first), with its `random()`, `getrandbits(k)` and `_randbelow(n)`.
// Kernels and generators draw from it without the interpreter lock; the state is a plain value.

#include <array>
#include <cstdint>
#include <span>

namespace qvx::runtime {

class PythonRandom {
 public:
  // Seeded as `random.Random(seed)` for a non-negative integer seed below 2^64: the key is [seed]
  // below 2^32 (0 gives [0]), else its two 32-bit words.
  explicit PythonRandom(std::uint64_t seed) noexcept;
  // Seeded by init_by_array over `key` (at least one word).
  explicit PythonRandom(std::span<const std::uint32_t> key) noexcept;

  // One 32-bit output of the twister.
  std::uint32_t next_u32() noexcept;
  // A float in [0, 1) from two outputs: ((a >> 5) * 2^26 + (b >> 6)) * 2^-53.
  double random() noexcept;
  // k in 1 .. 64 random bits, built from the least significant word up.
  std::uint64_t getrandbits(unsigned k) noexcept;
  // Uniform in [0, n) for n >= 1, by rejection over bit_length(n) bits, as `_randbelow`; 0 for n = 0.
  std::uint64_t randbelow(std::uint64_t n) noexcept;

 private:
  static constexpr int kN = 624;
  void init_genrand(std::uint32_t s) noexcept;
  void init_by_array(std::span<const std::uint32_t> key) noexcept;
  void twist() noexcept;

  std::array<std::uint32_t, kN> mt_{};
  int mti_ = kN + 1;
};

}  // namespace qvx::runtime
