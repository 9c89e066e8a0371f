/*
 * Builds, copies, moves, parses, prints and compares a 16-byte tagged value whose storage holds a
 * scalar, a text object or a map pointer. Scalars are plain bytes, but texts and maps are objects
 * constructed in place, so copy_from and move_from expect storage with nothing left to end, and
 * destroy must run before they reuse it. Parsing tries one fast number pass and falls back to the
 * general reading when that declines.
 */
#include "runtime/attr_value.hpp"

#include <cassert>
#include <charconv>
#include <cstring>
#include <new>

#include "runtime/attr_json.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/float_text.hpp"
#include "runtime/json/json_error.hpp"
#include "runtime/value_text.hpp"

namespace qvx::runtime {
namespace {

using detail::CompactText;

constexpr std::uint8_t tag_of(CgseKind k) { return static_cast<std::uint8_t>(k); }

// The kind numbers share byte 15 with the tag CompactText writes itself, so the largest must stay
// below kHeapTag for kind() to tell them apart.
static_assert(tag_of(CgseKind::Map) < CompactText::kHeapTag);
// A CompactText is constructed straight over raw_, so it must fit its 16 bytes exactly and need no
// more than its 8-byte alignment.
static_assert(sizeof(CompactText) == 16 && alignof(CompactText) <= 8);

// Only the text's letters are folded, so the words compared against must be lower case. The whole
// text has to match ("TRUE" does, "true " does not), and out stays untouched when neither word
// does.
bool is_bool_word(std::string_view text, bool& out) noexcept {
  auto lower_equals = [&](std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  if (lower_equals("true")) {
    out = true;
    return true;
  }
  if (lower_equals("false")) {
    out = false;
    return true;
  }
  return false;
}

}  // namespace

#define QVX_TEXT(raw) (std::launder(reinterpret_cast<CompactText*>(raw)))
#define QVX_CTEXT(raw) (std::launder(reinterpret_cast<const CompactText*>(raw)))
#define QVX_MAP(raw) (std::launder(reinterpret_cast<AttrMap*>(raw)))
#define QVX_CMAP(raw) (std::launder(reinterpret_cast<const AttrMap*>(raw)))

// Overwrites without ending what was there, so a text or map must be destroyed first. The tag goes
// in after the memset, which clears byte 15 too.
void CgseValue::set_scalar(CgseKind k, std::uint64_t bits) noexcept {
  std::memset(raw_, 0, sizeof raw_);
  std::memcpy(raw_, &bits, sizeof bits);
  raw_[15] = tag_of(k);
}

std::uint64_t CgseValue::bits() const noexcept {
  std::uint64_t b;
  std::memcpy(&b, raw_, sizeof b);
  return b;
}

CgseValue CgseValue::from_bool(bool b) noexcept {
  CgseValue v;
  v.set_scalar(CgseKind::Bool, b ? 1 : 0);
  return v;
}

CgseValue CgseValue::from_int(std::int64_t i) noexcept {
  CgseValue v;
  std::uint64_t b;
  std::memcpy(&b, &i, sizeof b);
  v.set_scalar(CgseKind::Int, b);
  return v;
}

CgseValue CgseValue::from_float(double f) noexcept {
  CgseValue v;
  std::uint64_t b;
  std::memcpy(&b, &f, sizeof b);
  v.set_scalar(CgseKind::Float, b);
  return v;
}

CgseValue CgseValue::from_string(std::string_view s) {
  CgseValue v;
  // The fresh value is a Bool and owns nothing, so it can be overwritten directly. No tag is set
  // here because the text object covers byte 15 with its own.
  new (v.raw_) CompactText(s);
  return v;
}

CgseValue CgseValue::from_map(AttrMap map) noexcept {
  CgseValue v;
  std::memset(v.raw_, 0, sizeof v.raw_);
  new (v.raw_) AttrMap(std::move(map));
  v.raw_[15] = tag_of(CgseKind::Map);
  return v;
}

void CgseValue::copy_from(const CgseValue& o) {
  switch (o.kind()) {
    case CgseKind::String:
      new (raw_) CompactText(*QVX_CTEXT(o.raw_));
      break;
    case CgseKind::Map:
      std::memset(raw_, 0, sizeof raw_);
      new (raw_) AttrMap(*QVX_CMAP(o.raw_));
      raw_[15] = tag_of(CgseKind::Map);
      break;
    default:
      std::memcpy(raw_, o.raw_, sizeof raw_);
  }
}

void CgseValue::move_from(CgseValue& o) noexcept {
  switch (o.kind()) {
    case CgseKind::String:
      new (raw_) CompactText(std::move(*QVX_TEXT(o.raw_)));
      break;
    case CgseKind::Map:
      std::memset(raw_, 0, sizeof raw_);
      new (raw_) AttrMap(std::move(*QVX_MAP(o.raw_)));
      raw_[15] = tag_of(CgseKind::Map);
      break;
    default:
      std::memcpy(raw_, o.raw_, sizeof raw_);
      return;
  }
  // The moved-from text or map still needs its destructor. Turning the source into Bool false then
  // keeps its own destructor from ending that object twice; scalar sources returned above with
  // their value intact.
  o.destroy();
  o.set_scalar(CgseKind::Bool, 0);
}

// The tag is left as it was, so a value that lives on must be refilled before kind() is asked or
// destroy runs again.
void CgseValue::destroy() noexcept {
  switch (kind()) {
    case CgseKind::String:
      QVX_TEXT(raw_)->~CompactText();
      break;
    case CgseKind::Map:
      QVX_MAP(raw_)->~AttrMap();
      break;
    default:
      break;
  }
}

CgseValue::CgseValue(const CgseValue& o) { copy_from(o); }
CgseValue::CgseValue(CgseValue&& o) noexcept { move_from(o); }

CgseValue& CgseValue::operator=(const CgseValue& o) {
  if (this != &o) {
    // The copy is finished before the old value ends, so a failed allocation leaves this value
    // unchanged, and o may even be an entry inside this value's own map.
    CgseValue tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

CgseValue& CgseValue::operator=(CgseValue&& o) noexcept {
  if (this != &o) {
    destroy();
    move_from(o);
  }
  return *this;
}

bool CgseValue::as_bool() const noexcept {
  assert(is_bool());
  return bits() != 0;
}

std::int64_t CgseValue::as_int() const noexcept {
  assert(is_int());
  std::int64_t i;
  std::memcpy(&i, raw_, sizeof i);
  return i;
}

double CgseValue::as_float() const noexcept {
  assert(is_float());
  double f;
  std::memcpy(&f, raw_, sizeof f);
  return f;
}

std::string_view CgseValue::as_string() const noexcept {
  assert(is_string());
  return QVX_CTEXT(raw_)->view();
}

const AttrMap& CgseValue::as_map() const noexcept {
  assert(is_map());
  return *QVX_CMAP(raw_);
}

AttrMap& CgseValue::as_map_mut() noexcept {
  assert(is_map());
  return *QVX_MAP(raw_);
}

namespace {

// The powers of ten a double holds exactly.
constexpr double kExactTens[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common number forms in one pass: [sign] digits, as an int of at most 18 digits, or
// [sign] digits [. digits] [e|E [sign] digits] with at most 19 mantissa digits, a mantissa of at most
// 2^53 and a decimal exponent within 22 of the point, as a float. Both operands of that float's one
// multiplication or division are exact doubles, so the result is the correctly rounded value the
// general reading gives. Any other text (none) is left to the general reading.
enum class CommonNumber { none, integer, real };
CommonNumber parse_common_number(std::string_view t, std::int64_t& integer, double& real) noexcept {
  const char* p = t.data();
  const char* const end = p + t.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* const digits = p;
  // A long run of digits may wrap m, which does no harm: more than 19 digits are refused below,
  // and 19 nines still fit in 64 unsigned bits.
  std::uint64_t m = 0;
  while (p != end && static_cast<unsigned char>(*p - '0') < 10) m = 10 * m + static_cast<std::uint64_t>(*p++ - '0');
  const std::size_t int_digits = static_cast<std::size_t>(p - digits);
  if (int_digits == 0 || int_digits > 19) return CommonNumber::none;
  if (p == end) {
    // Any 18 digits fit a signed 64-bit integer with either sign, while 19 may exceed
    // 9223372036854775807.
    if (int_digits > 18) return CommonNumber::none;
    const auto v = static_cast<std::int64_t>(m);
    integer = negative ? -v : v;
    return CommonNumber::integer;
  }
  int exponent = 0;
  if (*p == '.') {
    const char* const fraction = ++p;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
      // Tested before the digit is added: with 19 digits already read, this one would be the
      // twentieth and could overflow m.
      if (p - fraction + int_digits >= 19) return CommonNumber::none;
      m = 10 * m + static_cast<std::uint64_t>(*p++ - '0');
    }
    if (p == fraction) return CommonNumber::none;
    // The point is dropped from the mantissa and kept as a power of ten: "12.5e3" gives m = 125
    // and exponent -1, then -1 + 3 = 2, so 125 * 100 = 12500.
    exponent = -static_cast<int>(p - fraction);
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exp_negative = false;
    if (p != end && (*p == '+' || *p == '-')) exp_negative = *p++ == '-';
    const char* const exp_digits = p;
    // At most four exponent digits are read, so e cannot overflow; a fifth stays unread and fails
    // the end test below.
    int e = 0;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10 && p - exp_digits < 4) e = 10 * e + (*p++ - '0');
    if (p == exp_digits) return CommonNumber::none;
    exponent += exp_negative ? -e : e;
  }
  // The exponent limits also keep the index inside kExactTens, and p != end rejects trailing
  // characters, as in "12abc".
  if (p != end || m > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return CommonNumber::none;
  double v = static_cast<double>(m);
  // Negative exponents divide by an exact power, because a factor such as 0.01 has no exact double
  // and would add a second rounding.
  v = exponent >= 0 ? v * kExactTens[exponent] : v / kExactTens[-exponent];
  // The sign is applied to the double, so "-0.0" keeps its negative zero, whereas "-0" has already
  // left as the integer 0.
  real = negative ? -v : v;
  return CommonNumber::real;
}

}  // namespace

CgseValue parse_value_text_general(std::string_view text) {
  if (auto i = parse_int64_text(text)) return CgseValue::from_int(*i);
  bool b = false;
  if (is_bool_word(text, b)) return CgseValue::from_bool(b);
  if (auto f = parse_float_text(text)) return CgseValue::from_float(*f);
  return CgseValue::from_string(text);
}

// Whatever the fast pass accepts must read the same as in the general function, or the result
// would depend on the path taken. "5" becomes an Int, "5.0" a Float, and "5x" passes through both
// to end as a String.
CgseValue CgseValue::parse_text(std::string_view text) {
  std::int64_t integer = 0;
  double real = 0.0;
  switch (parse_common_number(text, integer, real)) {
    case CommonNumber::integer: return from_int(integer);
    case CommonNumber::real: return from_float(real);
    case CommonNumber::none: break;
  }
  return parse_value_text_general(text);
}

std::string CgseValue::to_text() const {
  switch (kind()) {
    case CgseKind::Bool:
      return as_bool() ? "true" : "false";
    case CgseKind::Int: {
      // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out
      // of room. It writes no terminator, hence the length taken from res.ptr.
      char buf[24];
      auto res = std::to_chars(buf, buf + sizeof buf, as_int());
      return std::string(buf, res.ptr);
    }
    case CgseKind::Float:
      return float_to_positional(as_float());
    case CgseKind::String:
      return std::string(as_string());
    case CgseKind::Map:
      try {
        return attr_map_json_text(as_map());
      } catch (const json::JsonError&) {
        return "{}";
      }
  }
  return std::string();
}

bool operator==(const CgseValue& a, const CgseValue& b) {
  // Equal kinds are settled first because the accessors below require the matching kind on both
  // sides.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case CgseKind::Bool:
      return a.as_bool() == b.as_bool();
    case CgseKind::Int:
      return a.as_int() == b.as_int();
    case CgseKind::Float:
      return a.as_float() == b.as_float();
    case CgseKind::String: {
      std::string_view x = a.as_string(), y = b.as_string();
      return x.size() == y.size() && x == y;
    }
    case CgseKind::Map:
      return a.as_map() == b.as_map();
  }
  return false;
}

bool cgse_value_is_numeric(const CgseValue& value) noexcept {
  switch (value.kind()) {
    case CgseKind::Bool:
    case CgseKind::Int:
    case CgseKind::Float:
      return true;
    case CgseKind::String:
      return is_float_text(value.as_string());
    case CgseKind::Map:
      return false;
  }
  return false;
}

#undef QVX_TEXT
#undef QVX_CTEXT
#undef QVX_MAP
#undef QVX_CMAP

}  // namespace qvx::runtime
