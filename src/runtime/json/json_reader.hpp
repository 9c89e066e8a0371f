#pragma once
// A pull reader of JSON text (RFC 8259, UTF-8). Decoders walk the text value by value and report
// their own faults through it, so every fault carries the reader's position suffix
// " at line L column C": L counts line feeds before the position plus one, C the bytes of that line
// up to and including the last byte read (a byte at which a fault is found counts as read).
// All faults are thrown as JsonError with the reader's fixed texts ("EOF while parsing a value",
// "expected `,` or `]`", "trailing comma", "recursion limit exceeded", ...).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/interrupt.hpp"

namespace qvx::json {

enum class JsonKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

// A number token as written; conversions are the decoder's choice (counts, 128-bit stamps, floats).
struct JsonNumber {
  std::string_view text;
  bool integer = false;  // no fraction and no exponent
  bool negative = false;

  std::optional<std::uint64_t> as_u64() const noexcept;
  std::optional<std::int64_t> as_i64() const noexcept;
  std::optional<unsigned __int128> as_u128() const noexcept;
  // The nearest double; the reader has already refused values that overflow.
  double as_f64() const noexcept;
  // "integer `n`" for integers that fit 64 bits, else "floating point `x`".
  std::string describe() const;
};

class JsonReader {
 public:
  // Containers may nest `max_depth` levels; one more fails with "recursion limit exceeded".
  explicit JsonReader(std::string_view text, unsigned max_depth = 127) noexcept
      : text_(text), max_depth_(max_depth) {}

  // The kind of the next value after whitespace, not consumed. Fails with "EOF while parsing a
  // value" at the end and "expected value" on a byte that starts no value.
  JsonKind next_kind();
  // The next byte after whitespace, not consumed; -1 at the end.
  int peek_byte() noexcept;

  void read_null();
  bool read_bool();
  std::string read_string();
  JsonNumber read_number();

  // Arrays: begin_array(), then `while (array_has_next(first)) { read element; first = false; }`.
  // The closing bracket is consumed when array_has_next returns false.
  void begin_array();
  bool array_has_next(bool first);
  // Objects: begin_object(), then `while (object_next_key(first, key)) { expect_colon(); read value; }`.
  void begin_object();
  bool object_next_key(bool first, std::string& key);
  void expect_colon();

  // Reads and discards one well-formed value (it counts towards the nesting limit).
  void skip_value();
  // After the top-level value: only whitespace may follow, else "trailing characters".
  void finish();

  // Fails with "invalid type: <found>, expected <expected><note>", <found> describing the next value
  // (scalars are read first, so the position stands after them).
  [[noreturn]] void invalid_type(std::string_view expected, std::string_view note = {});
  // A decoder's own fault at the last byte read.
  [[noreturn]] void fail(std::string_view what) const;
  // A fault at the next byte, which counts as read.
  [[noreturn]] void fail_at_next(std::string_view what) const;

  std::size_t offset() const noexcept { return pos_; }

  // A long document's parse asks `ticker` at every element and member it steps to, so a pending
  // signal ends it (Interrupted, not a JsonError). Only for a reader run with the interpreter lock
  // held; none (the default) asks nothing.
  void set_interrupt_ticker(runtime::InterruptTicker* ticker) noexcept { ticker_ = ticker; }

 private:
  void tick() {
    if (ticker_ != nullptr) ticker_->tick();
  }
  [[noreturn]] void fail_at(std::string_view what, std::size_t offset) const;
  void skip_ws() noexcept;
  void enter();
  void parse_string_into(std::string& out);
  unsigned read_hex4();
  void expect_ident(std::string_view rest);

  std::string_view text_;
  std::size_t pos_ = 0;
  unsigned depth_ = 0;
  unsigned max_depth_;
  runtime::InterruptTicker* ticker_ = nullptr;
};

// Describes a text as <found> does: "string " and the text quoted with the JSON escapes.
std::string describe_string(std::string_view s);

}  // namespace qvx::json
