#pragma once
// The text of an attribute value inside an XML document, escaped: the value's own text
// (CgseValue::to_text: true/false, decimal integers, positional floats with "NaN", "inf" and
// "-inf", strings as they are, nested maps as compact JSON with non-finite floats as null).

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/attr_value.hpp"

namespace qvx::io::xml {

void append_escaped_value_text(std::string& out, const qvx::runtime::CgseValue& value);

// A non-empty attribute text read by its declared type (`type` already trimmed and lower-cased):
// the integer, float and boolean types read the trimmed text, the string types (`string_types`,
// and no type) keep the text as it stands, any other type reads it as free value text. A text the
// numeric or boolean type does not read gives no value and the type's name for the message.
struct TypedValue {
  std::optional<qvx::runtime::CgseValue> value;
  const char* expected = nullptr;
};
TypedValue read_typed_value(std::string_view type, std::string_view text, std::initializer_list<std::string_view> int_types,
                            const char* int_expected, std::initializer_list<std::string_view> string_types);

}  // namespace qvx::io::xml
