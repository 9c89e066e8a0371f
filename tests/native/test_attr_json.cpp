/*
 * Checks the text form of attribute values in both directions: float layout, writing of scalars,
 * strings and nested maps, reading back, and the errors on input that is refused. Float texts are
 * compared with fixed tables and, for random doubles, with a second layout and a parse back to the
 * same bits. Reader tests go through cgse_value_from_json for whole texts, and one drives a
 * JsonReader directly through read_attr_map. Maps are built with map_of, whose insertion order is
 * the member order that the expected texts rely on. Failures are compared as message text through
 * read_error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/attr_json.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/float_text.hpp"
#include "runtime/json/json_error.hpp"
#include "runtime/json/json_reader.hpp"
#include "runtime/json/json_writer.hpp"

namespace {

using qvx::json::JsonError;
using qvx::json::JsonReader;
using namespace qvx::runtime;

CgseValue I(std::int64_t i) { return CgseValue::from_int(i); }
CgseValue F(double f) { return CgseValue::from_float(f); }
CgseValue S(std::string_view s) { return CgseValue::from_string(s); }
CgseValue B(bool b) { return CgseValue::from_bool(b); }

// The order of items becomes the map's order, so a test can compare written text exactly. A
// repeated key would go through insert like a new one and keep the first position with the last
// value.
AttrMap map_of(std::vector<std::pair<std::string, CgseValue>> items) {
  AttrMap m;
  // The binding refers to the by-value parameter's own pairs, which are not const, so the move
  // really takes the value out instead of copying it.
  for (auto& [k, v] : items) m.insert(k, std::move(v));
  return m;
}

// Bits tell apart what == does not: 0.0 and -0.0 compare equal but differ in the sign bit. The
// copy through memcpy avoids reading a double through a pointer of another type.
std::uint64_t bits_of(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// A successful read yields the text "no error", so a test that expects a failure shows a plain
// mismatch of strings. Exceptions of another type are not caught and fail the test by themselves.
std::string read_error(std::string_view text) {
  try {
    (void)cgse_value_from_json(text);
  } catch (const JsonError& e) {
    return e.message();
  }
  return "no error";
}

TEST(AttrJsonFloat, MatchesInterpreterJson) {
  // Expected texts from the running interpreter: python3 -c 'import json; print(json.dumps(v))'.
  // Its layout agrees with ours outside the decimal exponents -9 to -5.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-2.0, "-2.0"},
      {0.1, "0.1"},
      {123.25, "123.25"},
      {0.0001, "0.0001"},
      {0.001234, "0.001234"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e+16"},
      {1.5e17, "1.5e+17"},
      {123456789012345680000.0, "1.2345678901234568e+20"},
      {1e21, "1e+21"},
      {1e22, "1e+22"},
      {1e100, "1e+100"},
      {-1e300, "-1e+300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {1e-10, "1e-10"},
      {-2.5e-12, "-2.5e-12"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
  };
  for (auto& [v, text] : cases) EXPECT_EQ(attr_json_float_text(v), text) << text;
}

TEST(AttrJsonFloat, SmallExponentsWithoutPadding) {
  // Where the interpreter writes 1e-05 and 1e-07, this layout stays positional down to 1e-5 and
  // never pads the exponent.
  const std::pair<double, const char*> cases[] = {
      {0.00001, "0.00001"}, {1.5e-5, "0.000015"}, {-9.5e-5, "-0.000095"},
      {1e-6, "1e-6"},       {1.5e-7, "1.5e-7"},   {-1.25e-9, "-1.25e-9"},
  };
  for (auto& [v, text] : cases) EXPECT_EQ(attr_json_float_text(v), text) << text;
}

TEST(AttrJsonFloat, DiffersFromPolicyLayoutOnlyInExponentSign) {
  EXPECT_EQ(json_float_text(1e16), "1e16");
  EXPECT_EQ(attr_json_float_text(1e16), "1e+16");
  EXPECT_EQ(json_float_text(1.5e-7), attr_json_float_text(1.5e-7));

  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing value
  // comes up again on the next run.
  std::mt19937_64 rng(55);
  for (int i = 0; i < 20000; ++i) {
    double v;
    // Random bit patterns spread over the whole exponent range, which a uniform range of values
    // would not do. Patterns with all exponent bits set are infinities or NaN and are drawn again.
    do {
      const std::uint64_t b = rng();
      std::memcpy(&v, &b, sizeof v);
    } while (!std::isfinite(v));
    const std::string attr = attr_json_float_text(v);
    std::string policy = json_float_text(v);
    const auto e = policy.find('e');
    // Turns the policy text into the attribute layout: in "1e16" the e is at 1 and a digit
    // follows, so the plus goes in at 2 and gives "1e+16". A text such as "1e-10" or one without
    // an exponent stays as it is.
    if (e != std::string::npos && policy[e + 1] != '-') policy.insert(e + 1, "+");
    ASSERT_EQ(attr, policy);
    // Shortest digits read back to the same double, bit for bit.
    const auto back = parse_float_text(attr);
    // The assertion must stop the test here, since the next line dereferences the optional.
    ASSERT_TRUE(back.has_value()) << attr;
    ASSERT_EQ(bits_of(*back), bits_of(v)) << attr;
  }
}

// The integer cases are the two ends of the 64-bit range, which must come out digit for digit. NaN
// and both infinities share one text, null, because JSON has no number for them.
TEST(AttrJsonWrite, ScalarsAreBare) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<CgseValue, const char*> cases[] = {
      {B(true), "true"},
      {B(false), "false"},
      {I(0), "0"},
      {I(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {I(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
      {F(1.0), "1.0"},
      {F(-0.0), "-0.0"},
      {F(std::nan("")), "null"},
      {F(inf), "null"},
      {F(-inf), "null"},
      {S(""), "\"\""},
      {S("x"), "\"x\""},
      {CgseValue::from_map(AttrMap()), "{}"},
  };
  for (auto& [v, text] : cases) EXPECT_EQ(cgse_value_json_text(v), text) << text;
}

// The control-character case passes its length, 3, because a string built from the bare literal
// would end at its leading zero byte. Byte 0x7f and UTF-8 sequences are expected to pass through
// unescaped.
TEST(AttrJsonWrite, StringEscapesMatchInterpreter) {
  // Expected texts: python3 -c 'import json; print(json.dumps(s, ensure_ascii=False))'.
  const std::pair<std::string, const char*> cases[] = {
      {"plain", R"("plain")"},
      {"quote\"back\\\\slash", R"("quote\"back\\\\slash")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"a/b", R"("a/b")"},
  };
  for (auto& [s, text] : cases) {
    EXPECT_EQ(cgse_value_json_text(S(s)), text);
    // Keys take the same escapes.
    EXPECT_EQ(attr_map_json_text(map_of({{s, I(1)}})), std::string("{") + text + ":1}");
  }
}

TEST(AttrJsonWrite, NestedMapIsCompactInMapOrder) {
  AttrMap inner = map_of({{"i", I(-7)}, {"b", B(true)}, {"f", F(0.5)}, {"e", CgseValue::from_map(AttrMap())}});
  AttrMap m = map_of({{"x", F(1.0)},
                      {"y", S("a")},
                      {"n", CgseValue::from_map(std::move(inner))},
                      {"big", F(1e16)},
                      {"tiny", F(1e-10)}});
  // Expected: python3 -c 'import json; print(json.dumps({"x":1.0,"y":"a","n":{"i":-7,"b":True,
  //   "f":0.5,"e":{}},"big":1e16,"tiny":1e-10}, separators=(",",":"), ensure_ascii=False))'
  const char* expected = R"({"x":1.0,"y":"a","n":{"i":-7,"b":true,"f":0.5,"e":{}},"big":1e+16,"tiny":1e-10})";
  EXPECT_EQ(attr_map_json_text(m), expected);
  // Wrapping the map in a value must not change its text: to_text gives the same compact layout as
  // the map writer.
  EXPECT_EQ(CgseValue::from_map(m).to_text(), expected);
}

// Separators come from the surrounding writer's state, so values written by write_cgse_value must
// register as array elements: a missed one would lose the comma before the map or before the 3.
// The writer is complete only once the outer array is closed.
TEST(AttrJsonWrite, EmbedsInALargerStream) {
  std::string out;
  qvx::json::JsonWriter w(out);
  w.begin_array();
  write_cgse_value(w, F(1e16));
  write_cgse_value(w, CgseValue::from_map(map_of({{"k", F(2.0)}})));
  w.u64_value(3);
  w.end_array();
  EXPECT_TRUE(w.complete());
  EXPECT_EQ(out, R"([1e+16,{"k":2.0},3])");
}

TEST(AttrJsonRead, KindsInKindOrder) {
  struct Case {
    const char* text;
    CgseKind kind;
    CgseValue value;
  };
  // The first float past the integer range is 2^63, which a double holds exactly.
  // 18446744073709551617 is 2^64 + 1; doubles just above 2^64 are 4096 apart, so it rounds to
  // 2^64.
  const Case cases[] = {
      {"true", CgseKind::Bool, B(true)},
      {" false ", CgseKind::Bool, B(false)},
      {"0", CgseKind::Int, I(0)},
      {"-0", CgseKind::Float, F(-0.0)},  // a minus-signed zero is no integer
      {"-17", CgseKind::Int, I(-17)},
      {"9223372036854775807", CgseKind::Int, I(std::numeric_limits<std::int64_t>::max())},
      {"-9223372036854775808", CgseKind::Int, I(std::numeric_limits<std::int64_t>::min())},
      // Integers outside the range are floats, rounded to nearest.
      {"9223372036854775808", CgseKind::Float, F(9223372036854775808.0)},
      {"18446744073709551617", CgseKind::Float, F(18446744073709551616.0)},
      {"-9223372036854775809", CgseKind::Float, F(-9223372036854775808.0)},
      {"100000000000000000000000", CgseKind::Float, F(1e23)},
      {"1.0", CgseKind::Float, F(1.0)},
      {"1e2", CgseKind::Float, F(100.0)},
      {"2.5E-3", CgseKind::Float, F(0.0025)},
      {"1e-400", CgseKind::Float, F(0.0)},
      {R"("a\u00e9\n")", CgseKind::String, S("a\xc3\xa9\n")},
      {R"("")", CgseKind::String, S("")},
      {"{}", CgseKind::Map, CgseValue::from_map(AttrMap())},
      {R"({"a":{"b":"c"}})", CgseKind::Map,
       CgseValue::from_map(map_of({{"a", CgseValue::from_map(map_of({{"b", S("c")}}))}}))},
  };
  for (const auto& c : cases) {
    const CgseValue v = cgse_value_from_json(c.text);
    // The kind is compared on its own so that a number read as the wrong kind is reported as such,
    // with the input text beside it.
    EXPECT_EQ(v.kind(), c.kind) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  // Floating-point == holds between 0.0 and -0.0, so the sign needs its own check. The last input,
  // -1e-400, is too small for a double and must still underflow to a zero that keeps its minus.
  EXPECT_TRUE(std::signbit(cgse_value_from_json("-0.0").as_float()));
  EXPECT_TRUE(std::signbit(cgse_value_from_json("-0").as_float()));
  EXPECT_TRUE(std::signbit(cgse_value_from_json("-1e-400").as_float()));
}

TEST(AttrJsonRead, RepeatedNameKeepsFirstPositionAndLastValue) {
  // As the interpreter: json.loads('{"a":1,"b":2,"a":3}') gives {'a': 3, 'b': 2}.
  const CgseValue v = cgse_value_from_json(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v.is_map());
  EXPECT_EQ(attr_map_json_text(v.as_map()), R"({"a":3,"b":2})");
}

TEST(AttrJsonRead, LargeObjectKeepsDocumentOrderAndIndexes) {
  std::string text = "{";
  // Builds {"k19":19,"k18":18, down to "k0":0}; the last round, with i at 0, adds the closing
  // brace instead of a comma. Descending names make document order differ from sorted order.
  for (int i = 19; i >= 0; --i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + (i ? "," : "}");
  const CgseValue v = cgse_value_from_json(text);
  // The reference points into v, so v has to stay alive while m is used.
  const AttrMap& m = v.as_map();
  ASSERT_EQ(m.size(), 20u);
  EXPECT_TRUE(m.has_index());
  for (int i = 0; i < 20; ++i) {
    // Names run down from 19, so k19 sits at position 0 and k0 at 19. The hash index must still
    // report these document positions.
    EXPECT_EQ(m.get_index_of("k" + std::to_string(i)), std::optional<std::size_t>(19 - i));
  }
  EXPECT_EQ(attr_map_json_text(m), text);
}

TEST(AttrJsonRead, UnmatchedValuesFailWithOneMessage) {
  const char* texts[] = {
      "null", "[]", "[1,2]", R"({"a":null})", R"({"a":1,"b":{"c":[true]}})", R"({"a":[],"b":2})",
  };
  // The whole message is compared, so it carries no line or column, however deep the unmatched
  // part lies.
  for (const char* t : texts) EXPECT_EQ(read_error(t), kCgseValueMismatch) << t;
}

TEST(AttrJsonRead, SyntaxFaultsKeepTheReaderTexts) {
  // The whole value is read before kinds are matched, so a syntax fault after an unmatched part
  // still reports the syntax fault.
  const std::pair<const char*, const char*> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":null,})", "trailing comma at line 1 column 11"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
  };
  // Columns count from 1, as "1 2" shows: the stray 2 is the third character. Empty input has no
  // character to point at and reports column 0.
  for (auto& [t, msg] : cases) EXPECT_EQ(read_error(t), msg) << t;
}

TEST(AttrJsonRead, NestingIsBounded) {
  // Wraps the number 1 in depth objects, so nested(2) is {"a":{"a":1}}.
  auto nested = [](int depth) {
    std::string t;
    for (int i = 0; i < depth; ++i) t += "{\"a\":";
    t += "1";
    for (int i = 0; i < depth; ++i) t += "}";
    return t;
  };
  const std::string ok = nested(127);
  const CgseValue v = cgse_value_from_json(ok);
  EXPECT_EQ(cgse_value_json_text(v), ok);
  // rfind with position 0 matches only at the start, so this tests for a prefix and leaves the
  // column number open. 127 levels are accepted and 128 are the first refused.
  EXPECT_EQ(read_error(nested(128)).rfind("recursion limit exceeded at line 1 column ", 0), 0u);
  // An input this deep must end in the same error instead of using up the stack.
  EXPECT_EQ(read_error(nested(100000)).rfind("recursion limit exceeded", 0), 0u);
}

TEST(AttrJsonRoundTrip, WrittenValuesReadBackEqual) {
  AttrMap m = map_of({{"b", B(false)},
                      {"i", I(std::numeric_limits<std::int64_t>::min())},
                      {"f", F(-1.5e-7)},
                      {"g", F(1e16)},
                      {"s", S("line\nbreak \"quoted\" \x01 caf\xc3\xa9")},
                      {"m", CgseValue::from_map(map_of({{"z", F(0.0)}, {"a", S("")}}))}});
  const std::string text = attr_map_json_text(m);
  const CgseValue back = cgse_value_from_json(text);
  ASSERT_TRUE(back.is_map());
  EXPECT_EQ(back.as_map(), m);
  // Map equality ignores order, so the check above would pass with members shuffled. Writing the
  // result again and comparing texts also pins their order.
  EXPECT_EQ(attr_map_json_text(back.as_map()), text);
  // Integral floats keep their point, so they come back as Float, not Int.
  EXPECT_TRUE(back.as_map().get("g")->is_float());
}

TEST(AttrJsonRoundTrip, NonFiniteFloatsDoNotComeBack) {
  // JSON has no infinities: they are written as null, which no kind accepts on reading.
  const AttrMap m = map_of({{"w", F(std::numeric_limits<double>::infinity())}});
  const std::string text = attr_map_json_text(m);
  EXPECT_EQ(text, R"({"w":null})");
  EXPECT_EQ(read_error(text), kCgseValueMismatch);
}

TEST(AttrJsonRead, AttrMapMembersAreValues) {
  JsonReader r(R"( {"x": 1.0, "y": "a", "x": 2} )");
  const AttrMap m = read_attr_map(r);
  // read_attr_map reads just the object; finish then deals with what follows it, here a single
  // space.
  r.finish();
  // The repeated x replaces both value and kind: 1.0 was a Float, 2 is an Int and is written
  // without a point.
  EXPECT_EQ(attr_map_json_text(m), R"({"x":2,"y":"a"})");

  JsonReader bad(R"({"x":[1]})");
  try {
    (void)read_attr_map(bad);
    // Reached only if the unmatched array was accepted; without it a missing exception would pass
    // unnoticed.
    FAIL() << "no throw";
  } catch (const JsonError& e) {
    EXPECT_EQ(e.message(), kCgseValueMismatch);
  }
  JsonReader not_object("[]");
  EXPECT_THROW((void)read_attr_map(not_object), JsonError);
}

}  // namespace
