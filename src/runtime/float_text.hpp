#pragma once
// Float text from one shortest-round-trip digit core (std::to_chars), with the layouts the system needs.

#include <string>

namespace qvx::runtime {

// The shortest decimal digits that read back to `v` (finite): v = ±0.d1d2...dn × 10^point.
struct ShortestDigits {
  char digits[20];
  int count = 0;    // number of significant digits (at least 1)
  int point = 0;    // decimal exponent of the position after the first digit, minus 1 (scientific exponent + 1)
  bool negative = false;
};
ShortestDigits shortest_digits(double v) noexcept;

// The JSON layout: positional with a trailing ".0" for integral values while the decimal exponent is
// below 16 (12340000000.0, 12.34), "0.00..." down to 1e-5, else d.ddd followed by "e" and the signed
// exponent without a plus sign (1e16, 1.5e-7). Non-finite values have no JSON form: callers write null.
void append_json_float(std::string& out, double v);
std::string json_float_text(double v);

}  // namespace qvx::runtime
