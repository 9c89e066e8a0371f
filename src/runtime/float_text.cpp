/*
 * Converts between numbers and text in both directions. The parsers strip the sign, check each
 * character themselves and apply the sign last; parse_float_text leaves the rounding to
 * std::from_chars once the syntax is known to be good. The writers start from shortest_digits,
 * which yields a digit run and the decimal exponent of its first digit, and then only place the
 * point, the zeros and the exponent. The positional and repr forms share append_positional, the
 * two JSON forms share append_json_layout, and nothing is kept between calls.
 */
#include "runtime/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qvx::runtime {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Folds only `text`, so `lower` must already be in lower case.
bool equals_ascii_nocase(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> parse_int64_text(std::string_view text) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  // The negative side reaches one further: 2^63 is allowed as a magnitude only after a minus sign.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(text[i] - '0');
    // Tested before multiplying, so value * 10 + d never passes the limit: for a positive text and
    // d = 8, (limit - d) / 10 is 922337203685477579, and a value of 922337203685477580 is refused.
    if (value > (limit - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  // A magnitude of 2^63 does not fit a positive int64 that could be negated, so the minimum is
  // returned directly.
  if (negative) return value == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                        : -static_cast<std::int64_t>(value);
  return static_cast<std::int64_t>(value);
}

std::optional<double> parse_float_text(std::string_view text) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string_view body = text.substr(i);
  if (equals_ascii_nocase(body, "inf") || equals_ascii_nocase(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (equals_ascii_nocase(body, "nan"))
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);

  // Syntax check, remembering where the leading significant digit sits for out-of-range results.
  std::size_t j = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  long long lead_exp = 0;  // decimal exponent of the first non-zero digit, before the exponent part
  bool seen_nonzero = false;
  while (j < body.size() && is_digit(body[j])) {
    if (body[j] != '0' && !seen_nonzero) seen_nonzero = true;
    // Counts integer digits from the first non-zero one; the decrement after the loop turns the
    // count into an exponent, so 123 gives 3 - 1 = 2.
    if (seen_nonzero) ++lead_exp;
    ++j;
    ++int_digits;
  }
  if (seen_nonzero) --lead_exp;
  if (j < body.size() && body[j] == '.') {
    ++j;
    while (j < body.size() && is_digit(body[j])) {
      if (!seen_nonzero) {
        // Each fraction digit up to and including the first non-zero one lowers the exponent: 0.05
        // goes to -1, then -2.
        --lead_exp;
        if (body[j] != '0') seen_nonzero = true;
      }
      ++j;
      ++frac_digits;
    }
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  long long exp_value = 0;
  if (j < body.size() && (body[j] == 'e' || body[j] == 'E')) {
    ++j;
    bool exp_negative = false;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) exp_negative = body[j++] == '-';
    std::size_t exp_start = j;
    while (j < body.size() && is_digit(body[j])) {
      // Stops growing once it reaches 10^9, so a very long exponent cannot overflow while its
      // remaining digits are still consumed and checked.
      if (exp_value < 1'000'000'000) exp_value = exp_value * 10 + (body[j] - '0');
      ++j;
    }
    if (j == exp_start) return std::nullopt;
    if (exp_negative) exp_value = -exp_value;
  }
  if (j != body.size()) return std::nullopt;

  double value = 0.0;
  auto res = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // A zero mantissa stays zero whatever its exponent, as in 0e999.
    if (!seen_nonzero) {
      value = 0.0;
    } else {
      // Too large and too small arrive as the same error, so the sign of the leading digit's
      // exponent decides: 1e400 gives 0 + 400, an infinity; 0.001e-400 gives -3 - 400, a zero.
      value = lead_exp + exp_value > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
  } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

ShortestDigits shortest_digits(double value) noexcept {
  ShortestDigits out{};
  out.negative = std::signbit(value);
  char buf[40];
  // fabs keeps a minus sign out of buf, so the first character is a digit: 1234.5 becomes
  // 1.2345e+03, giving digits 12345, count 5 and exponent 3.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  // Layout: d[.ddd]e(+|-)XX
  const char* p = buf;
  out.digits[out.count++] = *p++;
  if (p < res.ptr && *p == '.') {
    ++p;
    while (p < res.ptr && *p != 'e') out.digits[out.count++] = *p++;
  }
  ++p;  // 'e'
  bool exp_negative = *p++ == '-';
  int e = 0;
  while (p < res.ptr) e = e * 10 + (*p++ - '0');
  out.exponent = exp_negative ? -e : e;
  return out;
}

namespace {

// Positional digits of a finite non-zero value, without sign; `keep_point` adds ".0" to integers.
void append_positional(std::string& out, const ShortestDigits& d, bool keep_point) {
  const int n = d.count;
  const int e = d.exponent;
  // With digits 123, exponent -3 gives 0.00123, exponent 4 gives 12300 and exponent 1 gives 12.3.
  if (e < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-e - 1), '0');
    out.append(d.digits, static_cast<std::size_t>(n));
  } else if (e >= n - 1) {
    out.append(d.digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(e - (n - 1)), '0');
    if (keep_point) out += ".0";
  } else {
    out.append(d.digits, static_cast<std::size_t>(e + 1));
    out += '.';
    out.append(d.digits + e + 1, static_cast<std::size_t>(n - e - 1));
  }
}

}  // namespace

std::string float_to_positional(double value) {
  // Non-finite values must leave first, because shortest_digits expects a digit run followed by an
  // exponent.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0.0) return std::signbit(value) ? "-0" : "0";
  ShortestDigits d = shortest_digits(value);
  std::string out;
  out.reserve(static_cast<std::size_t>(d.count + (d.exponent < 0 ? -d.exponent : d.exponent) + 3));
  if (d.negative) out += '-';
  append_positional(out, d, false);
  return out;
}

std::string float_to_repr(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
  ShortestDigits d = shortest_digits(value);
  std::string out;
  if (d.negative) out += '-';
  // 0.0001 has exponent -4 and stays positional; 0.00001 and 1e16 fall outside and take the
  // exponent form.
  if (d.exponent >= -4 && d.exponent < 16) {
    append_positional(out, d, true);
    return out;
  }
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
  }
  out += 'e';
  out += d.exponent < 0 ? '-' : '+';
  int e = d.exponent < 0 ? -d.exponent : d.exponent;
  if (e < 10) out += '0';
  out += std::to_string(e);
  return out;
}

namespace {

// The two JSON layouts differ only in the exponent sign: the serialised policy writes 1e16, the
// attribute values 1e+16.
void append_json_layout(std::string& out, double v, bool plus_exponent) {
  const ShortestDigits d = shortest_digits(v);
  if (d.negative) out.push_back('-');
  const int n = d.count;
  const int kk = d.exponent + 1;  // 10^(kk-1) <= |v| < 10^kk
  const bool zero = n == 1 && d.digits[0] == '0';
  if (zero) {
    out += "0.0";
  } else if (n <= kk && kk <= 16) {
    out.append(d.digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(kk - n), '0');
    out += ".0";
  } else if (0 < kk && kk <= 16) {
    out.append(d.digits, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(d.digits + kk, static_cast<std::size_t>(n - kk));
  } else if (-5 < kk && kk <= 0) {
    // The smallest kk here is -4: 0.00001 gets four zeros before its 1, while 0.000001 has kk = -5
    // and is written 1e-6.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(d.digits, static_cast<std::size_t>(n));
  } else {
    out.push_back(d.digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(d.digits + 1, static_cast<std::size_t>(n - 1));
    }
    out.push_back('e');
    // to_chars writes a minus sign itself but no plus, so only the plus needs adding.
    if (plus_exponent && kk - 1 >= 0) out.push_back('+');
    char eb[8];
    auto r = std::to_chars(eb, eb + sizeof eb, kk - 1);
    out.append(eb, r.ptr);
  }
}

}  // namespace

void append_json_float(std::string& out, double v) { append_json_layout(out, v, false); }
void append_attr_json_float(std::string& out, double v) { append_json_layout(out, v, true); }

std::string json_float_text(double v) {
  std::string s;
  append_json_float(s, v);
  return s;
}

std::string attr_json_float_text(double v) {
  std::string s;
  append_attr_json_float(s, v);
  return s;
}

}  // namespace qvx::runtime
