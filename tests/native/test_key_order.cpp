// The total-order keys of doubles and the stable radix sort of keyed pairs, against a comparison
// sort of the same items.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "algorithms/common/key_order.hpp"

namespace {

using qvx::algo::from_total_order_key;
using qvx::algo::KeyedPair;
using qvx::algo::stable_sort_by_key;
using qvx::algo::total_order_key;

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

TEST(KeyOrder, KeysFollowTheTotalOrderAndInvert) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In total order: −NaN, −inf, −max, −1, −denormal, −0.0, +0.0, +denormal, 1, max, +inf, +NaN.
  const std::vector<double> ordered = {-nan, -inf, -std::numeric_limits<double>::max(), -1.0,
                                       -std::numeric_limits<double>::denorm_min(), -0.0, 0.0,
                                       std::numeric_limits<double>::denorm_min(), 1.0,
                                       std::numeric_limits<double>::max(), inf, nan};
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i)
    EXPECT_LT(total_order_key(ordered[i]), total_order_key(ordered[i + 1])) << i;
  for (const double x : ordered) EXPECT_EQ(bits(from_total_order_key(total_order_key(x))), bits(x));
}

TEST(KeyOrder, RadixSortMatchesAStableComparisonSort) {
  std::mt19937_64 rng(7);
  // Sizes around the empty and single cases, and key sets that vary in few or all digits: the
  // skipped passes must not reorder anything.
  const std::vector<std::uint64_t> masks = {0x0, 0x7, 0xFFF0000000000000ULL, 0x00000FFFFF000000ULL, ~0ULL};
  for (const std::size_t n : {0u, 1u, 2u, 17u, 5000u})
    for (const std::uint64_t mask : masks) {
      std::vector<KeyedPair> items(n);
      for (std::size_t i = 0; i < n; ++i)
        items[i] = {rng() & mask, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(rng())};
      std::vector<KeyedPair> want = items;
      std::stable_sort(want.begin(), want.end(), [](const KeyedPair& a, const KeyedPair& b) { return a.key < b.key; });
      stable_sort_by_key(items);
      ASSERT_EQ(items.size(), want.size());
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(items[i].key, want[i].key) << n << " " << mask << " " << i;
        EXPECT_EQ(items[i].a, want[i].a) << n << " " << mask << " " << i;
        EXPECT_EQ(items[i].b, want[i].b) << n << " " << mask << " " << i;
      }
    }
}

TEST(KeyOrder, DoubleKeysSortLikeTheirValues) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> d(-1e3, 1e3);
  std::vector<KeyedPair> items;
  std::vector<double> values;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    const double x = i % 5 == 0 ? std::round(d(rng)) : d(rng);  // many ties
    values.push_back(x);
    items.push_back({total_order_key(x), i, 0});
  }
  stable_sort_by_key(items);
  for (std::size_t i = 1; i < items.size(); ++i) {
    const double a = values[items[i - 1].a], b = values[items[i].a];
    ASSERT_LE(a, b);
    if (a == b) {
      ASSERT_LT(items[i - 1].a, items[i].a);
    }
  }
}

}  // namespace
