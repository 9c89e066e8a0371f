/*
 * Pins down JSON number text, writing and reading by comparing exact strings and error messages.
 * Doubles are turned into text and parsed back, the writer is driven call by call into a string
 * the caller owns, and the reader is either run over a whole text for its fault message or pulled
 * value by value. Both sides are stateful: the writer needs a key before each object member, and
 * the reader needs an array opened and asked for its next element before a value is read.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "runtime/float_text.hpp"
#include "runtime/json/json_error.hpp"
#include "runtime/json/json_reader.hpp"
#include "runtime/json/json_writer.hpp"

namespace {

using namespace qvx;

TEST(JsonFloat, Layouts) {
  // Plain digits run from 1e-5 up to below 1e16, with ".0" added to whole values; 1e-6 and 1e16
  // are the first powers of ten to switch to an exponent. The literal 9007199254740993.0 lies
  // halfway between two doubles and rounds to the even one, hence the text ending in 2.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {100.0, "100.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {12.34, "12.34"},
      {12340000000.0, "12340000000.0"},
      {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e16"},
      {1.5e17, "1.5e17"},
      {123456789012345680000.0, "1.2345678901234568e20"},
      {0.001234, "0.001234"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {1.0 / 3.0, "0.3333333333333333"},
  };
  for (auto& [v, text] : cases) EXPECT_EQ(runtime::json_float_text(v), text);
}

TEST(JsonFloat, ShortestTextReadsBack) {
  std::mt19937_64 gen(12345);
  for (int i = 0; i < 20000; ++i) {
    // Raw 64-bit patterns reach subnormals and extreme exponents that a uniform range of values
    // would hardly hit. Infinities and NaNs are skipped because they have no JSON number text.
    std::uint64_t bits = gen();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    const std::string t = runtime::json_float_text(v);
    double back = 0.0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), back);
    ASSERT_EQ(r.ptr, t.data() + t.size()) << t;
    // Comparing bytes rather than values also catches a lost sign on zero, since -0.0 == 0.0.
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << t;
  }
}

TEST(JsonWriter, CompactTextWithEscapes) {
  std::string out;
  json::JsonWriter w(out);
  w.begin_object();
  w.key("a\"b");
  w.begin_array();
  // Only the quote, the backslash and bytes below 0x20 get escaped: the slash, 0x7f and the two
  // UTF-8 bytes of é must come out unchanged.
  w.string_value("q\"\\/\b\f\n\r\t\x01\x1f\x7f\xc3\xa9");
  w.u64_value(18446744073709551615ull);
  w.i64_value(-3);
  // JSON has no NaN or infinity, so both are written as null.
  w.f64_value(std::numeric_limits<double>::quiet_NaN());
  w.f64_value(-std::numeric_limits<double>::infinity());
  w.bool_value(true);
  w.null_value();
  w.begin_object();
  w.end_object();
  w.end_array();
  w.key("n");
  // All 128 bits set is 2^128 - 1, written in full as 39 digits.
  w.u128_value(~static_cast<unsigned __int128>(0));
  w.end_object();
  EXPECT_TRUE(w.complete());
  EXPECT_EQ(out, "{\"a\\\"b\":[\"q\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xc3\xa9\",18446744073709551615,-3,null,null,"
                 "true,null,{}],\"n\":340282366920938463463374607431768211455}");
}

TEST(JsonWriter, MisuseIsRefused) {
  std::string out;
  json::JsonWriter w(out);
  w.begin_object();
  EXPECT_THROW(w.u64_value(1), json::JsonError);  // a member needs its key first
  // The open container is an object, so closing it as an array must throw too.
  EXPECT_THROW(w.end_array(), json::JsonError);
}

// Reads exactly one value and then requires the end of the text, so faults inside the value come
// from skip_value() and leftovers after it from finish().
std::string read_fault(std::string_view text) {
  try {
    json::JsonReader r(text);
    r.skip_value();
    r.finish();
  } catch (const json::JsonError& e) {
    return e.message();
  }
  return "(no error)";
}

TEST(JsonReader, SyntaxFaultsAndPositions) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"[x]", "expected value at line 1 column 2"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1]\n\n  x", "trailing characters at line 3 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
  };
  for (auto& [text, msg] : cases) EXPECT_EQ(read_fault(text), msg) << text;
  EXPECT_EQ(read_fault("1e-400"), "(no error)");  // underflow reads as zero
  EXPECT_EQ(read_fault(" [ {\"a\" : [null, true, false, -0.5e-3, \"\\ud83d\\ude00\"]} ] "), "(no error)");
}

TEST(JsonReader, NestingLimit) {
  // 127 open arrays are accepted; the 128th opening bracket is refused as it is read, which is why
  // the column is 128.
  EXPECT_EQ(read_fault(std::string(127, '[') + std::string(127, ']')), "(no error)");
  EXPECT_EQ(read_fault(std::string(128, '[') + std::string(128, ']')),
            "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReader, DecodesStringsAndNumbers) {
  json::JsonReader r("[\"a\\u00e9\\ud83d\\ude00\\n\", 340282366920938463463374607431768211455, -7, 2.5, 18446744073709551616]");
  r.begin_array();
  // The argument is true only when asking for the first element, before which no comma is
  // expected; later asks pass false.
  ASSERT_TRUE(r.array_has_next(true));
  // The surrogate pair d83d de00 joins into U+1F600, which is the four UTF-8 bytes f0 9f 98 80.
  EXPECT_EQ(r.read_string(), "a\xc3\xa9\xf0\x9f\x98\x80\n");
  ASSERT_TRUE(r.array_has_next(false));
  const json::JsonNumber big = r.read_number();
  EXPECT_TRUE(big.as_u128().has_value());
  EXPECT_EQ(*big.as_u128(), ~static_cast<unsigned __int128>(0));
  EXPECT_FALSE(big.as_u64().has_value());
  ASSERT_TRUE(r.array_has_next(false));
  EXPECT_EQ(r.read_number().describe(), "integer `-7`");
  ASSERT_TRUE(r.array_has_next(false));
  EXPECT_EQ(r.read_number().describe(), "floating point `2.5`");
  ASSERT_TRUE(r.array_has_next(false));
  // The text is 2^64, one past the largest u64, so it is described as a rounded double.
  EXPECT_EQ(r.read_number().describe(), "floating point `1.8446744073709552e19`");
  // The false answer also ends the array: finish() follows with no separate closing call.
  EXPECT_FALSE(r.array_has_next(false));
  r.finish();
  // A minus-signed zero is the float -0.0, not an integer.
  json::JsonReader z("[-0, 0]");
  z.begin_array();
  ASSERT_TRUE(z.array_has_next(true));
  const json::JsonNumber minus_zero = z.read_number();
  EXPECT_FALSE(minus_zero.as_i64().has_value());
  EXPECT_FALSE(minus_zero.as_u64().has_value());
  EXPECT_EQ(minus_zero.describe(), "floating point `-0.0`");
  ASSERT_TRUE(z.array_has_next(false));
  // Without the minus sign, zero stays an integer.
  EXPECT_EQ(z.read_number().describe(), "integer `0`");
  EXPECT_FALSE(z.array_has_next(false));
  z.finish();
}

}  // namespace
