/*
 * Appends JSON text to a string owned by the caller, checking the order of calls as it goes. Value
 * methods and container openings pass through before_value, which places the array comma and line
 * break or uses up a pending key, while key places those of an object member. The stack of open
 * containers drives both the punctuation and the indentation. Calls out of order throw JsonError.
 */
#include "runtime/json/json_writer.hpp"

#include <charconv>
#include <cmath>

#include "runtime/float_text.hpp"
#include "runtime/json/json_error.hpp"

namespace qvx::json {

void append_json_string(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

void append_u128(std::string& out, unsigned __int128 v) {
  // The largest 128-bit value has 39 digits. They are produced last to first, so the buffer fills
  // from its end.
  char buf[40];
  char* p = buf + sizeof buf;
  // The body runs once even for zero, which gives "0" instead of nothing.
  do {
    *--p = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  out.append(p, buf + sizeof buf);
}

void JsonWriter::new_line() {
  out_.push_back('\n');
  out_.append(static_cast<std::size_t>(indent_) * stack_.size(), ' ');
}

// Must run before a container pushes its own entry, since it reads and updates the entry of the
// parent.
void JsonWriter::before_value() {
  if (stack_.empty()) {
    if (wrote_top_) throw JsonError("a JSON text holds one top-level value");
    wrote_top_ = true;
    return;
  }
  char& top = stack_.back();
  if (top == 'o' || top == 'O') {
    if (!after_key_) throw JsonError("object member written without a key");
    // Uses up the key, so a second value without a new key throws.
    after_key_ = false;
    return;
  }
  if (top == 'A') out_.push_back(',');
  top = 'A';
  if (indent_ != 0) new_line();
}

void JsonWriter::key(std::string_view name) {
  if (stack_.empty() || (stack_.back() != 'o' && stack_.back() != 'O') || after_key_)
    throw JsonError("key `" + std::string(name) + "` written outside an object");
  if (stack_.back() == 'O') out_.push_back(',');
  stack_.back() = 'O';
  if (indent_ != 0) new_line();
  append_json_string(out_, name);
  out_ += indent_ != 0 ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  stack_.push_back('o');
}

void JsonWriter::end_object() {
  if (stack_.empty() || (stack_.back() != 'o' && stack_.back() != 'O') || after_key_)
    throw JsonError("unbalanced end of object");
  // Read before the pop, which discards the entry; the pop in turn comes before new_line so that
  // the bracket lines up with the container's parent level.
  const bool members = stack_.back() == 'O';
  stack_.pop_back();
  if (members && indent_ != 0) new_line();
  out_.push_back('}');
}

void JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  stack_.push_back('a');
}

void JsonWriter::end_array() {
  if (stack_.empty() || (stack_.back() != 'a' && stack_.back() != 'A')) throw JsonError("unbalanced end of array");
  const bool members = stack_.back() == 'A';
  stack_.pop_back();
  if (members && indent_ != 0) new_line();
  out_.push_back(']');
}

void JsonWriter::null_value() {
  before_value();
  out_ += "null";
}

void JsonWriter::bool_value(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

void JsonWriter::string_value(std::string_view s) {
  before_value();
  append_json_string(out_, s);
}

void JsonWriter::u64_value(std::uint64_t v) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void JsonWriter::i64_value(std::int64_t v) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void JsonWriter::u128_value(unsigned __int128 v) {
  before_value();
  append_u128(out_, v);
}

void JsonWriter::f64_value(double v) {
  before_value();
  // JSON has no form for infinities or NaN. The check follows before_value because the null fills
  // the value's place too.
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  runtime::append_json_float(out_, v);
}

// The text goes in as given, so it must be exactly one complete JSON value for the output to stay
// well formed.
void JsonWriter::raw_value(std::string_view json) {
  before_value();
  out_.append(json);
}

}  // namespace qvx::json
