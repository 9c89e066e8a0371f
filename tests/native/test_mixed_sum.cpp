#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "runtime/mixed_sum.hpp"

namespace {

using qvx::runtime::int128_to_double_nearest;
using qvx::runtime::MixedSum;
using qvx::runtime::python_add;
using qvx::runtime::SumRule;
using qvx::runtime::SumValue;

// Up to 2^53 a double holds each integer exactly; 2^63 is one past the largest signed 64-bit
// value. The 1 is widened before the shift because these shifts would overflow a plain int.
constexpr __int128 kTwo53 = __int128{1} << 53;
constexpr __int128 kTwo63 = __int128{1} << 63;
constexpr __int128 kTwo64 = __int128{1} << 64;

SumValue I(__int128 v) { return SumValue::of_int(v); }
SumValue F(double x) { return SumValue::of_float(x); }

// Gives nullopt as soon as a term is refused, and the terms after it are not offered. An empty
// list yields the result of an untouched accumulator.
std::optional<SumValue> sum_of(SumRule rule, const std::vector<SumValue>& terms) {
  MixedSum s(rule);
  for (const SumValue& t : terms)
    if (!s.add(t)) return std::nullopt;
  return s.result();
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. The NaN returned for a
// refused sum equals nothing, so equality checks in the caller fail as well; where the caller
// expects a NaN, only the has_value check here tells a refusal from a real NaN.
double float_sum(SumRule rule, const std::vector<SumValue>& terms) {
  auto r = sum_of(rule, terms);
  EXPECT_TRUE(r.has_value());
  EXPECT_TRUE(r && r->is_float);
  return r ? r->f : std::nan("");
}

TEST(MixedSumRule, ChosenByInterpreterVersion) {
  // The numbers follow the layout of PY_VERSION_HEX: a byte each for major, minor and micro, then
  // release level and serial. So 0x030C01F0 is 3.12.1 final, and the rule changes at minor
  // versions 12 and 14, while major versions 2 and 4 have none.
  struct Case {
    std::uint32_t hex;
    SumRule rule;
  } cases[] = {
      {0x030B07F0, SumRule::Plain},
      {0x030A0DF0, SumRule::Plain},
      {0x030C00F0, SumRule::CompensatedFloats},
      {0x030C01F0, SumRule::CompensatedFloats},
      {0x030D00F0, SumRule::CompensatedFloats},
      {0x030E00F0, SumRule::CompensatedAll},
      {0x030F00A0, SumRule::CompensatedAll},
      {0x040000F0, SumRule::Unknown},
      {0x02070FF0, SumRule::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(qvx::runtime::sum_rule_for_version(c.hex), c.rule) << std::hex << c.hex;
}

TEST(MixedSum, IntegerSumsAreExactOnEveryRuleAndStayInts) {
  for (SumRule rule : {SumRule::Plain, SumRule::CompensatedFloats, SumRule::CompensatedAll, SumRule::Unknown}) {
    auto empty = sum_of(rule, {});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->is_float);
    EXPECT_EQ(empty->i, 0);
    // Past the 64-bit range and back: exact throughout.
    auto r = sum_of(rule, {I(kTwo63 - 1), I(kTwo63 - 1), I(5), I(-(kTwo63 - 1))});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->is_float);
    // The two large terms make 2^64 - 2, adding 5 gives 2^64 + 3, and taking away 2^63 - 1 leaves
    // 2^63 + 4.
    EXPECT_EQ(r->i, kTwo63 + 4);
  }
}

TEST(MixedSum, IntegerOverflowOf128BitsRefusesAndStaysRefused) {
  const __int128 max = std::numeric_limits<__int128>::max();
  MixedSum s(SumRule::Plain);
  // The maximum itself still fits; the next unit is the first to overflow.
  EXPECT_TRUE(s.add_int(max));
  EXPECT_FALSE(s.add_int(1));
  EXPECT_FALSE(s.ok());
  EXPECT_FALSE(s.add_int(-1));  // a refused sum does not come back
  EXPECT_FALSE(s.add_float(1.0));
  EXPECT_FALSE(s.ok());
}

TEST(MixedSum, PlainRuleRoundsEveryFloatAddition) {
  std::vector<SumValue> tenths(10, F(0.1));
  double naive = 0.0;
  for (int i = 0; i < 10; ++i) naive += 0.1;
  EXPECT_EQ(float_sum(SumRule::Plain, tenths), naive);
  // Doubles near 1e16 are 2 apart, so 1e16 + 1 is a tie that rounds back to 1e16. Both ones vanish
  // and the total ends at 0.
  EXPECT_EQ(float_sum(SumRule::Plain, {F(1e16), F(1.0), F(1.0), F(-1e16)}), 0.0);
  EXPECT_NE(float_sum(SumRule::CompensatedFloats, tenths), naive);  // the compensated total is 1.0
  EXPECT_EQ(float_sum(SumRule::CompensatedFloats, tenths), 1.0);
}

TEST(MixedSum, CompensatedRuleTakesFloatTermsOnlyThroughTheCompensatedStep) {
  // The documented behaviour of 3.12 and 3.13: float terms are compensated, int terms joining a
  // float total are added plainly.
  EXPECT_EQ(float_sum(SumRule::CompensatedFloats, {F(1e16), F(1.0), F(1.0), F(-1e16)}), 2.0);
  // The same values as above with the ones as ints: each is rounded away as under the plain rule,
  // and no correction keeps it.
  EXPECT_EQ(float_sum(SumRule::CompensatedFloats, {F(1e16), I(1), I(1), F(-1e16)}), 0.0);
  // The first float meets the int total without compensation: 3 + 1e16 rounds to 1e16 + 4.
  EXPECT_EQ(float_sum(SumRule::CompensatedFloats, {I(3), F(1e16)}), 1e16 + 4.0);
}

TEST(MixedSum, CompensatedAllRuleTakesIntTermsOfAFloatTotalThroughTheStepToo) {
  EXPECT_EQ(float_sum(SumRule::CompensatedAll, {F(1e16), I(1), I(1), F(-1e16)}), 2.0);
  EXPECT_EQ(float_sum(SumRule::CompensatedAll, {F(1e16), F(1.0), F(1.0), F(-1e16)}), 2.0);
  // Still no compensation where the first float meets the int total.
  EXPECT_EQ(float_sum(SumRule::CompensatedAll, {I(3), F(1e16)}), 1e16 + 4.0);
  // The generic loop after the long range was left stays plain.
  EXPECT_EQ(float_sum(SumRule::CompensatedAll, {I(kTwo63), I(-kTwo63), F(1e16), I(1), I(1), F(-1e16)}), 0.0);
}

// Leaving the range is remembered: both lists bring the integer total back to 0 before the same
// four floats, yet only the one that stayed within the range keeps the two ones.
TEST(MixedSum, LeavingTheLongRangeMakesLaterFloatAdditionsPlain) {
  // Once the int total has left the C long range the interpreter's sum runs its generic loop.
  const std::vector<SumValue> away_and_back = {I(kTwo63), I(-kTwo63), F(1e16), F(1.0), F(1.0), F(-1e16)};
  EXPECT_EQ(float_sum(SumRule::CompensatedFloats, away_and_back), 0.0);
  const std::vector<SumValue> within = {I(kTwo63 - 1), I(-(kTwo63 - 1)), F(1e16), F(1.0), F(1.0), F(-1e16)};
  EXPECT_EQ(float_sum(SumRule::CompensatedFloats, within), 2.0);
}

// The bound of 2^53 is inclusive, holds for both signs, and applies both to an integer total
// meeting its first float and to an integer term joining a float total.
TEST(MixedSum, IntegersBeyondTwoTo53RefuseToMeetAFloat) {
  EXPECT_TRUE(sum_of(SumRule::Plain, {I(kTwo53), F(0.5)}));
  EXPECT_FALSE(sum_of(SumRule::Plain, {I(kTwo53 + 1), F(0.5)}));
  EXPECT_FALSE(sum_of(SumRule::Plain, {I(-kTwo53 - 1), F(0.5)}));
  EXPECT_TRUE(sum_of(SumRule::CompensatedFloats, {F(0.5), I(-kTwo53)}));
  EXPECT_FALSE(sum_of(SumRule::CompensatedFloats, {F(0.5), I(kTwo53 + 1)}));
  // 2^64 has an exact double, yet it is refused: the magnitude decides, not whether the value is
  // representable.
  EXPECT_FALSE(sum_of(SumRule::CompensatedFloats, {F(0.5), I(kTwo64)}));
  // An int prefix up to 2^53 converts exactly.
  EXPECT_EQ(float_sum(SumRule::Plain, {I(kTwo53 - 1), F(0.0)}), 9007199254740991.0);
}

TEST(MixedSum, InfinitiesAndNaNs) {
  const double inf = std::numeric_limits<double>::infinity();
  for (SumRule rule : {SumRule::Plain, SumRule::CompensatedFloats, SumRule::CompensatedAll}) {
    // An overflowing total stays infinite: the compensation is left out rather than make a NaN.
    EXPECT_EQ(float_sum(rule, {F(1.7e308), F(1.7e308), F(-1.7e308), F(1.0)}), inf);
    EXPECT_EQ(float_sum(rule, {F(1.0), F(-inf), F(2.0)}), -inf);
    EXPECT_TRUE(std::isnan(float_sum(rule, {F(inf), F(-inf), F(1.0)})));
    EXPECT_TRUE(std::isnan(float_sum(rule, {I(4), F(std::nan("")), I(1)})));
  }
}

TEST(MixedSum, UnknownRuleAnswersIntegerSumsOnly) {
  EXPECT_TRUE(sum_of(SumRule::Unknown, {I(1), I(2)}));
  EXPECT_FALSE(sum_of(SumRule::Unknown, {I(1), F(2.0)}));
  // A float is refused even as the first term, when there is no integer total to convert.
  EXPECT_FALSE(sum_of(SumRule::Unknown, {F(2.0)}));
}

TEST(PythonAdd, FollowsTheInterpretersPlusForIntsAndFloats) {
  auto ii = python_add(I(kTwo63), I(kTwo63));
  ASSERT_TRUE(ii);
  EXPECT_FALSE(ii->is_float);
  EXPECT_EQ(ii->i, kTwo64);
  EXPECT_FALSE(python_add(I(std::numeric_limits<__int128>::max()), I(1)));
  auto fi = python_add(F(0.5), I(kTwo53));
  ASSERT_TRUE(fi && fi->is_float);
  EXPECT_EQ(fi->f, 9007199254740992.0);  // 2^53 + 0.5 rounds to even
  // The 2^53 bound holds whichever side the integer is on.
  EXPECT_FALSE(python_add(F(0.5), I(kTwo53 + 1)));
  EXPECT_FALSE(python_add(I(-kTwo53 - 1), F(0.5)));
  auto ff = python_add(F(0.1), F(0.2));
  ASSERT_TRUE(ff && ff->is_float);
  EXPECT_EQ(ff->f, 0.1 + 0.2);
}

TEST(Int128ToDouble, RoundsToNearestWithTiesToEven) {
  // Above 2^64 doubles are 2^12 apart.
  const __int128 step = __int128{1} << 12;
  EXPECT_EQ(int128_to_double_nearest(kTwo64 + step / 2), std::ldexp(1.0, 64));               // tie, even below
  EXPECT_EQ(int128_to_double_nearest(kTwo64 + step / 2 + 1), std::ldexp(1.0, 64) + 4096.0);  // above the tie
  EXPECT_EQ(int128_to_double_nearest(kTwo64 + 3 * step / 2), std::ldexp(1.0, 64) + 8192.0);  // tie, even above
  EXPECT_EQ(int128_to_double_nearest(-(kTwo64 + 3 * step / 2)), -(std::ldexp(1.0, 64) + 8192.0));
  EXPECT_EQ(int128_to_double_nearest(kTwo63), std::ldexp(1.0, 63));
  EXPECT_EQ(int128_to_double_nearest(-kTwo63), -std::ldexp(1.0, 63));
  EXPECT_EQ(int128_to_double_nearest(std::numeric_limits<__int128>::max()), std::ldexp(1.0, 127));
  // The magnitude of the minimum, 2^127, does not fit in a signed __int128, so a plain negation
  // would overflow on this input.
  EXPECT_EQ(int128_to_double_nearest(std::numeric_limits<__int128>::min()), -std::ldexp(1.0, 127));
  // A carry out of the mantissa: 2^65 - 1 rounds up to 2^65.
  EXPECT_EQ(int128_to_double_nearest(2 * kTwo64 - 1), std::ldexp(1.0, 65));
  EXPECT_EQ(int128_to_double_nearest(12345), 12345.0);
}

}  // namespace
