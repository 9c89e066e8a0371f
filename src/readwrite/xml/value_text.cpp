/*
 * Writes attribute values as escaped XML text and reads typed XML text back into values. The
 * caller passes the type names that count as integer or string, while the float and boolean names
 * are fixed here. A numeric or boolean text that does not parse gives an empty value plus the
 * expected type's name.
 */
#include "readwrite/xml/value_text.hpp"

#include <algorithm>

#include "readwrite/xml/markup_writer.hpp"
#include "readwrite/xml/pull_reader.hpp"
#include "runtime/float_text.hpp"

namespace qvx::io::xml {

using qvx::runtime::CgseValue;

void append_escaped_value_text(std::string& out, const qvx::runtime::CgseValue& value) {
  // Strings, the usual case, are escaped in place instead of copied first.
  if (value.is_string()) append_escaped(out, value.as_string());
  else append_escaped(out, value.to_text());
}

TypedValue read_typed_value(std::string_view type, std::string_view text, std::initializer_list<std::string_view> int_types,
                            const char* int_expected, std::initializer_list<std::string_view> string_types) {
  const auto among = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), type) != names.end();
  };
  const std::string_view trimmed = trim_unicode_space(text);
  if (among(int_types)) {
    if (auto v = qvx::runtime::parse_int64_text(trimmed)) return {CgseValue::from_int(*v)};
    return {std::nullopt, int_expected};
  }
  if (type == "float" || type == "double") {
    if (auto v = qvx::runtime::parse_float_text(trimmed)) return {CgseValue::from_float(*v)};
    return {std::nullopt, "float"};
  }
  // Case and outer white space do not matter: " TRUE " becomes "true" and reads as true, while
  // "yes" gives no value.
  if (type == "boolean") {
    const std::string b = ascii_lower(trimmed);
    if (b == "true" || b == "1") return {CgseValue::from_bool(true)};
    if (b == "false" || b == "0") return {CgseValue::from_bool(false)};
    return {std::nullopt, "boolean"};
  }
  // Strings take the untrimmed text, so " 7 " keeps its spaces.
  if (type.empty() || among(string_types)) return {CgseValue::from_string(text)};
  return {CgseValue::parse_text(trimmed)};
}

}  // namespace qvx::io::xml
