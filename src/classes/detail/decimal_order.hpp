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

// A key of v below 2^32 whose order is the byte-wise order of the decimal texts: the text padded
// with zeros to ten digits, then its length (equal padded texts mean one text is a prefix of the
// other, and the shorter sorts first). Below 10^10 the padded number times 16 fits in 64 bits.
inline std::uint64_t decimal_text_key(std::uint64_t v) noexcept {
  const int d = decimal_digits(v);
  return ((v * kDecimalPowers[10 - d]) << 4) | static_cast<std::uint64_t>(d);
}

// Whether the text of s sorts at or before the text of t, both below 2^32. One compare of two
// keys, no branch on the lengths: edges between random integer names mispredicted that branch
// once in every few edges.
inline bool decimal_text_sorts_at_or_before(std::uint64_t s, std::uint64_t t) noexcept {
  return decimal_text_key(s) <= decimal_text_key(t);
}

}  // namespace qvx_classes::detail
