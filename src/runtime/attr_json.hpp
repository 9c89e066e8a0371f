#pragma once
// The JSON form of attribute values on the shared JSON core. A value is written bare, without a
// tag: Bool as true/false, Int in decimal, Float in the attribute layout of float_text (null when not
// finite), String as a JSON string, Map as an object in map order. Reading tries the kinds in kind
// order and takes the first that accepts the value.

#include <string>
#include <string_view>

namespace qvx::json {
class JsonReader;
class JsonWriter;
}  // namespace qvx::json

namespace qvx::runtime {

class AttrMap;
class CgseValue;

// The one fault of the value reader for JSON that no kind accepts (null, arrays, anywhere inside).
inline constexpr std::string_view kCgseValueMismatch = "data did not match any variant of untagged enum CgseValue";

// Complexity: O(size of the value's text).
void write_cgse_value(json::JsonWriter& w, const CgseValue& value);
void write_attr_map(json::JsonWriter& w, const AttrMap& map);
// Compact texts: no white space at all.
std::string cgse_value_json_text(const CgseValue& value);
std::string attr_map_json_text(const AttrMap& map);

// Reads one value. The whole value is checked for syntax first, so a syntax fault anywhere in it
// is reported before kCgseValueMismatch (thrown as JsonError, without a position).
// Complexity: O(size of the value's text); nesting is bounded by the reader's depth limit.
CgseValue read_cgse_value(json::JsonReader& r);
// Reads a JSON object as a map; each member value is read as read_cgse_value does. Members go in
// with AttrMap::insert: a repeated name keeps its first position and takes its last value.
AttrMap read_attr_map(json::JsonReader& r);
// A whole text holding one value (only white space may follow it).
CgseValue cgse_value_from_json(std::string_view text);

}  // namespace qvx::runtime
