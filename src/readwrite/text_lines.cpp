/*
 * Checks UTF-8 in one forward pass that stops at the first bad sequence, and words that fault as
 * text.
 */
#include "readwrite/text_lines.hpp"

namespace qvx::io {

std::string Utf8Fault::text() const {
  if (length) return "invalid utf-8 sequence of " + std::to_string(*length) + " bytes from index " + std::to_string(index);
  return "incomplete utf-8 byte sequence from index " + std::to_string(index);
}

namespace {

bool is_cont(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

}  // namespace

std::optional<Utf8Fault> check_utf8(std::string_view bytes) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b0 = s[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    const std::size_t at = i;
    auto fault = [&](std::optional<std::size_t> len) { return Utf8Fault{at, len}; };
    std::size_t width = 0;
    // C0 and C1 could only begin overlong forms, F5 and up would exceed U+10FFFF, and 80 to BF
    // cannot lead, so each is a one-byte fault.
    if (b0 >= 0xC2 && b0 <= 0xDF) width = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) width = 3;
    else if (b0 >= 0xF0 && b0 <= 0xF4) width = 4;
    else return fault(1);
    if (at + 1 >= n) return fault(std::nullopt);
    const unsigned char b1 = s[at + 1];
    if (width == 2) {
      if (!is_cont(b1)) return fault(1);
      i = at + 2;
      continue;
    }
    bool second_ok = false;
    if (width == 3) {
      // After E0 a second byte below A0 is overlong; after ED one above 9F makes a surrogate.
      second_ok = (b0 == 0xE0 && b1 >= 0xA0 && b1 <= 0xBF) || (b0 >= 0xE1 && b0 <= 0xEC && is_cont(b1)) ||
                  (b0 == 0xED && b1 >= 0x80 && b1 <= 0x9F) || (b0 >= 0xEE && is_cont(b1));
    } else {
      // F0 needs at least 90 to avoid an overlong form, F4 at most 8F to stay within U+10FFFF.
      second_ok = (b0 == 0xF0 && b1 >= 0x90 && b1 <= 0xBF) || (b0 >= 0xF1 && b0 <= 0xF3 && is_cont(b1)) ||
                  (b0 == 0xF4 && b1 >= 0x80 && b1 <= 0x8F);
    }
    if (!second_ok) return fault(1);
    for (std::size_t k = 2; k < width; ++k) {
      if (at + k >= n) return fault(std::nullopt);
      // The k bytes before the bad one form the fault: E2 82 41 gives length 2, while E2 82 at the
      // end gives none.
      if (!is_cont(s[at + k])) return fault(k);
    }
    i = at + width;
  }
  return std::nullopt;
}

}  // namespace qvx::io
