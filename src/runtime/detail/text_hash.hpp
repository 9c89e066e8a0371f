#pragma once
// The one hash of key texts shared by the node name index, the node display map and the batch
// staging tables, so that a batch hashes each key once and hands the hash to all three.
//
// Inline and multiply-folded: keys are mostly a few to a few dozen bytes, read here in one or two
// overlapping words each, where the library's byte hash was an out-of-line call that cost a named
// grid a tenth of its build. Every 64 bits of the result depend on every byte and on the length;
// the tables use the low bits (bucket and tag), which the fold mixes as well as the high ones.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace qvx::runtime::detail {

namespace text_hash_detail {

inline std::uint64_t load64(const char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline std::uint64_t load32(const char* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// The 128-bit product's two halves folded into one.
inline std::uint64_t fold_mul(std::uint64_t a, std::uint64_t b) noexcept {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

inline constexpr std::uint64_t kMix0 = 0xa0761d6478bd642fULL;
inline constexpr std::uint64_t kMix1 = 0xe7037ed1a0b428dbULL;
inline constexpr std::uint64_t kMix2 = 0x8ebc6af09c88c6e3ULL;

}  // namespace text_hash_detail

inline std::uint64_t text_hash(std::string_view s) noexcept {
  using namespace text_hash_detail;
  const char* p = s.data();
  const std::size_t n = s.size();
  std::uint64_t seed = kMix2;
  std::uint64_t a = 0, b = 0;
  if (n <= 16) {
    if (n >= 4) {
      // Four 4-byte reads, overlapping for lengths under 16, cover every byte.
      const std::size_t q = (n >> 3) << 2;
      a = (load32(p) << 32) | load32(p + q);
      b = (load32(p + n - 4) << 32) | load32(p + n - 4 - q);
    } else if (n > 0) {
      const auto u = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
      a = (u(0) << 16) | (u(n >> 1) << 8) | u(n - 1);
    }
  } else {
    std::size_t left = n;
    for (; left > 16; left -= 16, p += 16) seed = fold_mul(load64(p) ^ kMix1, load64(p + 8) ^ seed);
    // The last 16 bytes, overlapping the block before them when fewer are left.
    a = load64(p + left - 16);
    b = load64(p + left - 8);
  }
  return fold_mul(kMix0 ^ n, fold_mul(a ^ kMix1, b ^ seed));
}

}  // namespace qvx::runtime::detail
