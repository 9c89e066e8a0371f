// Decoding of kernel-made node keys into display objects.

#include "python/graph_ref/decoded_display.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "python/py/errors.hpp"
#include "runtime/error.hpp"
#include "runtime/float_text.hpp"

namespace qvx::python {

namespace {

py::Ref text_object(std::string_view text) {
  return py::made_or_panic(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())), "a str");
}

// "str:" + byte length + ":" + text, the length matching exactly; the text part.
std::optional<std::string_view> str_key_text(std::string_view key) noexcept {
  // Read by hand, digit by digit: every named graph's result asks this of each of its nodes.
  if (key.size() < 6 || std::memcmp(key.data(), "str:", 4) != 0) return std::nullopt;
  const char* const digits = key.data() + 4;
  const char* const end = key.data() + key.size();
  const char* p = digits;
  std::uint64_t len = 0;
  // Nineteen digits hold any length a text can have; more are no key the writer writes.
  while (p != end && *p >= '0' && *p <= '9' && p - digits < 19) len = len * 10 + static_cast<std::uint64_t>(*p++ - '0');
  if (p == digits || p == end || *p != ':') return std::nullopt;
  // The writer never pads the length with zeros.
  if (*digits == '0' && p - digits != 1) return std::nullopt;
  const std::string_view text(p + 1, static_cast<std::size_t>(end - p - 1));
  if (text.size() != len) return std::nullopt;
  return text;
}

// Whether every byte is below 0x80, eight at a time.
bool is_ascii(std::string_view text) noexcept {
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t high = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    high |= w;
  }
  for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
  return (high & 0x8080808080808080ull) == 0;
}

// An int64 written as std::to_chars writes it, from p up to its end; the end, or null.
const char* canonical_int_end(const char* p, const char* e) noexcept {
  std::int64_t v = 0;
  const auto r = std::from_chars(p, e, v);
  if (r.ec != std::errc()) return nullptr;
  char buf[24];
  const auto w = std::to_chars(buf, buf + sizeof buf, v);
  const auto len = static_cast<std::size_t>(w.ptr - buf);
  if (static_cast<std::size_t>(r.ptr - p) != len || std::string_view(p, len) != std::string_view(buf, len)) return nullptr;
  return r.ptr;
}

// The item count of an int-tuple key written as the key writer writes it ("(a, b)", "(a,)", each
// item a canonical int64); zero for any other text.
std::size_t int_tuple_key_size(std::string_view key) noexcept {
  if (key.size() < 3 || key.front() != '(' || key.back() != ')') return 0;
  const char* p = key.data() + 1;
  const char* e = key.data() + key.size() - 1;
  std::size_t items = 0;
  while (true) {
    p = canonical_int_end(p, e);
    if (p == nullptr) return 0;
    ++items;
    if (p == e) return items > 1 ? items : 0;  // one item is written "(v,)"
    if (*p++ != ',') return 0;
    if (p == e) return items == 1 ? items : 0;
    if (*p++ != ' ') return 0;
  }
}

}  // namespace

bool decodes_to_own_key(std::string_view key) noexcept {
  if (key.empty()) return false;
  const char* p = key.data();
  const char* e = p + key.size();
  if (key.front() == '(') return int_tuple_key_size(key) != 0;
  if (auto text = str_key_text(key)) return is_ascii(*text);
  return canonical_int_end(p, e) == e;
}

std::optional<std::int64_t> signed_decimal_key_value(std::string_view key) noexcept {
  return qvx::runtime::parse_int64_text(key);
}

py::Ref decoded_display_object(std::string_view key) {
  if (auto v = signed_decimal_key_value(key)) return py::made_or_panic(PyLong_FromLongLong(*v), "an int");
  if (auto text = str_key_text(key)) return text_object(*text);
  // Only a text that writes its items back byte for byte is a tuple's key: checked before any is read.
  if (const std::size_t items = int_tuple_key_size(key)) {
    py::Ref t = py::made_or_panic(PyTuple_New(static_cast<Py_ssize_t>(items)), "a tuple");
    const char* p = key.data() + 1;
    for (std::size_t i = 0; i < items; ++i) {
      std::int64_t v = 0;
      p = std::from_chars(p, key.data() + key.size(), v).ptr;
      if (i + 1 < items) p += 2;  // past ", "
      PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(i), py::made_or_panic(PyLong_FromLongLong(v), "an int").release());
    }
    return t;
  }
  return text_object(key);
}

}  // namespace qvx::python
