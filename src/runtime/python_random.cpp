/*
 * Seeds, regenerates and draws in bulk from a block of 624 state words. mti_ is the index of the
 * next unused word, and each output tempers one word. Once mti_ reaches 624, twist() renews the
 * whole block in place and sets it back to 0, so seeding ends with mti_ at 624 to force a twist
 * before the first output.
 */
#include "runtime/python_random.hpp"


namespace qvx::runtime {

namespace {
constexpr int kM = 397;
constexpr std::uint32_t kMatrixA = 0x9908b0dfu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7fffffffu;
}  // namespace

PythonRandom::PythonRandom(std::uint64_t seed) noexcept : seed_(seed) {
  const std::uint32_t words[2] = {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
  // The key length matters to the stream: a seed of 5 is passed as [5], not as [5, 0].
  init_by_array(std::span<const std::uint32_t>(words, seed > 0xffffffffull ? 2 : 1));
}

PythonRandom::PythonRandom(std::span<const std::uint32_t> key) noexcept { init_by_array(key); }

PythonRandom PythonRandom::from_state(const Words& words, std::uint32_t position) noexcept {
  PythonRandom r;
  r.mt_ = words;
  // A larger position is cut to 624, which makes the next draw begin with a twist.
  r.mti_ = static_cast<int>(position > static_cast<std::uint32_t>(kN) ? kN : position);
  r.imported_ = true;
  return r;
}

std::string PythonRandom::seed_label() const { return imported_ ? std::string("<state>") : std::to_string(seed_); }

void PythonRandom::init_genrand(std::uint32_t s) noexcept {
  mt_[0] = s;
  for (int i = 1; i < kN; ++i)
    mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  mti_ = kN;
}

void PythonRandom::init_by_array(std::span<const std::uint32_t> key) noexcept {
  init_genrand(19650218u);
  const std::size_t len = key.size();
  int i = 1;
  std::size_t j = 0;
  // Runs long enough to cover every state word and every key word, whichever are more; the shorter
  // side wraps round.
  for (std::size_t k = (static_cast<std::size_t>(kN) > len ? kN : len); k != 0; --k) {
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<std::uint32_t>(j);
    ++i;
    ++j;
    if (i >= kN) {
      mt_[0] = mt_[kN - 1];
      i = 1;
    }
    if (j >= len) j = 0;
  }
  for (int k = kN - 1; k != 0; --k) {
    // i carries on from the first loop. With a one-word key that loop makes 624 steps from 1 and
    // leaves i at 2.
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - static_cast<std::uint32_t>(i);
    ++i;
    if (i >= kN) {
      mt_[0] = mt_[kN - 1];
      i = 1;
    }
  }
  mt_[0] = 0x80000000u;  // the state is never all zero
  mti_ = kN;
}

void PythonRandom::randbelow_run(std::uint32_t n, std::uint32_t* out, std::size_t count) noexcept {
  if (n == 0) {
    for (std::size_t i = 0; i < count; ++i) out[i] = 0;
    return;
  }
  // Without this return the loop below would write out[0] before testing the count.
  if (count == 0) return;
  // getrandbits(k) for k = bit_length(n) <= 32 is one output's top k bits.
  const unsigned shift = 32 - static_cast<unsigned>(std::bit_width(n));
  std::size_t k = 0;
  while (true) {
    if (mti_ >= kN) twist();
    for (int i = mti_; i < kN; ++i) {
      // Every try is written; only an accepted one moves the end on.
      const std::uint32_t r = temper(mt_[static_cast<std::size_t>(i)]) >> shift;
      out[k] = r;
      // For n = 5 the tries are 3 bits wide. A 6 is written but k stays, so the next try
      // overwrites it.
      k += r < n ? 1 : 0;
      if (k == count) {
        // The rest of the block stays available to the next draw.
        mti_ = i + 1;
        return;
      }
    }
    mti_ = kN;
  }
}

void PythonRandom::twist() noexcept {
  int kk = 0;
  for (; kk < kN - kM; ++kk) {
    const std::uint32_t y = (mt_[kk] & kUpperMask) | (mt_[kk + 1] & kLowerMask);
    mt_[kk] = mt_[kk + kM] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  }
  for (; kk < kN - 1; ++kk) {
    const std::uint32_t y = (mt_[kk] & kUpperMask) | (mt_[kk + 1] & kLowerMask);
    // From kk = 227 the partner index wraps, starting at word 0, which this pass has already
    // renewed.
    mt_[kk] = mt_[kk + (kM - kN)] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  }
  const std::uint32_t y = (mt_[kN - 1] & kUpperMask) | (mt_[0] & kLowerMask);
  mt_[kN - 1] = mt_[kM - 1] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  mti_ = 0;
}

}  // namespace qvx::runtime
