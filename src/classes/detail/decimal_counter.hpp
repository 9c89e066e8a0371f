#pragma once
// A decimal text counted up by one in place, for builders that name points by their coordinates:
// a carry step per point instead of a division per digit. Short texts are counted in a word and
// stored whole, so that copies reading the digits as a word are not held back by byte stores that
// have not yet drained.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qvx_classes::detail {

struct DecimalCounter {
  // The digits in [0, len); the bytes after them are room for whole-word copies.
  char text[24];
  std::size_t len = 1;

  DecimalCounter() noexcept { reset(); }
  // Back to "0".
  void reset() noexcept {
    const std::uint64_t zero = '0';
    std::memcpy(text, &zero, 8);
    len = 1;
  }
  // Up by one (the value stays below 10^20); false when that adds a digit.
  bool count_up() noexcept {
    if (len < 8) {
      static_assert(std::endian::native == std::endian::little, "digit i is byte i of the word");
      std::uint64_t w;
      std::memcpy(&w, text, 8);
      std::size_t i = len;
      while (i > 0 && ((w >> (8 * (i - 1))) & 0xFF) == '9') {
        w ^= std::uint64_t{'9' ^ '0'} << (8 * (i - 1));
        --i;
      }
      const bool kept = i > 0;
      // All nines: now all zeros, shifted up a byte behind a '1'.
      w = kept ? w + (std::uint64_t{1} << (8 * (i - 1))) : (w << 8) | '1';
      std::memcpy(text, &w, 8);
      if (!kept) ++len;
      return kept;
    }
    std::size_t i = len;
    while (i > 0 && text[i - 1] == '9') text[--i] = '0';
    if (i > 0) {
      ++text[i - 1];
      return true;
    }
    text[0] = '1';
    text[len] = '0';
    ++len;
    return false;
  }
  std::string_view view() const noexcept { return {text, len}; }
  // The digits copied to `to`, up to 8 bytes past them written as well; the end of the copy.
  char* copy_to(char* to) const noexcept {
    if (len <= 8) std::memcpy(to, text, 8);
    else std::memcpy(to, text, len);
    return to + len;
  }
};

}  // namespace qvx_classes::detail
