/*
 * Parses JSON text by moving one byte position forward over a borrowed view, while the caller
 * decides which value to read next. A read method first asks next_kind, which skips whitespace and
 * leaves the position on the value's first byte, and hands a mismatch to invalid_type. Containers
 * are opened by a begin call and stepped through by the matching next call, which also lowers the
 * depth that enter raised. Faults leave through fail_at, which derives line and column from an
 * offset, so where the position stands at a throw is part of the message.
 */
#include "runtime/json/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "runtime/float_text.hpp"
#include "runtime/json/json_error.hpp"
#include "runtime/json/json_writer.hpp"

namespace qvx::json {

namespace {

bool is_ws(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Packs the code point into one to four bytes, the lead byte carrying the top bits and each later
// byte six more: 0x20AC becomes E2 82 AC. No check for surrogates is made here; parse_string_into
// has already paired or refused them.
void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n;
  unsigned cp;
  if (b0 < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII, and 0x80 to
  // 0xBF because they are continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  // The length is tested before the loop so that a sequence cut off by the end of the text is
  // refused without reading past it.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone does not rule out these cases: E0 80 80 decodes to 0, an overlong form, ED
  // A0 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000, past the last code point.
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

}  // namespace

std::optional<std::uint64_t> JsonNumber::as_u64() const noexcept {
  if (!integer || negative) return std::nullopt;
  std::uint64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // An integer past the range sets r.ec, so 18446744073709551616 (2^64) gives nullopt rather than
  // a wrapped value.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> JsonNumber::as_i64() const noexcept {
  // A minus-signed zero is no integer: the literal -0 stands for the float -0.0.
  if (!integer || (negative && text.find_first_not_of("-0") == std::string_view::npos)) return std::nullopt;
  std::int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<unsigned __int128> JsonNumber::as_u128() const noexcept {
  if (!integer || negative) return std::nullopt;
  constexpr auto kMax = ~static_cast<unsigned __int128>(0);
  unsigned __int128 v = 0;
  for (char c : text) {
    const unsigned d = static_cast<unsigned>(c - '0');
    // Tests v * 10 + d against the maximum without computing it, since the product itself could
    // wrap. The maximum ends in ...1455, so with v at ...145 the digit 5 still passes and 6 is
    // refused.
    if (v > (kMax - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

double JsonNumber::as_f64() const noexcept {
  double v = 0.0;
  const char* b = text.data();
  const char* e = b + text.size();
  auto r = std::from_chars(b, e, v);
  if (r.ec == std::errc::result_out_of_range) {
    // Only underflow reaches here (overflow was refused when the token was read): a signed zero.
    return negative ? -0.0 : 0.0;
  }
  return v;
}

// The unsigned reading is tried first, so the signed one matters only for negatives. Integers
// outside both ranges, and -0, fall through to the floating point text.
std::string JsonNumber::describe() const {
  if (auto u = as_u64()) return "integer `" + std::to_string(*u) + "`";
  if (auto i = as_i64()) return "integer `" + std::to_string(*i) + "`";
  return "floating point `" + runtime::json_float_text(as_f64()) + "`";
}

std::string describe_string(std::string_view s) {
  std::string out = "string ";
  append_json_string(out, s);
  return out;
}

void JsonReader::fail_at(std::string_view what, std::size_t offset) const {
  // fail_at_next at the end of the text passes one more than the size; the clamp keeps the scan
  // inside the text.
  if (offset > text_.size()) offset = text_.size();
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  throw JsonError(std::string(what) + " at line " + std::to_string(line) + " column " +
                  std::to_string(offset - line_start));
}

void JsonReader::fail(std::string_view what) const { fail_at(what, pos_); }
void JsonReader::fail_at_next(std::string_view what) const { fail_at(what, pos_ + 1); }

void JsonReader::skip_ws() noexcept {
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

int JsonReader::peek_byte() noexcept {
  skip_ws();
  // The cast keeps bytes from 0x80 up positive, so 0xFF cannot be mistaken for the -1 that marks
  // the end.
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

JsonKind JsonReader::next_kind() {
  // The failing cases need no break because fail and fail_at_next do not return.
  switch (peek_byte()) {
    case -1: fail("EOF while parsing a value");
    case 'n': return JsonKind::Null;
    case 't':
    case 'f': return JsonKind::Bool;
    case '"': return JsonKind::String;
    case '[': return JsonKind::Array;
    case '{': return JsonKind::Object;
    case '-':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      return JsonKind::Number;
    default: fail_at_next("expected value");
  }
}

// Matches the rest of a literal whose first letter the caller has already consumed. It does not
// look at what follows, so in "nullx" the x is left for the next call to refuse.
void JsonReader::expect_ident(std::string_view rest) {
  for (char c : rest) {
    if (pos_ >= text_.size()) fail("EOF while parsing a value");
    if (text_[pos_] != c) fail_at_next("expected ident");
    ++pos_;
  }
}

void JsonReader::read_null() {
  if (next_kind() != JsonKind::Null) invalid_type("unit");
  ++pos_;
  expect_ident("ull");
}

bool JsonReader::read_bool() {
  if (next_kind() != JsonKind::Bool) invalid_type("a boolean");
  const bool v = text_[pos_++] == 't';
  expect_ident(v ? "rue" : "alse");
  return v;
}

unsigned JsonReader::read_hex4() {
  unsigned v = 0;
  for (int k = 0; k < 4; ++k) {
    if (pos_ >= text_.size()) fail("EOF while parsing a string");
    // The byte is consumed before it is judged, so fail already counts a bad digit as read.
    const int h = hex_value(text_[pos_++]);
    if (h < 0) fail("invalid escape");
    v = (v << 4) | static_cast<unsigned>(h);
  }
  return v;
}

// Requires the position to be on the opening quote and leaves it just past the closing one.
// Decoded text is appended to out, so a caller reusing a string must clear it first, as
// object_next_key does.
void JsonReader::parse_string_into(std::string& out) {
  ++pos_;  // opening quote
  for (;;) {
    // Bytes that need no decoding are gathered as a run and appended in one go; the run ends at a
    // quote, a backslash, a control byte or the end of the text.
    std::size_t run = pos_;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c < 0x80) {
        ++pos_;
        continue;
      }
      const std::size_t n = utf8_sequence(text_, pos_);
      // The bad byte has not been consumed, unlike the control character below, so this fault
      // needs fail_at_next to count it.
      if (n == 0) fail_at_next("invalid unicode code point");
      pos_ += n;
    }
    out.append(text_.data() + run, pos_ - run);
    if (pos_ >= text_.size()) fail("EOF while parsing a string");
    const char c = text_[pos_++];
    if (c == '"') return;
    if (c != '\\') fail("control character (\\u0000-\\u001F) found while parsing a string");
    if (pos_ >= text_.size()) fail("EOF while parsing a string");
    switch (text_[pos_++]) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        unsigned cp = read_hex4();
        // A low surrogate is valid only as the second half of a pair, which is consumed below, so
        // meeting one here means it has no partner.
        if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // A high surrogate must be followed at once by the escape of a low one.
          for (char want : {'\\', 'u'}) {
            if (pos_ >= text_.size()) fail("EOF while parsing a string");
            if (text_[pos_] != want) fail_at_next("unexpected end of hex escape");
            ++pos_;
          }
          const unsigned lo = read_hex4();
          if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
          // Each half gives ten bits above 0x10000: D83D and DE00 yield 0x10000 + 0xF400 + 0x200 =
          // 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default: fail("invalid escape");
    }
  }
}

std::string JsonReader::read_string() {
  if (next_kind() != JsonKind::String) invalid_type("a string");
  std::string out;
  parse_string_into(out);
  return out;
}

// Walks the JSON number grammar by hand, then converts once to refuse values too large for a
// double. The returned text is a view into the reader's input, so it must not outlive that input.
// The byte after the token is not judged here.
JsonNumber JsonReader::read_number() {
  if (next_kind() != JsonKind::Number) invalid_type("a number");
  JsonNumber n;
  const std::size_t start = pos_;
  // Yields a NUL past the end so the grammar tests need no bounds checks. A NUL may also stand in
  // the input, so the failing branches compare pos_ with the size to tell the end from a bad byte.
  auto at = [&](std::size_t i) { return i < text_.size() ? text_[i] : '\0'; };
  if (at(pos_) == '-') {
    n.negative = true;
    ++pos_;
  }
  if (at(pos_) == '0') {
    ++pos_;
    // JSON allows no leading zeros, so 01 is refused here instead of being read as 0 with a 1 left
    // over.
    if (is_digit(at(pos_))) fail_at_next("invalid number");
  } else if (is_digit(at(pos_))) {
    while (is_digit(at(pos_))) ++pos_;
  } else {
    if (pos_ >= text_.size()) fail("EOF while parsing a value");
    fail_at_next("invalid number");
  }
  n.integer = true;
  if (at(pos_) == '.') {
    n.integer = false;
    ++pos_;
    if (!is_digit(at(pos_))) {
      if (pos_ >= text_.size()) fail("EOF while parsing a value");
      fail_at_next("invalid number");
    }
    while (is_digit(at(pos_))) ++pos_;
  }
  if (at(pos_) == 'e' || at(pos_) == 'E') {
    n.integer = false;
    ++pos_;
    if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
    if (!is_digit(at(pos_))) {
      if (pos_ >= text_.size()) fail("EOF while parsing a value");
      fail_at_next("invalid number");
    }
    while (is_digit(at(pos_))) ++pos_;
  }
  n.text = text_.substr(start, pos_ - start);
  // Integers that fit 64 bits cannot overflow a double and skip this check. Longer ones are tested
  // like floats, so a 400-digit integer is refused although it has no exponent.
  if (!n.as_u64() && !n.as_i64()) {
    double v = 0.0;
    auto r = std::from_chars(n.text.data(), n.text.data() + n.text.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
      // Tell overflow from underflow by the decimal magnitude of the token.
      const std::size_t digits_from = n.negative ? 1 : 0;
      // mag is the power of ten that puts the first nonzero digit just after the point: 123.4
      // gives 3 and 0.001 gives -2. With the exponent added, 1e400 comes to 401 and fails, while
      // 0.001e-400 comes to -402 and is kept as underflow.
      long long mag = 0;
      bool seen_nonzero = false, after_point = false;
      std::size_t i = digits_from;
      for (; i < n.text.size() && n.text[i] != 'e' && n.text[i] != 'E'; ++i) {
        const char c = n.text[i];
        if (c == '.') {
          after_point = true;
        } else if (!seen_nonzero) {
          if (c != '0') {
            seen_nonzero = true;
            if (!after_point) ++mag;
          } else if (after_point) {
            --mag;
          }
        } else if (!after_point) {
          ++mag;
        }
      }
      long long exp = 0;
      if (i < n.text.size()) {
        const char* eb = n.text.data() + i + 1;
        // from_chars accepts a minus sign but not a plus, so the plus is stepped over.
        if (*eb == '+') ++eb;
        // An exponent too long for the integer type is replaced by a huge one of the same sign,
        // since only the sign of the sum matters below.
        if (std::from_chars(eb, n.text.data() + n.text.size(), exp).ec != std::errc())
          exp = (*eb == '-') ? std::numeric_limits<long long>::min() / 2 : std::numeric_limits<long long>::max() / 2;
      }
      if (seen_nonzero && mag + exp > 0) fail("number out of range");
    }
  }
  return n;
}

void JsonReader::enter() {
  // Tested before the bracket is consumed, hence fail_at_next. With a limit of 127 the 127th open
  // container passes and the next one fails.
  if (depth_ >= max_depth_) fail_at_next("recursion limit exceeded");
  ++depth_;
}

void JsonReader::begin_array() {
  if (next_kind() != JsonKind::Array) invalid_type("a sequence");
  enter();
  ++pos_;
}

// The caller passes first as true only for the first call after begin_array; that is what lets an
// empty array close and makes a comma necessary between later elements. After a comma the byte is
// only checked for a bracket or the end, and the element's own read judges the rest.
bool JsonReader::array_has_next(bool first) {
  tick();
  int c = peek_byte();
  if (!first) {
    if (c == ',') {
      ++pos_;
      c = peek_byte();
      if (c == ']') fail_at_next("trailing comma");
      if (c == -1) fail("EOF while parsing a value");
      return true;
    }
    if (c != ']' && c != -1) fail_at_next("expected `,` or `]`");
  }
  if (c == -1) fail("EOF while parsing a list");
  if (c == ']') {
    ++pos_;
    // Undoes the enter of begin_array, so siblings do not add up towards the limit; a caller that
    // stops early leaves the depth raised.
    --depth_;
    return false;
  }
  return true;
}

void JsonReader::begin_object() {
  if (next_kind() != JsonKind::Object) invalid_type("a map");
  enter();
  ++pos_;
}

// Follows the same comma protocol as array_has_next, then decodes the name into key and leaves the
// position before the colon, so expect_colon must come next. Repeated names are returned each
// time; telling them apart is up to the caller.
bool JsonReader::object_next_key(bool first, std::string& key) {
  tick();
  int c = peek_byte();
  if (!first) {
    if (c == ',') {
      ++pos_;
      c = peek_byte();
      if (c == '}') fail_at_next("trailing comma");
      if (c == -1) fail("EOF while parsing a value");
      if (c != '"') fail_at_next("key must be a string");
    } else if (c != '}' && c != -1) {
      fail_at_next("expected `,` or `}`");
    }
  }
  if (c == -1) fail("EOF while parsing an object");
  if (c == '}') {
    ++pos_;
    --depth_;
    return false;
  }
  if (c != '"') fail_at_next("key must be a string");
  key.clear();
  parse_string_into(key);
  return true;
}

void JsonReader::expect_colon() {
  const int c = peek_byte();
  if (c == -1) fail("EOF while parsing an object");
  if (c != ':') fail_at_next("expected `:`");
  ++pos_;
}

// Runs the same read methods as a real decode, so malformed content inside a skipped value still
// fails. The recursion is bounded because begin_array and begin_object go through enter.
void JsonReader::skip_value() {
  switch (next_kind()) {
    case JsonKind::Null: read_null(); return;
    case JsonKind::Bool: read_bool(); return;
    case JsonKind::Number: read_number(); return;
    case JsonKind::String: {
      std::string scratch;
      parse_string_into(scratch);
      return;
    }
    case JsonKind::Array: {
      begin_array();
      for (bool first = true; array_has_next(first); first = false) skip_value();
      return;
    }
    case JsonKind::Object: {
      begin_object();
      std::string key;
      for (bool first = true; object_next_key(first, key); first = false) {
        expect_colon();
        skip_value();
      }
      return;
    }
  }
}

void JsonReader::finish() {
  if (peek_byte() != -1) fail_at_next("trailing characters");
}

// Scalars are consumed so that they can be quoted in the message, which means a malformed one
// throws its own fault instead. Containers are only named, and their opening bracket is counted as
// read through at_next.
void JsonReader::invalid_type(std::string_view expected, std::string_view note) {
  std::string found;
  bool at_next = false;
  switch (next_kind()) {
    case JsonKind::Null:
      ++pos_;
      expect_ident("ull");
      found = "null";
      break;
    case JsonKind::Bool: {
      const bool v = text_[pos_++] == 't';
      expect_ident(v ? "rue" : "alse");
      found = v ? "boolean `true`" : "boolean `false`";
      break;
    }
    case JsonKind::Number: {
      // read_number would recurse here only for a non-number, which this branch is not.
      found = read_number().describe();
      break;
    }
    case JsonKind::String: {
      std::string s;
      parse_string_into(s);
      found = describe_string(s);
      break;
    }
    case JsonKind::Array:
      found = "sequence";
      at_next = true;
      break;
    case JsonKind::Object:
      found = "map";
      at_next = true;
      break;
  }
  std::string what = "invalid type: " + found + ", expected " + std::string(expected) + std::string(note);
  if (at_next) fail_at_next(what);
  fail(what);
}

}  // namespace qvx::json
