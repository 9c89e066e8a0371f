/*
 * Renders a refusal as one line of debug text, its operation and reason each passed byte by byte
 * through the same escaper.
 */
#include "classes/fail_closed_debug.hpp"

#include <cstdio>

namespace qvx_classes {

std::string escaped_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the `< 0x20` test
    // below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string fail_closed_debug_text(const FailClosed& e) {
  return "FailClosed { operation: " + escaped_string_literal(e.operation()) +
         ", reason: " + escaped_string_literal(e.reason()) + " }";
}

}  // namespace qvx_classes
