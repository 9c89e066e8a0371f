#pragma once
// Whether a node name is exactly the decimal text of a number (no sign, no leading zero).

#include <cstdint>
#include <string_view>

namespace qvx_classes {

bool is_decimal_text_of(std::string_view name, std::uint64_t value) noexcept;

}  // namespace qvx_classes
