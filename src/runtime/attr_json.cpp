/*
 * Converts attribute values and maps to JSON and back. On writing, the value and map writers call
 * each other, so nested maps come out as nested objects. On reading, decode walks the value
 * recursively and records a mismatch in a flag, which read_cgse_value turns into a JsonError once
 * the walk is over.
 */
#include "runtime/attr_json.hpp"

#include <cmath>

#include "runtime/attr_map.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/float_text.hpp"
#include "runtime/json/json_error.hpp"
#include "runtime/json/json_reader.hpp"
#include "runtime/json/json_writer.hpp"

namespace qvx::runtime {

void write_attr_map(json::JsonWriter& w, const AttrMap& map) {
  w.begin_object();
  for (const auto& e : map) {
    w.key(e.key());
    write_cgse_value(w, e.value());
  }
  w.end_object();
}

void write_cgse_value(json::JsonWriter& w, const CgseValue& value) {
  switch (value.kind()) {
    case CgseKind::Bool:
      w.bool_value(value.as_bool());
      return;
    case CgseKind::Int:
      w.i64_value(value.as_int());
      return;
    case CgseKind::Float: {
      const double f = value.as_float();
      // JSON has no spelling for NaN or infinity. The null written here does not read back as a
      // value, since decode counts null as a mismatch.
      if (!std::isfinite(f)) {
        w.null_value();
        return;
      }
      std::string text;
      text.reserve(32);
      append_attr_json_float(text, f);
      w.raw_value(text);
      return;
    }
    case CgseKind::String:
      w.string_value(value.as_string());
      return;
    case CgseKind::Map:
      write_attr_map(w, value.as_map());
      return;
  }
}

std::string cgse_value_json_text(const CgseValue& value) {
  std::string out;
  json::JsonWriter w(out);
  write_cgse_value(w, value);
  return out;
}

std::string attr_map_json_text(const AttrMap& map) {
  std::string out;
  json::JsonWriter w(out);
  write_attr_map(w, map);
  return out;
}

namespace {

// Reads one value; a part that no kind accepts is still read (so later syntax faults win) and
// marks the whole value as unmatched.
CgseValue decode(json::JsonReader& r, bool& unmatched) {
  switch (r.next_kind()) {
    case json::JsonKind::Bool:
      return CgseValue::from_bool(r.read_bool());
    case json::JsonKind::Number: {
      const json::JsonNumber n = r.read_number();
      // Integers are tried first: 7 becomes Int, while 9223372036854775808, one past the int64
      // maximum, becomes Float.
      if (auto i = n.as_i64()) return CgseValue::from_int(*i);
      return CgseValue::from_float(n.as_f64());
    }
    case json::JsonKind::String:
      return CgseValue::from_string(r.read_string());
    case json::JsonKind::Object: {
      AttrMap map;
      r.begin_object();
      std::string key;
      for (bool first = true; r.object_next_key(first, key); first = false) {
        r.expect_colon();
        CgseValue v = decode(r, unmatched);
        // The flag is shared by all nesting levels, so after a mismatch members are still parsed
        // but no longer stored. In {"a":1,"b":null,"c":2} only "a" is inserted.
        if (!unmatched) map.insert(key, std::move(v));
      }
      return CgseValue::from_map(std::move(map));
    }
    case json::JsonKind::Null:
    case json::JsonKind::Array:
      r.skip_value();
      unmatched = true;
      return CgseValue();
  }
  unmatched = true;
  return CgseValue();
}

}  // namespace

CgseValue read_cgse_value(json::JsonReader& r) {
  bool unmatched = false;
  CgseValue v = decode(r, unmatched);
  if (unmatched) throw json::JsonError(std::string(kCgseValueMismatch));
  return v;
}

AttrMap read_attr_map(json::JsonReader& r) {
  AttrMap map;
  r.begin_object();
  std::string key;
  for (bool first = true; r.object_next_key(first, key); first = false) {
    r.expect_colon();
    // Each member is judged on its own, so a mismatch throws before later members are read:
    // {"a":null,"b":} reports the mismatch here, but the syntax fault through read_cgse_value.
    CgseValue v = read_cgse_value(r);
    map.insert(key, std::move(v));
  }
  return map;
}

CgseValue cgse_value_from_json(std::string_view text) {
  json::JsonReader r(text);
  CgseValue v = read_cgse_value(r);
  r.finish();
  return v;
}

}  // namespace qvx::runtime
