/*
 * Moves the runtime policy between its C++ form and the JSON text kept in a graph's state. Writing
 * gives a new str; reading looks the text up, parses it and checks its mode against the one passed
 * in, which parse_compatibility_mode_obj can read from the state's own mode entry.
 */
#include "python/convert/policy_state.hpp"

#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "runtime/compat_mode.hpp"
#include "runtime/policy_json.hpp"

namespace qvx::python {

namespace {

// The view points into UTF-8 storage cached by the str object itself, so it is valid only while
// that object lives.
std::string_view str_view(PyObject* o) {
  if (!PyUnicode_Check(o)) py::raise_type_error(py::cannot_convert(o, "PyString"));
  Py_ssize_t n = 0;
  const char* u = PyUnicode_AsUTF8AndSize(o, &n);
  if (u == nullptr) py::throw_already_set();
  return {u, static_cast<std::size_t>(n)};
}

}  // namespace

runtime::CompatibilityMode parse_compatibility_mode_obj(PyObject* mode_entry) {
  if (mode_entry == nullptr) return runtime::CompatibilityMode::strict;
  return runtime::parse_state_compatibility_mode(str_view(mode_entry));
}

PyObject* runtime_policy_to_py(const runtime::RuntimePolicy& policy) {
  const std::string text = runtime::runtime_policy_to_json(policy);
  PyObject* s = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (s == nullptr) py::throw_already_set();
  return s;
}

runtime::RuntimePolicy runtime_policy_from_state(PyObject* state, runtime::CompatibilityMode mode) {
  py::Ref key = py::checked(PyUnicode_FromString("runtime_policy"));
  py::Ref value;
  if (PyDict_Check(state)) {
    value = py::Ref::borrow(PyDict_GetItemWithError(state, key.get()));
    // Null means either a missing key or a failed lookup; only the pending exception tells them
    // apart.
    if (!value && PyErr_Occurred()) py::throw_already_set();
  } else {
    value = py::Ref::steal(PyObject_GetItem(state, key.get()));
    if (!value) {
      // Other mappings signal a missing key with KeyError. Clearing it lets both branches end in
      // the same ValueError below, while other exceptions pass on.
      if (!PyErr_ExceptionMatches(PyExc_KeyError)) py::throw_already_set();
      PyErr_Clear();
    }
  }
  if (!value) qvx::value_error("missing runtime_policy in graph state");
  runtime::RuntimePolicy policy = runtime::runtime_policy_from_json(str_view(value.get()));
  runtime::check_policy_mode(policy, mode);
  return policy;
}

}  // namespace qvx::python
