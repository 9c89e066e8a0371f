// The order of integer names' decimal texts (which orients every edge between integer names),
// computed from the numbers, against the texts compared byte by byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "classes/detail/decimal_order.hpp"

namespace {

using qvx_classes::detail::decimal_text_sorts_at_or_before;

bool texts_at_or_before(std::uint64_t s, std::uint64_t t) { return std::to_string(s) <= std::to_string(t); }

// The values where lengths change, prefixes meet and the padding reaches its widest.
std::vector<std::uint64_t> edge_values() {
  std::vector<std::uint64_t> out = {0, 1, 2, 5, 19, 21, 101, 110, 123, 1230, 1234, 12340, 4294967295ULL, 4294967294ULL,
                                    429496729ULL, 42949672ULL, 999999999ULL, 1000000001ULL, 3999999999ULL};
  for (std::uint64_t p = 1; p <= 1000000000ULL; p *= 10) {
    out.push_back(p);
    out.push_back(p - 1);
    out.push_back(p + 1);
    out.push_back(9 * p);
  }
  return out;
}

TEST(DecimalTextOrder, EveryPairOfEdgeValuesAsTheTextsSort) {
  const auto values = edge_values();
  for (const std::uint64_t s : values)
    for (const std::uint64_t t : values)
      ASSERT_EQ(decimal_text_sorts_at_or_before(s, t), texts_at_or_before(s, t)) << s << " vs " << t;
}

TEST(DecimalTextOrder, SeededPairsOfEveryLengthAsTheTextsSort) {
  std::mt19937_64 rnd(20261220);
  // Each side of a pair draws its own length, so prefixes and equal lengths both come often; a
  // third of the pairs are prefixes of each other on purpose (t = s * 10^k + r).
  for (int i = 0; i < 300000; ++i) {
    auto draw = [&] {
      const int digits = 1 + static_cast<int>(rnd() % 10);
      const std::uint64_t top = digits == 10 ? 4294967296ULL : qvx_classes::detail::kDecimalPowers[digits];
      return rnd() % top;
    };
    const std::uint64_t s = draw();
    std::uint64_t t = draw();
    if (i % 3 == 0) {
      const int k = static_cast<int>(rnd() % 3);
      const std::uint64_t scale = qvx_classes::detail::kDecimalPowers[k];
      const std::uint64_t longer = s * scale + rnd() % scale;
      if (longer < 4294967296ULL) t = longer;
    }
    ASSERT_EQ(decimal_text_sorts_at_or_before(s, t), texts_at_or_before(s, t)) << s << " vs " << t;
    ASSERT_EQ(decimal_text_sorts_at_or_before(t, s), texts_at_or_before(t, s)) << t << " vs " << s;
    // Distinct numbers have distinct texts: exactly one of the two sorts first.
    if (s != t)
      ASSERT_NE(decimal_text_sorts_at_or_before(s, t), decimal_text_sorts_at_or_before(t, s)) << s << " vs " << t;
  }
}

}  // namespace
