#pragma once
// The general reading of an attribute value's text.

#include <string_view>

#include "runtime/attr_value.hpp"

namespace qvx::runtime {

// What CgseValue::parse_text gives, read without its one-pass reading of the common number forms:
// an int of the signed 64-bit range, then true / false in any ASCII case, then the float syntax,
// else the text itself.
CgseValue parse_value_text_general(std::string_view text);

}  // namespace qvx::runtime
