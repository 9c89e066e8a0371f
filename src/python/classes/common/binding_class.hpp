#pragma once
// What a graph class's method bodies need to know of their class, so that one body serves every
// class: `BindingClass<State>` names the class (for messages and signatures) and its type, and the
// helpers below check an object against it and run a body under a borrow of it.
//
// A class specialises `BindingClass<State>` with `static constexpr py::ClassId id` and
// `static constexpr const char* name`.

#include <Python.h>

#include <string>
#include <utility>

#include "python/classes/common/binding_object.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/types.hpp"

namespace qvx::python {

template <class State>
struct BindingClass;

// Whether `o` is an instance of the class (subclasses included); never raises.
template <class State>
bool is_binding(PyObject* o) noexcept {
  constexpr py::ClassId id = BindingClass<State>::id;
  if (!py::class_implemented(id)) return false;
  PyTypeObject* t;
  try {
    t = py::type_object(id);
  } catch (...) {
    PyErr_Clear();
    return false;
  }
  return PyObject_TypeCheck(o, t);
}

// The object as an instance of the class; TypeError "'X' object cannot be converted to 'Name'" otherwise.
template <class State>
BindingObject<State>* as_binding(PyObject* o) {
  if (!is_binding<State>(o)) py::raise_type_error(py::cannot_convert(o, BindingClass<State>::name));
  return reinterpret_cast<BindingObject<State>*>(o);
}

// A method body under a shared or exclusive borrow of `self`, an instance of the class.
template <class State, class F>
decltype(auto) with_shared_as(PyObject* self, F&& f) {
  return with_shared_borrow(as_binding<State>(self), std::forward<F>(f));
}
template <class State, class F>
decltype(auto) with_exclusive_as(PyObject* self, F&& f) {
  return with_exclusive_borrow(as_binding<State>(self), std::forward<F>(f));
}

// "Class.method", kept for the process: the name a signature shows in its messages.
template <class State>
const char* qualified_name(const char* method) {
  // One string per call site: callers keep the pointer in a function-local static.
  auto* s = new std::string(std::string(BindingClass<State>::name) + "." + method);
  return s->c_str();
}

}  // namespace qvx::python
