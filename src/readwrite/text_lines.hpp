#pragma once
// The text rules the line formats share: strict UTF-8 validation with the decoder's own fault
// descriptions, the Unicode White_Space set over UTF-8 bytes, and cutting a text into lines and a
// line into tokens. Every function reads a caller's text without copying it and never recurses,
// so a hostile text costs time linear in its length and nothing more.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::io {

// The first fault of a byte string that is not strict UTF-8: the offset where the bad sequence
// starts, and its length (none when the text ends inside a sequence).
struct Utf8Fault {
  std::size_t index = 0;
  std::optional<std::size_t> length;
  // "invalid utf-8 sequence of N bytes from index I" or "incomplete utf-8 byte sequence from index I".
  std::string text() const;
};

// None for valid UTF-8 (no surrogates, no overlong forms, nothing above U+10FFFF).
std::optional<Utf8Fault> check_utf8(std::string_view bytes) noexcept;

// The byte length of the White_Space character starting at p (0 when none), for valid UTF-8.
inline std::size_t white_space_at(const char* p, const char* end) noexcept {
  const auto b0 = static_cast<unsigned char>(*p);
  if (b0 < 0x80) return (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) ? 1 : 0;
  const std::size_t left = static_cast<std::size_t>(end - p);
  if (b0 == 0xC2 && left >= 2) {
    const auto b1 = static_cast<unsigned char>(p[1]);
    return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
  }
  if (left < 3) return 0;
  const auto b1 = static_cast<unsigned char>(p[1]);
  const auto b2 = static_cast<unsigned char>(p[2]);
  if (b0 == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;  // U+1680
  if (b0 == 0xE2) {
    if (b1 == 0x80) return (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
    return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;  // U+205F
  }
  if (b0 == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;  // U+3000
  return 0;
}

// Calls f(line) for each piece between line feeds, the line feed dropped; a last piece without one
// counts, and so does the empty piece after a final line feed.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      f(text.substr(start));
      return;
    }
    f(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// The line up to its first '#'.
inline std::string_view drop_comment(std::string_view line) noexcept {
  const std::size_t h = line.find('#');
  return h == std::string_view::npos ? line : line.substr(0, h);
}

// Calls f(token) for each run of non-white-space characters, left to right.
template <class F>
void for_each_token(std::string_view line, F&& f) {
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end) {
    while (p < end) {
      const std::size_t w = white_space_at(p, end);
      if (w == 0) break;
      p += w;
    }
    if (p == end) return;
    const char* start = p;
    while (p < end) {
      const auto c = static_cast<unsigned char>(*p);
      if (c > ' ' && c < 0x80) {  // the common case: printable ASCII is never white space
        ++p;
        continue;
      }
      if (white_space_at(p, end) != 0) break;
      ++p;
    }
    f(std::string_view(start, static_cast<std::size_t>(p - start)));
  }
}

}  // namespace qvx::io
