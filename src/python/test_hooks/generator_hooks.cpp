// Hooks into the generator boundary helpers that the readers share: warning emission and the
// RuntimeError made from a store refusal.

#include <string>
#include <vector>

#include "python/generators/runtime_warnings.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

std::string utf8_of(PyObject* o) {
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(o, &n);
  if (s == nullptr) py::throw_already_set();
  return std::string(s, static_cast<std::size_t>(n));
}

// emit_runtime_warnings(texts) -> None, the texts issued as RuntimeWarnings in order
PyObject* emit_runtime_warnings_hook(PyObject*, PyObject* arg) {
  return py::guarded_object([&]() -> PyObject* {
    std::vector<std::string> texts;
    for (const py::Ref& t : items_of(arg)) texts.push_back(utf8_of(t.get()));
    emit_runtime_warnings(texts);
    Py_RETURN_NONE;
  });
}

// raise_runtime_error_from_string(operation, reason): raises what a reader raises for that refusal
PyObject* runtime_error_from_string_hook(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 2) py::raise_type_error("raise_runtime_error_from_string(operation, reason)");
    throw runtime_error_from_string(qvx_classes::FailClosed(utf8_of(args[0]), utf8_of(args[1])));
  });
}

}  // namespace

QVX_TEST_HOOK("emit_runtime_warnings", emit_runtime_warnings_hook, METH_O);
QVX_TEST_HOOK("raise_runtime_error_from_string", runtime_error_from_string_hook, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
