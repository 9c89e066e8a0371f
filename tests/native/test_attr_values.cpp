/*
 * Checks the tagged attribute value and the text conversions it leans on, mostly by tables that
 * name an input and the exact text, kind or number expected back. Float formatting and float
 * parsing are checked on their own first, then through values built from text, printed, copied,
 * compared and asked whether they count as numbers. The last two tests cover index labels and the
 * weight lookup, which reads values out of a map by name. No mutable state is shared, so the tests
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/attr_map.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"
#include "runtime/float_text.hpp"
#include "runtime/index_label.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseKind;
using qvx::runtime::CgseValue;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Expected texts generated with the interpreter: positional = format(Decimal(repr(x)).normalize(),
// 'f'), repr = repr(x). The same table checks the shared digit core against the interpreter's
// shortest digits.
struct FloatTextCase {
  // Kept as a double rather than as text, so the table exercises formatting alone and no parsing
  // by the runtime.
  double value;
  // Null on the rows that check only the repr layout: the largest double and two of the smallest,
  // whose positional forms run to hundreds of digits.
  const char* positional;
  // Doubles as the failure label of its row, since it is never null.
  const char* repr;
};
// The rows pin the points where the repr layout turns to an exponent: 0.0001 stays positional and
// 1e-05 does not, while 1000000000000000.0 stays positional and 1e+16 does not. The positional
// layout never uses an exponent and drops the ".0" of an integral value, but both layouts keep the
// sign of negative zero.
const FloatTextCase kFloatTexts[] = {
    {1.0, "1", "1.0"},
    {0.1, "0.1", "0.1"},
    {1e+21, "1000000000000000000000", "1e+21"},
    {1e-07, "0.0000001", "1e-07"},
    {-0.0, "-0", "-0.0"},
    {0.0, "0", "0.0"},
    {123.25, "123.25", "123.25"},
    {-2.0, "-2", "-2.0"},
    {0.30000000000000004, "0.30000000000000004", "0.30000000000000004"},
    {1e+16, "10000000000000000", "1e+16"},
    {1000000000000000.0, "1000000000000000", "1000000000000000.0"},
    {1.2345678901234568e+17, "123456789012345680", "1.2345678901234568e+17"},
    {0.0025, "0.0025", "0.0025"},
    {1e+22, "10000000000000000000000", "1e+22"},
    {0.3333333333333333, "0.3333333333333333", "0.3333333333333333"},
    {9007199254740992.0, "9007199254740992", "9007199254740992.0"},
    {9.223372036854776e+18, "9223372036854776000", "9.223372036854776e+18"},
    {1e-05, "0.00001", "1e-05"},
    {0.0001, "0.0001", "0.0001"},
    {1.5e-07, "0.00000015", "1.5e-07"},
    {-1234.5678, "-1234.5678", "-1234.5678"},
    {1e+23, "100000000000000000000000", "1e+23"},
    {4.35, "4.35", "4.35"},
    {1.7976931348623157e+308, nullptr, "1.7976931348623157e+308"},
    {5e-324, nullptr, "5e-324"},
    {1.5e-323, nullptr, "1.5e-323"},
    {kInf, "inf", "inf"},
    {-kInf, "-inf", "-inf"},
};

TEST(FloatText, PositionalAndReprLayouts) {
  for (const auto& c : kFloatTexts) {
    // The null pointer of a repr-only row must not reach the string comparison.
    if (c.positional) {
      EXPECT_EQ(qvx::runtime::float_to_positional(c.value), c.positional) << c.repr;
    }
    EXPECT_EQ(qvx::runtime::float_to_repr(c.value), c.repr) << c.repr;
  }
  // Positional output pads the shortest digits with zeros instead of spelling out the exact binary
  // value: 1e300 has the single digit 1, then 300 zeros.
  EXPECT_EQ(qvx::runtime::float_to_positional(1e300), "1" + std::string(300, '0'));
  // At the other end the one digit lands on the 324th decimal place, so 323 zeros stand between
  // the point and the 5.
  EXPECT_EQ(qvx::runtime::float_to_positional(5e-324), "0." + std::string(323, '0') + "5");
  // The two layouts spell NaN differently, "NaN" here and "nan" in repr, so neither text can stand
  // in for the other.
  EXPECT_EQ(qvx::runtime::float_to_positional(std::nan("")), "NaN");
  EXPECT_EQ(qvx::runtime::float_to_repr(std::nan("")), "nan");
}

// Separates a syntax failure, which yields no value, from a number out of range, which still
// yields one: overflow gives infinity and underflow gives zero.
TEST(FloatText, ParseSyntaxIsCheckedAndLocaleFree) {
  struct Case {
    const char* text;
    // When false, the parser must return nothing and the value beside it is not looked at.
    bool ok;
    double value;
  };
  // The whole text must be a number: a blank on either side, an underscore, a decimal comma, a hex
  // prefix or an exponent without digits refuses it. A digit on one side of the point is enough,
  // so "1." and ".5" pass and "." does not. The zero with a huge exponent checks that a zero
  // mantissa wins over the exponent and is not taken for an overflow.
  const Case cases[] = {
      {"1e400", true, kInf},  {"-1e400", true, -kInf},   {"1e-400", true, 0.0},  {"0e999999999999", true, 0.0},
      {"1.", true, 1.0},      {".5", true, 0.5},         {"-0.25", true, -0.25}, {"1E+5", true, 1e5},
      {"2.5e-3", true, 2.5e-3}, {"+7", true, 7.0},       {"007", true, 7.0},     {"Infinity", true, kInf},
      {"-INF", true, -kInf},  {"4.9e-324", true, 5e-324}, {"1e-320", true, 1e-320},
      {"179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792",
       true, kInf},
      {"", false, 0}, {".", false, 0}, {"+", false, 0}, {" 1", false, 0}, {"1 ", false, 0}, {"0x10", false, 0},
      {"1_0", false, 0}, {"1e", false, 0}, {"1e+", false, 0}, {"e5", false, 0}, {"1,5", false, 0},
      {"infinit", false, 0}, {"nan(1)", false, 0}, {"1.2.3", false, 0}, {"--1", false, 0},
  };
  for (const auto& c : cases) {
    auto v = qvx::runtime::parse_float_text(c.text);
    // Must stop the test on a mismatch, because the lines below dereference the result.
    ASSERT_EQ(v.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*v, c.value) << c.text;
      // Equality treats 0.0 and -0.0 as the same number, so the sign needs a check of its own.
      EXPECT_EQ(std::signbit(*v), std::signbit(c.value)) << c.text;
    }
  }
  // NaN equals nothing, itself included, so it cannot be a row of the table, which compares with
  // equality.
  EXPECT_TRUE(std::isnan(*qvx::runtime::parse_float_text("nAn")));
  // An underflow to zero keeps the minus sign.
  EXPECT_TRUE(std::signbit(*qvx::runtime::parse_float_text("-1e-400")));
  // Correct rounding at the top of the range: the largest double, and one just past the halfway point.
  EXPECT_EQ(*qvx::runtime::parse_float_text("1.7976931348623157e308"), std::numeric_limits<double>::max());
  EXPECT_EQ(*qvx::runtime::parse_float_text("1.7976931348623159e308"), kInf);
}

// Pins which kind a text becomes: an integer if it fits 64 bits, a float if it is any other
// number, a bool for true or false in any letter case, and otherwise a string holding the text
// unchanged.
TEST(CgseValue, ParseTextTable) {
  struct Case {
    const char* text;
    CgseKind kind;
    std::string shown;  // to_text of the result
  };
  // One past the largest 64-bit integer falls over to Float, and its shortest digits
  // 9223372036854776 are padded with zeros, hence the ending 776000. The kind is not always kept
  // by a round trip: "1.0" becomes a Float that prints as "1", which would be read back as an Int.
  // "-0" is an Int and loses its sign.
  const Case cases[] = {
      {"12", CgseKind::Int, "12"},
      {"+7", CgseKind::Int, "7"},
      {"007", CgseKind::Int, "7"},
      {"-0", CgseKind::Int, "0"},
      {"-9223372036854775808", CgseKind::Int, "-9223372036854775808"},
      {"9223372036854775807", CgseKind::Int, "9223372036854775807"},
      {"9223372036854775808", CgseKind::Float, "9223372036854776000"},
      {"TRUE", CgseKind::Bool, "true"},
      {"False", CgseKind::Bool, "false"},
      {"truex", CgseKind::String, "truex"},
      {"1.0", CgseKind::Float, "1"},
      {"NaN", CgseKind::Float, "NaN"},
      {"-inf", CgseKind::Float, "-inf"},
      {"1e400", CgseKind::Float, "inf"},
      {"1e-400", CgseKind::Float, "0"},
      {"-", CgseKind::String, "-"},
      {"0x10", CgseKind::String, "0x10"},
      {" 1", CgseKind::String, " 1"},
      {"1_0", CgseKind::String, "1_0"},
      {"", CgseKind::String, ""},
  };
  for (const auto& c : cases) {
    CgseValue v = CgseValue::parse_text(c.text);
    EXPECT_EQ(v.kind(), c.kind) << c.text;
    EXPECT_EQ(v.to_text(), c.shown) << c.text;
  }
  EXPECT_EQ(CgseValue::parse_text("-inf").as_float(), -kInf);
  EXPECT_EQ(CgseValue::parse_text("+7").as_int(), 7);
  EXPECT_EQ(CgseValue::parse_text("").as_string(), "");
}

TEST(CgseValue, ToTextTable) {
  EXPECT_EQ(CgseValue::from_bool(true).to_text(), "true");
  // The smallest integer has no positive counterpart in 64 bits, so code that negates before
  // writing digits would overflow here.
  EXPECT_EQ(CgseValue::from_int(std::numeric_limits<std::int64_t>::min()).to_text(), "-9223372036854775808");
  EXPECT_EQ(CgseValue::from_float(1.0).to_text(), "1");
  EXPECT_EQ(CgseValue::from_float(0.1).to_text(), "0.1");
  EXPECT_EQ(CgseValue::from_float(-0.0).to_text(), "-0");
  EXPECT_EQ(CgseValue::from_float(1e21).to_text(), "1000000000000000000000");
  EXPECT_EQ(CgseValue::from_float(1e-7).to_text(), "0.0000001");
  EXPECT_EQ(CgseValue::from_float(kInf).to_text(), "inf");
  EXPECT_EQ(CgseValue::from_float(-kInf).to_text(), "-inf");
  EXPECT_EQ(CgseValue::from_string("a b").to_text(), "a b");
}

// Puts every payload size that matters in one vector: strings of 15 and 16 bytes, a long string, a
// map and an integer. A 16-byte value that must also tell its kind cannot hold 16 bytes of text in
// place, so the two short strings lie on either side of that limit.
TEST(CgseValue, CompactLayoutKeepsPayloads) {
  static_assert(sizeof(CgseValue) == 16);
  const std::string long_text(100, 'x');
  std::vector<CgseValue> vals;
  vals.push_back(CgseValue::from_string("exactly15bytes!"));
  vals.push_back(CgseValue::from_string("sixteen bytes!!!"));
  vals.push_back(CgseValue::from_string(long_text));
  AttrMap inner;
  inner.insert("k", CgseValue::from_string(long_text));
  vals.push_back(CgseValue::from_map(inner));
  vals.push_back(CgseValue::from_int(-5));
  // Copies and moves through vector growth keep every payload intact and independent.
  std::vector<CgseValue> copy = vals;
  // Fifty more elements force the vector to reallocate, so the earlier values are relocated before
  // they are read again.
  for (int i = 0; i < 50; ++i) vals.push_back(CgseValue::from_float(i));
  EXPECT_EQ(vals[0].as_string(), "exactly15bytes!");
  EXPECT_EQ(vals[1].as_string(), "sixteen bytes!!!");
  EXPECT_EQ(copy[2].as_string(), long_text);
  EXPECT_EQ(vals[3].as_map().get("k")->as_string(), long_text);
  EXPECT_EQ(copy[4].as_int(), -5);
  // Moves out of the copy and compares with the source vector's map, so equality has to hold
  // between two separately held maps.
  CgseValue moved = std::move(copy[3]);
  EXPECT_TRUE(moved.is_map());
  EXPECT_EQ(moved, vals[3]);
  // Assigns a short string over a long one, so the target must give up its former payload and take
  // the new one.
  copy[2] = copy[0];
  EXPECT_EQ(copy[2].as_string(), "exactly15bytes!");
}

// Kinds must match before payloads count, so 1 and 1.0 differ. Floats then follow the usual
// floating-point rules: the two zeros are equal and two NaNs are not, so a value holding NaN
// cannot be found again by equality.
TEST(CgseValue, EqualityByKind) {
  EXPECT_FALSE(CgseValue::from_int(1) == CgseValue::from_float(1.0));
  EXPECT_FALSE(CgseValue::from_bool(true) == CgseValue::from_int(1));
  EXPECT_TRUE(CgseValue::from_float(0.0) == CgseValue::from_float(-0.0));
  EXPECT_FALSE(CgseValue::from_float(std::nan("")) == CgseValue::from_float(std::nan("")));
  EXPECT_TRUE(CgseValue::from_string("ab") == CgseValue::from_string("ab"));
  EXPECT_FALSE(CgseValue::from_string("ab") == CgseValue::from_string("abc"));
}

// A string counts as numeric when its whole text reads as a float, "inf" and "nan" included. This
// is wider than the weight lookup, which refuses a "nan" text.
TEST(CgseValue, NumericTest) {
  EXPECT_TRUE(cgse_value_is_numeric(CgseValue::from_bool(false)));
  EXPECT_TRUE(cgse_value_is_numeric(CgseValue::from_int(3)));
  EXPECT_TRUE(cgse_value_is_numeric(CgseValue::from_float(std::nan(""))));
  for (const char* t : {"inf", "nan", "-2.5e3", ".5"}) EXPECT_TRUE(cgse_value_is_numeric(CgseValue::from_string(t))) << t;
  for (const char* t : {"", " 1", "abc", "0x1"}) EXPECT_FALSE(cgse_value_is_numeric(CgseValue::from_string(t))) << t;
  EXPECT_FALSE(cgse_value_is_numeric(CgseValue::from_map(AttrMap())));
}

TEST(CgseValue, NestedMapTextIsCompactJson) {
  AttrMap m;
  m.insert("x", CgseValue::from_float(1.0));
  m.insert("y", CgseValue::from_string("a"));
  // The JSON form keeps the point of an integral float, unlike the plain float text.
  EXPECT_EQ(CgseValue::from_map(m).to_text(), R"({"x":1.0,"y":"a"})");
  EXPECT_EQ(CgseValue::from_map(AttrMap()).to_text(), "{}");
}

// Labels 0 to 32 are expected to borrow their text and 33 is the first to own it, so a change of
// the table's size shows at this border.
TEST(IndexLabel, TableAndOwnedTexts) {
  auto zero = qvx::runtime::index_label(0);
  EXPECT_TRUE(zero.is_borrowed());
  EXPECT_EQ(zero.view(), "0");
  auto l32 = qvx::runtime::index_label(32);
  EXPECT_TRUE(l32.is_borrowed());
  EXPECT_EQ(l32.view(), "32");
  auto l33 = qvx::runtime::index_label(33);
  EXPECT_FALSE(l33.is_borrowed());
  EXPECT_EQ(std::move(l33).into_string(), "33");
  EXPECT_EQ(qvx::runtime::index_label(18446744073709551615ULL).view(), "18446744073709551615");
}

// A name that is not in the map gives Default, while a value that is there but cannot serve as a
// weight gives Unusable. Both carry 1.0, so a caller has to look at the status and not at the
// number.
TEST(WeightRule, ReadsAndRefusals) {
  using qvx::runtime::WeightStatus;
  AttrMap m;
  m.insert("t", CgseValue::from_bool(true));
  m.insert("f", CgseValue::from_bool(false));
  m.insert("i", CgseValue::from_int(-3));
  m.insert("s", CgseValue::from_string("1e3"));
  m.insert("blank", CgseValue::from_string(" 5"));
  m.insert("snan", CgseValue::from_string("nan"));
  m.insert("big", CgseValue::from_string("1e400"));
  m.insert("tiny", CgseValue::from_string("1e-400"));
  m.insert("fnan", CgseValue::from_float(std::nan("")));
  m.insert("map", CgseValue::from_map(AttrMap()));
  struct Case {
    const char* name;
    WeightStatus status;
    double value;
  };
  // Range decides between the two extreme texts: "1e400" overflows to infinity and is Unusable,
  // while "1e-400" underflows to 0.0 and is an ordinary weight.
  const Case cases[] = {
      {"t", WeightStatus::Value, 1.0},       {"f", WeightStatus::Value, 0.0},
      {"i", WeightStatus::Value, -3.0},      {"s", WeightStatus::Value, 1000.0},
      {"tiny", WeightStatus::Value, 0.0},    {"missing", WeightStatus::Default, 1.0},
      {"blank", WeightStatus::Unusable, 1.0}, {"snan", WeightStatus::Unusable, 1.0},
      {"big", WeightStatus::Unusable, 1.0},  {"fnan", WeightStatus::Unusable, 1.0},
      {"map", WeightStatus::Unusable, 1.0},
  };
  for (const auto& c : cases) {
    auto r = qvx::runtime::read_weight(&m, std::string_view(c.name));
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.value, c.value) << c.name;
  }
  // Without a name, or without a map, there is nothing to look up, and both count as Default
  // rather than as an error.
  EXPECT_EQ(qvx::runtime::read_weight(&m, std::nullopt).status, WeightStatus::Default);
  EXPECT_EQ(qvx::runtime::read_weight(nullptr, std::string_view("t")).status, WeightStatus::Default);
}

}  // namespace
