#pragma once
// Canonical node keys: the text that names a node in the native stores. The rule decides which
// Python objects denote one node (1, 1.0 and True share "1"; the string '1' is "str:1:1").
// Every operation runs with the interpreter lock held and may run the object's own Python code;
// a failure leaves its exception set and throws ErrorAlreadySet.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/py/ref.hpp"

namespace qvx::python {

// A caller-owned buffer for keys that fit without a heap allocation.
struct InlineNodeKey {
  std::uint32_t length = 0;
  char bytes[128];
  std::string_view view() const noexcept { return {bytes, length}; }
};

// A key produced into the inline buffer or, when it does not fit, as an owned text.
struct NodeKeyBuffer {
  InlineNodeKey inline_key;
  std::string owned;
  // The number the key stands for, when the object was an int (or bool) within 64 bits: callers
  // that need the number read it here instead of parsing the key.
  std::optional<std::int64_t> int_value;
};

std::string node_key_to_string(PyObject* obj);
// Same text as node_key_to_string; the view points into `buf` (its inline bytes or its owned text).
std::string_view node_key_to_string_inline(PyObject* obj, NodeKeyBuffer& buf);
std::string_view int_node_key_inline(std::int64_t v, InlineNodeKey& buf) noexcept;
std::string str_node_key(std::string_view bytes);
// The tuple fast form for non-empty tuples of exact ints and bools within 64 bits.
std::optional<std::string> int_tuple_node_key(PyObject* tuple);
// A plain tuple with every bool replaced by its int (recursively through tuples), or an empty Ref
// when nothing was replaced.
PyObject* normalize_tuple_bools(PyObject* tuple);  // new reference or nullptr (nothing replaced)
std::string float_node_key(PyObject* obj, double x);
std::string int_repr_text(PyObject* obj);
std::string prefixed_text(const char (&prefix)[5], std::string_view bytes);
// The canonical keys of what an iterator yields, in order, and the items themselves when `items` is
// given; its own error or the first item's conversion error propagates.
std::vector<std::string> collect_node_keys_from_iter(PyObject* iter, std::vector<py::Ref>* items = nullptr);

}  // namespace qvx::python
