/*
 * Checks a value column that holds int64 entries until one will not fit and then holds doubles,
 * and a sum that carries an exact integer beside its double. Sums reach the column through
 * push_sum, and the tests use values at the limits of both types.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "algorithms/exports/csr_values.hpp"

namespace {

using qvx::algo::CsrSum;
using qvx::algo::CsrValues;

// Fits int64, but two of them make 2^63, one more than the largest int64.
constexpr std::int64_t kTwo62 = std::int64_t{1} << 62;

TEST(CsrValues, StaysIntWhileValuesAreExactIntegers) {
  CsrValues v;
  v.push(3.0);
  v.push(-2.0);
  EXPECT_FALSE(v.is_float());
  EXPECT_EQ(v.ints(), (std::vector<std::int64_t>{3, -2}));
  v.push(2.5);
  EXPECT_TRUE(v.is_float());
  EXPECT_EQ(v.floats(), (std::vector<double>{3.0, -2.0, 2.5}));
  v.push_int(4);
  EXPECT_EQ(v.floats().back(), 4.0);
}

TEST(CsrValues, TwoToTheSixtyThreeAndNonFiniteValuesNeedDoubles) {
  for (const double w : {9223372036854775808.0, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    CsrValues v;
    v.push(1.0);
    v.push(w);
    EXPECT_TRUE(v.is_float());
  }
  CsrValues v;
  // The lowest int64 is exactly -2^63, so this value still fits where +2^63 does not.
  v.push(-9223372036854775808.0);
  EXPECT_FALSE(v.is_float());
}

TEST(CsrSum, IntegerSumsAreExactBeyondTwoToTheFiftyThree) {
  // 2^53 + 1 is no double; the int64 sum keeps it.
  CsrSum s(9007199254740992.0, std::int64_t{9007199254740992});
  s.add(1.0, std::int64_t{1});
  CsrValues v;
  qvx::algo::push_sum(v, s);
  EXPECT_FALSE(v.is_float());
  EXPECT_EQ(v.ints(), (std::vector<std::int64_t>{9007199254740993}));
}

TEST(CsrSum, AnOverflowingSumTurnsTheColumnFloat) {
  CsrValues v;
  v.push_int(7);
  CsrSum s(static_cast<double>(kTwo62), kTwo62);
  s.add(static_cast<double>(kTwo62), kTwo62);
  qvx::algo::push_sum(v, s);
  ASSERT_TRUE(v.is_float());
  EXPECT_EQ(v.floats(), (std::vector<double>{7.0, 9223372036854775808.0}));
}

TEST(CsrSum, AnInexactAddendFallsBackToTheDoubleSum) {
  CsrSum s(1.0, std::int64_t{1});
  // No integer form is given for 0.5, so the total exists only as a double.
  s.add(0.5, std::nullopt);
  CsrValues v;
  v.into_float();
  qvx::algo::push_sum(v, s);
  EXPECT_EQ(v.floats(), (std::vector<double>{1.5}));
}

}  // namespace
