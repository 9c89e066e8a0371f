/*
 * Carries failures between C++ and the interpreter in both directions. Going out, set_error and
 * set_panic turn a native error into the current Python exception, while the raise functions set
 * one and throw ErrorAlreadySet as a marker that it is in place. Coming in, checked,
 * rethrow_python_error and take_error_text deal with an exception that a C API call left behind.
 * These functions work on the thread's error indicator, so they need the interpreter lock.
 */
#include "python/py/errors.hpp"

#include <cstdio>

#include "python/py/imported.hpp"
#include "python/py/once.hpp"
#include "python/py/ref.hpp"

namespace qvx::py {

namespace {

constexpr const char* kGenericPanic = "internal failure without a message";

OnceCell<PyObject*> g_panic_type;

PyObject* builtin_for(ErrorKind k) {
  switch (k) {
    case ErrorKind::Value: return PyExc_ValueError;
    case ErrorKind::Type: return PyExc_TypeError;
    case ErrorKind::Key: return PyExc_KeyError;
    case ErrorKind::Index: return PyExc_IndexError;
    case ErrorKind::Overflow: return PyExc_OverflowError;
    case ErrorKind::ZeroDivision: return PyExc_ZeroDivisionError;
    case ErrorKind::NotImplemented: return PyExc_NotImplementedError;
    case ErrorKind::Runtime: return PyExc_RuntimeError;
    case ErrorKind::OS: return PyExc_OSError;
    case ErrorKind::Memory: return PyExc_MemoryError;
    default: return nullptr;
  }
}

}  // namespace

void throw_already_set() { throw ErrorAlreadySet{}; }

Ref checked(PyObject* new_ref) {
  if (new_ref == nullptr) throw_already_set();
  return Ref::steal(new_ref);
}

Ref made_or_panic(PyObject* new_ref, const char* what) {
  // take_error_text also clears the Python error, which lives on only as text in the failure's
  // message.
  if (new_ref == nullptr) qvx::internal_failure(std::string("could not create ") + what + ": " + take_error_text());
  return Ref::steal(new_ref);
}

PyObject* panic_exception_type() {
  return g_panic_type.get_or_init([] {
    PyObject* t = PyErr_NewExceptionWithDoc(
        "_qvx.PanicException",
        "An internal invariant of the native core was broken. The message says which.",
        PyExc_BaseException, nullptr);
    if (t == nullptr) throw_already_set();
    return t;
  });
}

void set_panic(std::string_view message) {
  PyObject* type = panic_exception_type();
  if (message.empty()) message = kGenericPanic;
  Ref text = Ref::steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
  if (!text) return;  // MemoryError stays set
  PyErr_SetObject(type, text.get());
}

void set_error(const qvx::Error& e) {
  const std::string& m = e.message();
  if (e.kind() == ErrorKind::Internal) {
    set_panic(m);
    return;
  }
  PyObject* type = builtin_for(e.kind());
  if (type == nullptr) {
    // Kinds without a builtin type index the imported exceptions by their distance from
    // GraphException, which itself gives 0. Their enumerators must therefore follow GraphException
    // in the same order as that table.
    auto index = static_cast<std::size_t>(e.kind()) - static_cast<std::size_t>(ErrorKind::GraphException);
    try {
      type = imported_exception(index);
    } catch (const qvx::Error& failure) {
      set_panic(failure.message());
      return;
    } catch (const ErrorAlreadySet&) {
      // The lookup left its own Python exception set, and that one becomes the outcome in place of
      // e.
      return;
    }
  }
  if (e.kind() == ErrorKind::Memory && m.empty()) {
    PyErr_NoMemory();
    return;
  }
  Ref text = Ref::steal(PyUnicode_FromStringAndSize(m.data(), static_cast<Py_ssize_t>(m.size())));
  if (!text) return;
  PyErr_SetObject(type, text.get());
}

void raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw_already_set();
}
void raise_type_error(const std::string& message) { raise(PyExc_TypeError, message); }
void raise_value_error(const std::string& message) { raise(PyExc_ValueError, message); }

void raise_key_error(PyObject* key) {
  // A tuple passed as the exception value is unpacked into constructor arguments. Without this
  // wrapping, the key (1, 2) would give KeyError(1, 2) instead of KeyError((1, 2)).
  Ref args = checked(PyTuple_Pack(1, key));
  PyErr_SetObject(PyExc_KeyError, args.get());
  throw_already_set();
}

void rethrow_python_error() {
  PyObject* panic = panic_exception_type();
  PyObject* type = PyErr_Occurred();
  // Other Python exceptions pass through untouched; a panic that went through Python code is
  // turned back into a native internal failure below.
  if (type == nullptr || !PyErr_GivenExceptionMatches(type, panic)) throw_already_set();
  PyObject *t, *v, *tb;
  PyErr_Fetch(&t, &v, &tb);
  PyErr_NormalizeException(&t, &v, &tb);
  std::string message = "Unwrapped panic from Python code";
  if (v != nullptr) {
    if (PyObject* s = PyObject_Str(v)) {
      if (const char* u = PyUnicode_AsUTF8(s)) message = u;
      Py_DECREF(s);
    }
    PyErr_Clear();
  }
  std::fputs("--- quorvex is resuming an internal failure raised as PanicException in Python code ---\n"
             "Python stack trace below:\n",
             stderr);
  PyErr_Restore(t, v, tb);
  // Printing consumes the restored exception and clears the indicator, so the message had to be
  // copied before this point.
  PyErr_PrintEx(0);
  qvx::internal_failure(std::move(message));
}

// Gives an empty string when no error is set or when the exception's str() fails; the indicator is
// clear afterwards in either case.
std::string take_error_text() {
  PyObject *t, *v, *tb;
  PyErr_Fetch(&t, &v, &tb);
  PyErr_NormalizeException(&t, &v, &tb);
  std::string text;
  if (v != nullptr) {
    if (PyObject* s = PyObject_Str(v)) {
      if (const char* u = PyUnicode_AsUTF8(s)) text = u;
      Py_DECREF(s);
    }
  }
  Py_XDECREF(t);
  Py_XDECREF(v);
  Py_XDECREF(tb);
  PyErr_Clear();
  return text;
}

std::string type_qualname(PyObject* o) {
  Ref q = Ref::steal(PyType_GetQualName(Py_TYPE(o)));
  if (!q) {
    PyErr_Clear();
    return Py_TYPE(o)->tp_name;
  }
  const char* u = PyUnicode_AsUTF8(q.get());
  if (u == nullptr) {
    PyErr_Clear();
    return Py_TYPE(o)->tp_name;
  }
  return u;
}

static std::string utf8_of(Ref s) {
  if (!s) throw_already_set();
  Py_ssize_t n = 0;
  // The explicit length keeps text with embedded zero characters whole. The buffer belongs to s,
  // so it is copied before s is released.
  const char* u = PyUnicode_AsUTF8AndSize(s.get(), &n);
  if (u == nullptr) throw_already_set();
  return std::string(u, static_cast<std::size_t>(n));
}

std::string str_of(PyObject* o) { return utf8_of(Ref::steal(PyObject_Str(o))); }
std::string repr_of(PyObject* o) { return utf8_of(Ref::steal(PyObject_Repr(o))); }

}  // namespace qvx::py
