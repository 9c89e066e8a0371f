/*
 * Converts Python arguments to native values and words the errors for those it cannot convert. A
 * reader that rejects a type itself calls argument_error with a reason built here; one whose C API
 * conversion failed calls argument_failed, which puts the argument's name in front of a pending
 * TypeError. Both throw, so a reader returns only on success. The interpreter lock must be held
 * throughout.
 */
#include "python/py/extract.hpp"

#include <cstring>

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::py {

std::string cannot_convert(PyObject* o, const char* target) {
  return "'" + type_qualname(o) + "' object cannot be converted to '" + target + "'";
}

std::string refusal_reason(PyObject* o, const char* target, NoneReason none) {
  if (none == NoneReason::NotInstance && o == Py_None)
    return std::string("'None' is not an instance of '") + target + "'";
  return cannot_convert(o, target);
}

void argument_error(const char* name, const std::string& reason) {
  raise_type_error(std::string("argument '") + name + "': " + reason);
}

void argument_failed(const char* name) {
  // Must come before the fetch, which takes the exception out of the thread state. An
  // OverflowError, for one, leaves here as it was raised.
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw_already_set();
  PyObject *t, *v, *tb;
  PyErr_Fetch(&t, &v, &tb);
  // A fetched value may still be a bare message or null; setting a traceback and a cause needs a
  // real exception instance.
  PyErr_NormalizeException(&t, &v, &tb);
  if (tb != nullptr) PyException_SetTraceback(v, tb);
  std::string reason;
  if (PyObject* s = PyObject_Str(v)) {
    // If str() or its UTF-8 form fails, the reason stays empty and the clear below drops that
    // second error.
    if (const char* u = PyUnicode_AsUTF8(s)) reason = u;
    Py_DECREF(s);
  }
  PyErr_Clear();
  Ref msg = Ref::steal(PyUnicode_FromFormat("argument '%s': %s", name, reason.c_str()));
  Ref err = msg ? Ref::steal(PyObject_CallOneArg(PyExc_TypeError, msg.get())) : Ref();
  // Making the new error failed, so that failure is now pending and goes out instead; the fetched
  // references are still owned here.
  if (!err) {
    Py_XDECREF(t);
    Py_XDECREF(v);
    Py_XDECREF(tb);
    throw_already_set();
  }
  PyException_SetCause(err.get(), v);  // steals v
  Py_XDECREF(t);
  Py_XDECREF(tb);
  PyErr_SetObject(PyExc_TypeError, err.get());
  throw_already_set();
}

std::string_view arg_str(PyObject* o, const char* name, const char* target, NoneReason none) {
  if (!PyUnicode_Check(o)) argument_error(name, refusal_reason(o, target, none));
  Py_ssize_t n = 0;
  // The explicit length keeps embedded NUL characters. A lone surrogate cannot be encoded: that
  // UnicodeEncodeError is a ValueError, so it passes without the argument's name.
  const char* u = PyUnicode_AsUTF8AndSize(o, &n);
  if (u == nullptr) argument_failed(name);
  return {u, static_cast<std::size_t>(n)};
}

namespace {

bool is_numpy_bool(PyObject* o) {
  const char* name = Py_TYPE(o)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

}  // namespace

std::optional<bool> bool_value(PyObject* o) {
  if (o == Py_True) return true;
  if (o == Py_False) return false;
  if (!is_numpy_bool(o)) return std::nullopt;
  // Looked up on the type, so the method is unbound and takes the object as its argument.
  Ref method = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(o)), "__bool__"));
  Ref r = method ? Ref::steal(PyObject_CallOneArg(method.get(), o)) : Ref();
  if (r && PyBool_Check(r.get())) return r.get() == Py_True;
  PyErr_Clear();
  return std::nullopt;
}

bool arg_bool(PyObject* o, const char* name) {
  if (auto b = bool_value(o)) return *b;
  argument_error(name, cannot_convert(o, "PyBool"));
}

double arg_f64(PyObject* o, const char* name) {
  if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
  double d = PyFloat_AsDouble(o);
  // -1.0 is also a legal value, so it means failure only with an exception pending.
  if (d == -1.0 && PyErr_Occurred()) argument_failed(name);
  return d;
}

std::int64_t arg_i64(PyObject* o, const char* name) {
  long long v;
  if (PyLong_Check(o)) {
    v = PyLong_AsLongLong(o);
  } else {
    // A float has no index conversion, so 2.0 is refused here instead of being truncated.
    Ref i = Ref::steal(PyNumber_Index(o));
    if (!i) argument_failed(name);
    v = PyLong_AsLongLong(i.get());
  }
  if (v == -1 && PyErr_Occurred()) argument_failed(name);
  return v;
}

std::uint64_t arg_u64(PyObject* o, const char* name) {
  Ref i = Ref::steal(PyNumber_Index(o));
  if (!i) argument_failed(name);
  unsigned long long v = PyLong_AsUnsignedLongLong(i.get());
  // 2**64 - 1 is legal and equals the error marker; a negative int raises OverflowError.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) argument_failed(name);
  return v;
}

}  // namespace qvx::py
