// Decoding of kernel-made node keys into display objects.

#include "python/graph_ref/decoded_display.hpp"

#include <charconv>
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
  if (!key.starts_with("str:")) return std::nullopt;
  std::string_view rest = key.substr(4);
  std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  // The writer never pads the length with zeros.
  if (rest[0] == '0' && colon != 1) return std::nullopt;
  std::uint64_t len = 0;
  auto r = std::from_chars(rest.data(), rest.data() + colon, len);
  if (r.ec != std::errc() || r.ptr != rest.data() + colon) return std::nullopt;
  std::string_view text = rest.substr(colon + 1);
  if (text.size() != len) return std::nullopt;
  return text;
}

// The items of an int-tuple key, only when writing them back gives the key byte for byte.
std::optional<std::vector<std::int64_t>> int_tuple_key_items(std::string_view key) {
  if (key.size() < 3 || key.front() != '(' || key.back() != ')') return std::nullopt;
  std::vector<std::int64_t> items;
  const char* p = key.data() + 1;
  const char* e = key.data() + key.size() - 1;
  while (p < e) {
    std::int64_t v = 0;
    auto r = std::from_chars(p, e, v);
    if (r.ec != std::errc()) return std::nullopt;
    items.push_back(v);
    p = r.ptr;
    if (p == e) break;
    if (*p != ',') return std::nullopt;
    ++p;
    if (p == e) break;  // "(1,)"
    if (*p != ' ') return std::nullopt;
    ++p;
  }
  if (items.empty()) return std::nullopt;
  std::string back = "(";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) back.append(", ");
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, items[i]);
    back.append(buf, r.ptr);
  }
  if (items.size() == 1) back.push_back(',');
  back.push_back(')');
  if (back != key) return std::nullopt;
  return items;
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

}  // namespace

bool decodes_to_own_key(std::string_view key) noexcept {
  if (key.empty()) return false;
  const char* p = key.data();
  const char* e = p + key.size();
  if (key.front() == '(') {
    if (key.size() < 3 || key.back() != ')') return false;
    --e;
    ++p;
    std::size_t items = 0;
    while (true) {
      p = canonical_int_end(p, e);
      if (p == nullptr) return false;
      ++items;
      if (p == e) return items > 1;  // one item is written "(v,)"
      if (*p++ != ',') return false;
      if (p == e) return items == 1;
      if (*p++ != ' ') return false;
    }
  }
  if (auto text = str_key_text(key)) {
    for (const char c : *text)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  }
  return canonical_int_end(p, e) == e;
}

std::optional<std::int64_t> signed_decimal_key_value(std::string_view key) noexcept {
  return qvx::runtime::parse_int64_text(key);
}

py::Ref decoded_display_object(std::string_view key) {
  if (auto v = signed_decimal_key_value(key)) return py::made_or_panic(PyLong_FromLongLong(*v), "an int");
  if (auto text = str_key_text(key)) return text_object(*text);
  if (auto items = int_tuple_key_items(key)) {
    py::Ref t = py::made_or_panic(PyTuple_New(static_cast<Py_ssize_t>(items->size())), "a tuple");
    for (std::size_t i = 0; i < items->size(); ++i)
      PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(i),
                       py::made_or_panic(PyLong_FromLongLong((*items)[i]), "an int").release());
    return t;
  }
  return text_object(key);
}

}  // namespace qvx::python
