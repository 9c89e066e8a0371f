#pragma once
// A text's first eight bytes, zero-padded, packed big-endian: of two texts whose packed prefixes
// differ, the lesser prefix is the bytewise lesser text (the shorter first on a common prefix);
// equal prefixes say nothing, and the texts themselves decide.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qvx_classes::detail {

inline std::uint64_t packed_text_prefix(std::string_view t) noexcept {
  std::uint64_t p = 0;
  for (std::size_t i = 0; i < 8; ++i) p = (p << 8) | (i < t.size() ? static_cast<unsigned char>(t[i]) : 0u);
  return p;
}

}  // namespace qvx_classes::detail
