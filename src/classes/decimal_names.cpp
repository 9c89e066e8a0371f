#include "classes/decimal_names.hpp"

namespace qvx_classes {

bool is_decimal_text_of(std::string_view name, std::uint64_t value) noexcept {
  // Compared from the last character backwards, so no text is formatted.
  std::size_t digits = 1;
  for (std::uint64_t v = value; v >= 10; v /= 10) ++digits;
  if (name.size() != digits) return false;
  for (std::size_t i = digits; i-- > 0;) {
    if (name[i] != static_cast<char>('0' + value % 10)) return false;
    value /= 10;
  }
  return true;
}

}  // namespace qvx_classes
