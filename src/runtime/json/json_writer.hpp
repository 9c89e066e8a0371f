#pragma once
// A streaming writer of JSON: compact (no spaces or line breaks), or laid out with an indentation
// unit: every member of a non-empty container on its own line one unit deeper, ": " after a name,
// the closing bracket on its own line (empty containers stay "{}" and "[]"). Commas and colons are
// placed by the writer; floats take the JSON layout of runtime/float_text, non-finite ones are
// written as null.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::json {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}
  // Laid out with `indent` spaces per level; 0 is the compact form.
  JsonWriter(std::string& out, unsigned indent) : out_(out), indent_(indent) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The next member's name; a value call must follow.
  void key(std::string_view name);

  void null_value();
  void bool_value(bool v);
  void string_value(std::string_view s);
  void u64_value(std::uint64_t v);
  void i64_value(std::int64_t v);
  void u128_value(unsigned __int128 v);
  void f64_value(double v);
  // A value already laid out as JSON text by the caller (number layouts other than the default).
  void raw_value(std::string_view json);

  // True when every container opened has been closed and one top-level value was written.
  bool complete() const noexcept { return stack_.empty() && wrote_top_; }

 private:
  void before_value();
  // A line break and the indentation of the current depth (laid-out form only).
  void new_line();
  std::string& out_;
  unsigned indent_ = 0;
  // One entry per open container: 'o'/'a' with no member yet, 'O'/'A' after the first one.
  std::vector<char> stack_;
  bool after_key_ = false;
  bool wrote_top_ = false;
};

// Appends `s` as a JSON string: quotes, backslash, \b \f \n \r \t and \u00XX for other control bytes.
void append_json_string(std::string& out, std::string_view s);
void append_u128(std::string& out, unsigned __int128 v);

}  // namespace qvx::json
