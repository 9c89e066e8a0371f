#pragma once
// Number texts without the C locale. Parsing checks the decimal syntax itself before converting,
// so that blanks, underscores, hexadecimal and locale decimal marks are never accepted. Writing
// takes the shortest round-trip digits from one core and lays them out as needed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvx::runtime {

// An optional "+" or "-" and one or more ASCII digits, inside the signed 64-bit range.
std::optional<std::int64_t> parse_int64_text(std::string_view text) noexcept;

// The standard decimal float syntax (optional sign; digits with an optional point and fraction,
// at least one digit; an optional exponent), or inf, infinity, nan in any ASCII case. The value is
// the correctly rounded double: too large gives an infinity, too small a signed zero.
std::optional<double> parse_float_text(std::string_view text) noexcept;

inline bool is_float_text(std::string_view text) noexcept { return parse_float_text(text).has_value(); }

// Shortest digits that read back as the same finite double: value = 0.d1 d2 ... dn x 10^(exponent
// + 1), that is d1 is the digit of 10^exponent. Of several shortest runs, the nearest.
struct ShortestDigits {
  char digits[18];
  int count;
  int exponent;
  bool negative;
};
ShortestDigits shortest_digits(double value) noexcept;

// Plain positional text, never an exponent: 1, -2, 0.1, 0.0000001, -0, "NaN", "inf", "-inf".
std::string float_to_positional(double value);

// The JSON layout: positional with a trailing ".0" for integral values while the decimal exponent is
// below 16 (12340000000.0, 12.34), "0.00..." down to 1e-5, else d.ddd followed by "e" and the signed
// exponent without a plus sign (1e16, 1.5e-7). Non-finite values have no JSON form: callers write null.
void append_json_float(std::string& out, double v);
std::string json_float_text(double v);

// The JSON layout of attribute values: as above, but a non-negative exponent carries a plus sign
// (1e+16, 1.5e-7). Finite values only.
void append_attr_json_float(std::string& out, double v);
std::string attr_json_float_text(double v);

// The interpreter's float repr: 1.0, 1e+16, 1e-05, 0.0001, nan, inf, -inf.
std::string float_to_repr(double value);

}  // namespace qvx::runtime
