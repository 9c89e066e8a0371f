#include "readwrite/xml/value_text.hpp"

#include "readwrite/xml/markup_writer.hpp"

namespace qvx::io::xml {

void append_escaped_value_text(std::string& out, const qvx::runtime::CgseValue& value) {
  // Strings, the usual case, are escaped in place instead of copied first.
  if (value.is_string()) append_escaped(out, value.as_string());
  else append_escaped(out, value.to_text());
}

}  // namespace qvx::io::xml
