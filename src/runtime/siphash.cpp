/*
 * Computes a keyed 64-bit hash by absorbing the input eight bytes at a time into four state words,
 * then a closing word with the leftover bytes and the length, and finally mixing and folding the
 * state.
 */
#include "runtime/siphash.hpp"

namespace qvx::runtime {

namespace {

// `b` must lie in 1..63: at 0 the right shift would be by 64, which is undefined.
inline std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() noexcept {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

}  // namespace

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, const void* data,
                      std::size_t len) noexcept {
  const auto* in = static_cast<const std::uint8_t*>(data);
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  // For len 13, whole is 8: one full word is absorbed and five bytes are left for the last.
  const std::size_t whole = len - len % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    // Assembling by shifts gives the same word on either byte order and needs no aligned input.
    for (int j = 0; j < 8; ++j) m |= static_cast<std::uint64_t>(in[i + j]) << (8 * j);
    s.v3 ^= m;
    for (int r = 0; r < c_rounds; ++r) s.round();
    s.v0 ^= m;
  }
  // The last word carries the remaining bytes and the length's low byte at the top.
  std::uint64_t b = static_cast<std::uint64_t>(len) << 56;
  // At most seven bytes remain, so the highest shift is 48 and the length byte stays untouched.
  for (std::size_t j = 0; j < len % 8; ++j) b |= static_cast<std::uint64_t>(in[whole + j]) << (8 * j);
  s.v3 ^= b;
  for (int r = 0; r < c_rounds; ++r) s.round();
  s.v0 ^= b;
  s.v2 ^= 0xff;
  for (int r = 0; r < d_rounds; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace qvx::runtime
