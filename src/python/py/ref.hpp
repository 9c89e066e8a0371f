#pragma once
// Owned references. `Ref` holds one strong reference and releases it when it goes; a bare
// `PyObject*` in this code base is always borrowed.

#include <Python.h>

#include <utility>

namespace qvx::py {

class Ref {
 public:
  Ref() noexcept = default;
  // Takes over a new reference (the C API's "new reference" results).
  static Ref steal(PyObject* o) noexcept { return Ref(o); }
  // Takes a new reference to a borrowed object.
  static Ref borrow(PyObject* o) noexcept {
    Py_XINCREF(o);
    return Ref(o);
  }
  Ref(const Ref& other) noexcept : p_(other.p_) { Py_XINCREF(p_); }
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() { Py_XDECREF(p_); }

  PyObject* get() const noexcept { return p_; }
  // Hands the reference to the caller (for results returned to the interpreter).
  PyObject* release() noexcept { return std::exchange(p_, nullptr); }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset() noexcept { Py_CLEAR(p_); }

 private:
  explicit Ref(PyObject* o) noexcept : p_(o) {}
  PyObject* p_ = nullptr;
};

// A new reference from a C API call that returns NULL with an exception set on failure.
Ref checked(PyObject* new_ref);
// The same for an object the module makes for its own results (an int, a str, a dict): failing to
// make it is an internal failure "could not create <what>: <error text>".
Ref made_or_panic(PyObject* new_ref, const char* what);

}  // namespace qvx::py
