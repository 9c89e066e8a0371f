#pragma once
// Probe of the graph-free result converters, so their Python-visible results are tested before the
// entry points that use them exist.

#include <Python.h>

#include <cstdint>
#include <span>
#include <vector>

#include "python/convert/result_values.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"

namespace probe_results {

namespace py = qvx::py;
namespace qp = qvx::python;

inline std::vector<std::uint64_t> words_of(PyObject* seq) {
  py::Ref fast = py::checked(PySequence_Fast(seq, "a sequence of ints is required"));
  std::vector<std::uint64_t> words;
  for (Py_ssize_t i = 0, n = PySequence_Fast_GET_SIZE(fast.get()); i < n; ++i)
    words.push_back(py::arg_u64(PySequence_Fast_GET_ITEM(fast.get(), i), "word"));
  return words;
}

// concat_path(scratch, prefix, node) -> prefix + [node] through the scratch list
inline PyObject* concat_path_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 3) py::raise_type_error("concat_path takes three arguments");
    return qp::concat_path_list(args[0], args[1], py::Ref::borrow(args[2])).release();
  });
}

struct InsertedRecord {
  std::uint64_t slot;
  std::uint64_t edge_key;
};

// edge_keys_list(keys, records) -> the keys as a list, from plain keys or from records carrying them
inline PyObject* edge_keys_list_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&] {
    if (nargs != 2) py::raise_type_error("edge_keys_list takes two arguments");
    std::vector<std::uint64_t> keys = words_of(args[0]);
    if (!PyObject_IsTrue(args[1])) return qp::batch_edge_keys_to_pylist(std::span<const std::uint64_t>(keys)).release();
    std::vector<InsertedRecord> records;
    for (std::uint64_t k : keys) records.push_back({~k, k});
    return qp::batch_edge_keys_to_pylist(std::span<const InsertedRecord>(records), &InsertedRecord::edge_key).release();
  });
}

inline PyObject* u64_tuple_fn(PyObject*, PyObject* seq) {
  return py::guarded_object([&] { return qp::u64_vec_to_pytuple(words_of(seq)).release(); });
}

// parse_arm(text) -> the arm's number
inline PyObject* parse_arm_fn(PyObject*, PyObject* text) {
  return py::guarded_object(
      [&] { return PyLong_FromLong(static_cast<long>(qp::parse_parallel_mode(py::arg_str(text, "arm")))); });
}

// escaped_bytes(b) -> the escaped text of raw bytes, which need not be valid UTF-8
inline PyObject* escaped_bytes_fn(PyObject*, PyObject* b) {
  return py::guarded_object([&] {
    char* data = nullptr;
    Py_ssize_t n = 0;
    if (PyBytes_AsStringAndSize(b, &data, &n) < 0) py::throw_already_set();
    std::string out = qp::quoted_escaped_text(std::string_view(data, static_cast<std::size_t>(n)));
    return PyUnicode_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
  });
}

}  // namespace probe_results
