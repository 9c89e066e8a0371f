#pragma once
// The debug text of a FailClosed, as generators raise it: FailClosed { operation: "OP", reason: "R" }
// with each value written as an escaped string literal (our own escaper).

#include <string>
#include <string_view>

#include "classes/fail_closed.hpp"

namespace qvx_classes {

// `text` between double quotes: backslash and quote escaped, \t \r \n \0 for those characters,
// \u{HEX} for any other control character; other bytes (UTF-8 included) as they are.
std::string escaped_string_literal(std::string_view text);

std::string fail_closed_debug_text(const FailClosed& e);

}  // namespace qvx_classes
