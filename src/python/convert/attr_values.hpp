#pragma once
// Attribute values between Python and the stores. The way in is lossy: what a native value cannot
// hold (tuples, lists, None, big integers, arbitrary objects) is stored as its text, while the user's
// own objects stay in the Python mirrors. The way out builds fresh Python objects.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/convert/key_name_cache.hpp"
#include "python/py/recursion.hpp"
#include "python/py/ref.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/attr_value.hpp"

namespace qvx::python {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;

// One level of dict nesting while a Python value is converted into a native one. The depth is bounded
// by the interpreter's recursion limit (RecursionError) and a dict already being converted on this
// thread is refused (ValueError "attribute value contains itself"), so no value can run the
// conversion off the stack. Every walk over an attribute dict holds one for that dict.
class AttrNesting {
 public:
  explicit AttrNesting(PyObject* d);
  ~AttrNesting();
  AttrNesting(const AttrNesting&) = delete;
  AttrNesting& operator=(const AttrNesting&) = delete;

 private:
  std::optional<py::RecursionLevel> level_;
};

py::Ref cgse_value_to_py(const CgseValue& v);
// The str for an attribute name, taken from `cache` (and kept there) when one is given.
py::Ref attr_key_text(std::string_view key, KeyNameCache* cache);

py::Ref attr_map_to_py_dict(const AttrMap& m, KeyNameCache* keys = nullptr);
CgseValue py_to_cgse_value(PyObject* obj);
AttrMap py_dict_to_attr_map(PyObject* d);
// The map and a plain dict holding the same key and value objects, in d's order.
std::pair<AttrMap, py::Ref> py_dict_to_attr_map_with_mirror(PyObject* d);
// The native text of an attribute-dict key: a str's own text, else str(key), lossily.
std::string dict_key_text(PyObject* key);

struct CooEdge {
  std::uint64_t row;
  std::uint64_t col;
  AttrMap attrs;  // exactly one entry
};
// The coordinate arrays of a weighted fill; nullopt when a value has no native scalar form (the
// caller takes its general path).
std::optional<std::vector<CooEdge>> collect_weighted_coo_edges(PyObject* rows, PyObject* cols, PyObject* values,
                                                               std::uint64_t node_count, std::string_view name);

}  // namespace qvx::python
