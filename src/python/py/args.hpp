#pragma once
// Table-driven argument extraction for the fast-call convention. A callable declares a static
// `Signature` (its qualified name for messages, its parameters in order); `bind` matches positional
// and keyword arguments against it, leaving absent optional parameters as nullptr so the typed body
// fills its own defaults. Failures raise TypeError in the interpreter's own wording.

#include <Python.h>

#include <cstddef>
#include <initializer_list>

namespace qvx::py {

// A fast-call-with-keywords entry in the method-table form.
using FastCallKw = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline PyCFunction as_cfunction(FastCallKw f) noexcept {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

struct Param {
  const char* name;
  bool required = false;
  bool keyword_only = false;
};

class Signature {
 public:
  // `name` is what messages show before "()": "f" for a module function, "Class.method" for methods.
  // With `var_keywords`, unknown keywords are collected into a dict instead of refused.
  Signature(const char* name, std::initializer_list<Param> params, bool var_keywords = false);
  Signature(const Signature&) = delete;
  Signature& operator=(const Signature&) = delete;

  std::size_t size() const noexcept { return count_; }
  const char* name() const noexcept { return name_; }
  const char* param_name(std::size_t i) const noexcept { return params_[i].name; }

  // Fills out[0..size()) with borrowed references (nullptr where absent). When the signature takes
  // var-keywords, `*extra` receives a new dict of the unknown keywords, or nullptr when there were none.
  // Throws ErrorAlreadySet with TypeError set on a mismatch.
  void bind(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out,
            PyObject** extra = nullptr) const;

 private:
  static constexpr std::size_t kMax = 24;  // fits the 32-bit mask of given parameters
  [[noreturn]] void too_many_positional(Py_ssize_t given, PyObject** out) const;
  [[noreturn]] void missing(PyObject** out, bool keyword_only) const;
  void intern_names() const;
  std::ptrdiff_t find(PyObject* key) const;

  const char* name_;
  Param params_[kMax];
  std::size_t count_;
  std::size_t positional_;  // parameters that may be given by position
  std::size_t required_positional_;
  bool var_keywords_;
  bool kwonly_required_ = false;
  mutable PyObject* interned_[kMax] = {};
  mutable bool interned_ready_ = false;
};

// Arguments as bound by a signature: out-slots with a few typed readers.
template <std::size_t N>
struct Bound {
  PyObject* slot[N];          // filled by `bind`
  PyObject* extra = nullptr;  // new reference: the var-keywords dict, if any
  Bound() = default;
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;
  ~Bound() { Py_XDECREF(extra); }
  PyObject* operator[](std::size_t i) const noexcept { return slot[i]; }
  // Given and not None.
  bool has(std::size_t i) const noexcept { return slot[i] != nullptr && slot[i] != Py_None; }
};

template <std::size_t N>
inline void bind(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                 Bound<N>& out) {
  sig.bind(args, nargs, kwnames, out.slot, &out.extra);
}

}  // namespace qvx::py
