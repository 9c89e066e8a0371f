#pragma once
// Python text to UTF-8, the lossy way messages and keys need: lone surrogates pass through as
// surrogate bytes, which then read back as U+FFFD each.

#include <Python.h>

#include <string>

namespace qvx::python {

// UTF-8 of a `str` object; never fails on surrogates. Throws ErrorAlreadySet on other failures.
std::string lossy_utf8(PyObject* s);
// repr(o) as lossy UTF-8; a raising repr throws ErrorAlreadySet.
std::string repr_text(PyObject* o);
// Takes over the result of str(obj) (nullptr when it raised): its text, or "?" for a failure.
std::string py_str_into_string(PyObject* s);
std::string str_conversion_placeholder();

}  // namespace qvx::python
