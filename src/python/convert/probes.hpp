#pragma once
// Small yes/no tests on Python objects shared by the binding code. Probing errors are discarded;
// only `ensure_hashable` reports one (the interpreter's own dictionary error).

#include <Python.h>

#include <cstdint>

namespace qvx::python {

// Throws ErrorAlreadySet with the error a dict lookup of `obj` raises when it is unhashable.
void ensure_hashable(PyObject* obj);
// Exact bool, int, float and str objects: their hash runs no Python code and cannot fail.
inline bool hashes_without_fail(PyObject* obj) noexcept {
  PyTypeObject* t = Py_TYPE(obj);
  return t == &PyLong_Type || t == &PyUnicode_Type || t == &PyFloat_Type || t == &PyBool_Type;
}
// As ensure_hashable, asking nothing of the objects that hash without fail.
inline void ensure_hashable_unless_scalar(PyObject* obj) {
  if (!hashes_without_fail(obj)) ensure_hashable(obj);
}
bool is_plain_node_key(PyObject* obj);
bool py_values_differ(PyObject* a, PyObject* b);
// obj == other, truth-tested; errors give false. Takes over `other`.
bool py_equals_truthy(PyObject* obj, PyObject* other);
// These take over an outcome (nullptr when the call raised: the error is dropped, answer false).
bool result_is_exact_dict(PyObject* outcome);
bool result_is_hashable(PyObject* outcome);
bool result_is_exact_str_or_int(PyObject* outcome);
// An exact int within 64 bits, read without calling Python code.
bool exact_int64(PyObject* x, std::int64_t& out) noexcept;

}  // namespace qvx::python
