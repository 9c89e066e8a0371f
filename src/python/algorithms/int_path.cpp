#include "python/algorithms/int_path.hpp"

namespace qvx::python {

std::optional<std::uint64_t> int_path_value(PyObject* item) noexcept {
  if (!PyLong_CheckExact(item)) return std::nullopt;
  unsigned long long v = PyLong_AsUnsignedLongLong(item);
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();  // negative, or 2^64 and past
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(v);
}

std::optional<std::vector<std::uint64_t>> extract_int_path(PyObject* path) {
  if (!PyList_Check(path) && !PyTuple_Check(path)) return std::nullopt;
  // Nothing in the loop runs Python code (exact ints convert natively), so the length holds.
  std::vector<std::uint64_t> out;
  const bool is_list = PyList_Check(path);
  const Py_ssize_t n = is_list ? PyList_GET_SIZE(path) : PyTuple_GET_SIZE(path);
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = is_list ? PyList_GET_ITEM(path, i) : PyTuple_GET_ITEM(path, i);
    auto v = int_path_value(item);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

}  // namespace qvx::python
