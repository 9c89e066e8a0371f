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

}  // namespace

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
