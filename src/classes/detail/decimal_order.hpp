#pragma once
// The byte-wise order of the decimal texts of two numbers, computed from the numbers: the order of
// integer node names, which orients every new edge between them.

#include <cstdint>

namespace qvx_classes::detail {

inline constexpr std::uint64_t kDecimalPowers[20] = {1ULL,
                                                     10ULL,
                                                     100ULL,
                                                     1000ULL,
                                                     10000ULL,
                                                     100000ULL,
                                                     1000000ULL,
                                                     10000000ULL,
                                                     100000000ULL,
                                                     1000000000ULL,
                                                     10000000000ULL,
                                                     100000000000ULL,
                                                     1000000000000ULL,
                                                     10000000000000ULL,
                                                     100000000000000ULL,
                                                     1000000000000000ULL,
                                                     10000000000000000ULL,
                                                     100000000000000000ULL,
                                                     1000000000000000000ULL,
                                                     10000000000000000000ULL};

// The digit count from the bit length, no division loop.
inline int decimal_digits(std::uint64_t v) noexcept {
  // v | 1 has the digits of v (10^k is even) and no zero; t = floor(bits log10 2) is the digits
  // less one, or the digits themselves when v sits below 10^t.
  const std::uint64_t w = v | 1;
  const int t = ((64 - __builtin_clzll(w)) * 1233) >> 12;
  return t + 1 - (w < kDecimalPowers[t] ? 1 : 0);
}

// Whether the text of s sorts at or before the text of t, both below 2^32. Of two lengths, the
// longer text's prefix of the shorter length decides; equal to it, the shorter text (a proper
// prefix) sorts first. The scale stays below 10^10, so the products fit and need no division.
inline bool decimal_text_sorts_at_or_before(std::uint64_t s, std::uint64_t t) noexcept {
  const int ds = decimal_digits(s), dt = decimal_digits(t);
  if (ds == dt) return s <= t;
  if (ds < dt) return s * kDecimalPowers[dt - ds] <= t;
  return s < t * kDecimalPowers[ds - dt];
}

}  // namespace qvx_classes::detail
