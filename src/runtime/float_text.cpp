#include "runtime/float_text.hpp"

#include <charconv>
#include <cstdlib>

namespace qvx::runtime {

ShortestDigits shortest_digits(double v) noexcept {
  ShortestDigits d;
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  // "d.ddde±xx" or "de±xx"
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') d.digits[d.count++] = *p;
  int exp = 0;
  if (p < r.ptr) {
    ++p;
    std::from_chars(*p == '+' ? p + 1 : p, r.ptr, exp);
  }
  // to_chars writes "0e+00" for zero; trailing zeros never appear in the shortest form otherwise.
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  d.point = exp + 1;
  return d;
}

void append_json_float(std::string& out, double v) {
  const ShortestDigits d = shortest_digits(v);
  if (d.negative) out.push_back('-');
  const int n = d.count;
  const int kk = d.point;  // 10^(kk-1) <= |v| < 10^kk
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
    char eb[8];
    auto r = std::to_chars(eb, eb + sizeof eb, kk - 1);
    out.append(eb, r.ptr);
  }
}

std::string json_float_text(double v) {
  std::string s;
  append_json_float(s, v);
  return s;
}

}  // namespace qvx::runtime
