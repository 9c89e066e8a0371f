#pragma once
// Code-point helpers the GML tokenizer, reader and writer share.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace qvx::io::gml_detail {

// The scalar value at byte i and its length in bytes (a broken sequence: U+FFFD, one byte).
std::pair<std::uint32_t, std::size_t> decode_at(std::string_view s, std::size_t i) noexcept;
// The Unicode White_Space set.
bool is_white_space(std::uint32_t c) noexcept;
std::string_view trim_white_space(std::string_view s) noexcept;
void append_utf8(std::string& out, std::uint32_t cp);

}  // namespace qvx::io::gml_detail
