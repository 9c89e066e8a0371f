#pragma once
// The text of an attribute value inside an XML document, escaped: the value's own text
// (CgseValue::to_text: true/false, decimal integers, positional floats with "NaN", "inf" and
// "-inf", strings as they are, nested maps as compact JSON with non-finite floats as null).

#include <string>

#include "runtime/attr_value.hpp"

namespace qvx::io::xml {

void append_escaped_value_text(std::string& out, const qvx::runtime::CgseValue& value);

}  // namespace qvx::io::xml
