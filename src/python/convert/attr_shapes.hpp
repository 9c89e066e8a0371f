#pragma once
// Shape tests and collectors for attribute input: whether a batch of attribute dictionaries can take
// the native road without running Python code, and small drains of Python iterables.

#include <Python.h>

#include <vector>

#include "python/py/ref.hpp"

namespace qvx::python {

// Walks a dict (or subclass) in its storage order, calling `f(key, value)` per entry, stopping early
// when `f` returns false. A dictionary changed during the walk raises RuntimeError as the
// interpreter's own dict iteration does: "dictionary changed size during iteration" at the step
// after a change of size, "dictionary keys changed during iteration" at an entry beyond the
// number it held at the start, which `f` never sees.
template <class F>
bool walk_dict_guarded(PyObject* d, F&& f);

// True when every key is an exact str and every value an exact bool, str, 64-bit int, or non-NaN float.
bool is_plain_scalar_attr_dict(PyObject* d);
// Takes over an outcome (nullptr: the error is dropped, false).
bool result_is_plain_scalar_dict(PyObject* outcome);
// False when a list/tuple ebunch holds a 3-tuple whose data dict is not plain scalar.
bool ebunch_data_dicts_plain(PyObject* ebunch);
// A dict for a multigraph key-dictionary entry (a new reference), converting other mappings.
py::Ref ensure_keydict_entry_mapping(PyObject* value);
// Drains an iterator (taken over) into owned references, in order.
std::vector<py::Ref> collect_py_iter(PyObject* iterator);

// --- implementation of the template ---

[[noreturn]] void dict_changed_size();
[[noreturn]] void dict_keys_changed();

template <class F>
bool walk_dict_guarded(PyObject* d, F&& f) {
  const Py_ssize_t n = PyDict_Size(d);
  Py_ssize_t pos = 0, seen = 0;
  PyObject *key, *value;
  for (;;) {
    if (!PyDict_Next(d, &pos, &key, &value)) return true;
    if (seen == n) dict_keys_changed();
    ++seen;
    // Keep both alive: f may run Python code that removes them from the dict.
    py::Ref k = py::Ref::borrow(key), v = py::Ref::borrow(value);
    if (!f(k.get(), v.get())) return false;
    if (PyDict_Size(d) != n) dict_changed_size();
  }
}

}  // namespace qvx::python
