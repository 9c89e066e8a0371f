#pragma once
// PythonRandom: the interpreter's `random.Random` generator, draw for draw. A Mersenne Twister
// (MT19937) seeded from an integer as the interpreter seeds it (init_by_array over the integer's
// 32-bit words, least significant first), or taken over from a `random.Random` state (its 624 words
// and position) and handed back afterwards. Its draws are `random()`, `getrandbits(k)`,
// `_randbelow(n)`, `choice` and `shuffle`. Kernels and generators draw from it without the
// interpreter lock; the state is a plain value that lives inline (no allocation).

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace qvx::runtime {

class PythonRandom {
 public:
  static constexpr int kN = 624;
  using Words = std::array<std::uint32_t, kN>;

  // Seeded as `random.Random(seed)` for a non-negative integer seed below 2^64: the key is [seed]
  // below 2^32 (0 gives [0]), else its two 32-bit words.
  explicit PythonRandom(std::uint64_t seed) noexcept;
  static PythonRandom from_seed(std::uint64_t seed) noexcept { return PythonRandom(seed); }
  // Seeded by init_by_array over `key` (at least one word).
  explicit PythonRandom(std::span<const std::uint32_t> key) noexcept;
  // A stream taken over from a `random.Random` state; `position` must be at most 624 (624: the next
  // output regenerates the block first).
  static PythonRandom from_state(const Words& words, std::uint32_t position) noexcept;

  // One 32-bit output of the twister.
  std::uint32_t next_u32() noexcept {
    if (mti_ >= kN) twist();
    return temper(mt_[static_cast<std::size_t>(mti_++)]);
  }
  // A float in [0, 1) from two outputs: ((a >> 5) * 2^26 + (b >> 6)) * 2^-53.
  double random() noexcept {
    const std::uint32_t a = next_u32() >> 5;
    const std::uint32_t b = next_u32() >> 6;
    return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) * (1.0 / 9007199254740992.0);
  }
  // k in 1 .. 64 random bits, built from the least significant word up: the first output is the
  // low word, the second's top k - 32 bits the high part (as the interpreter does).
  std::uint64_t getrandbits(unsigned k) noexcept {
    if (k == 0) return 0;
    if (k <= 32) return next_u32() >> (32 - k);
    const std::uint64_t low = next_u32();
    const std::uint64_t high = next_u32() >> (64 - (k > 64 ? 64 : k));
    return low | (high << 32);
  }
  // Uniform in [0, n) for n >= 1, by rejection over bit_length(n) bits, as `_randbelow`; 0 for n = 0.
  // Inline: generators draw one per item in their inner loops.
  std::uint64_t randbelow(std::uint64_t n) noexcept {
    if (n == 0) return 0;
    const unsigned k = static_cast<unsigned>(std::bit_width(n));
    std::uint64_t r = getrandbits(k);
    while (r >= n) r = getrandbits(k);
    return r;
  }
  // randbelow(n) `count` times into out[0 .. count), for n below 2^32: the same values from the same
  // outputs, the stream left where the per-call draws leave it. A try's rejection costs no branch,
  // so a run is not slowed by the mispredictions of the per-call loop.
  void randbelow_run(std::uint32_t n, std::uint32_t* out, std::size_t count) noexcept;
  // seq[randbelow(len(seq))]; seq must not be empty.
  template <class T>
  T& choice(std::span<T> seq) noexcept {
    return seq[static_cast<std::size_t>(randbelow(seq.size()))];
  }
  // The interpreter's shuffle: for i from len - 1 down to 1 swap items i and randbelow(i + 1).
  template <class T>
  void shuffle(std::span<T> items) noexcept {
    for (std::size_t i = items.size(); i > 1; --i) {
      const std::size_t j = static_cast<std::size_t>(randbelow(i));
      using std::swap;
      swap(items[i - 1], items[j]);
    }
  }

  // What messages show after "seed=": the seed in decimal, or "<state>" for a taken-over stream.
  std::string seed_label() const;
  bool imported() const noexcept { return imported_; }
  // The state to hand back to a `random.Random`: the words and the position (0 .. 624).
  const Words& words() const noexcept { return mt_; }
  std::uint32_t position() const noexcept { return static_cast<std::uint32_t>(mti_); }

 private:
  PythonRandom() noexcept = default;
  void init_genrand(std::uint32_t s) noexcept;
  void init_by_array(std::span<const std::uint32_t> key) noexcept;
  void twist() noexcept;
  // A state word as the output it gives.
  static std::uint32_t temper(std::uint32_t y) noexcept {
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= (y >> 18);
    return y;
  }

  Words mt_{};
  int mti_ = kN + 1;
  std::uint64_t seed_ = 0;
  bool imported_ = false;
};

}  // namespace qvx::runtime
