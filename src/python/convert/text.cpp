/*
 * Copies Python text into std::string as UTF-8, with a second route for strings that strict
 * encoding refuses. repr_text and py_str_into_string both end in lossy_utf8; the first lets its
 * Python errors out, the second swaps them for the placeholder.
 */
#include "python/convert/text.hpp"

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

std::string lossy_utf8(PyObject* s) {
  Py_ssize_t n = 0;
  if (const char* u = PyUnicode_AsUTF8AndSize(s, &n)) return std::string(u, static_cast<std::size_t>(n));
  if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) py::throw_already_set();
  PyErr_Clear();
  // U+D800 is encoded here as the bytes ED A0 80; the decode below rejects surrogates and puts
  // U+FFFD in place of each byte.
  py::Ref raw = py::checked(PyUnicode_AsEncodedString(s, "utf-8", "surrogatepass"));
  py::Ref fixed = py::checked(
      PyUnicode_DecodeUTF8(PyBytes_AS_STRING(raw.get()), PyBytes_GET_SIZE(raw.get()), "replace"));
  const char* u = PyUnicode_AsUTF8AndSize(fixed.get(), &n);
  if (u == nullptr) py::throw_already_set();
  return std::string(u, static_cast<std::size_t>(n));
}

std::string repr_text(PyObject* o) {
  py::Ref r = py::checked(PyObject_Repr(o));
  return lossy_utf8(r.get());
}

std::string py_str_into_string(PyObject* s) {
  if (s == nullptr) return str_conversion_placeholder();
  py::Ref owned = py::Ref::steal(s);
  try {
    return lossy_utf8(owned.get());
  } catch (const py::ErrorAlreadySet&) {
    return str_conversion_placeholder();
  }
}

std::string str_conversion_placeholder() {
  // Callers return normally with the placeholder, so the exception that led here must not stay
  // pending.
  PyErr_Clear();
  return "?";
}

}  // namespace qvx::python
