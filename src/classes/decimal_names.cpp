/*
 * Compares node names with integers without building a string: one test matches the exact decimal
 * text digit by digit, the other parses a live node's name and accepts a leading plus and zeros.
 */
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

bool node_index_matches_int(const NodeTable& nodes, std::uint64_t i) {
  const auto slot = nodes.slot_at(i);
  if (!slot) return false;
  const auto name = nodes.name_in_slot(*slot);
  if (!name) return false;
  std::string_view digits = *name;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return false;  // also "" and a lone "+" or "-"
  std::uint64_t value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return false;
    // A value past 64 bits would wrap and might equal i by accident, so overflow counts as no
    // match.
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, ch - '0', &value)) return false;
  }
  return value == i;
}

}  // namespace qvx_classes
