#pragma once
// Test-only entry points into the module's internals. They are compiled only into development builds
// and never become module attributes: tests reach them through the exported `qvx_test_hooks()`,
// which returns a dict of builtin functions (see tests/python/hooks.py).

#include <Python.h>

#include <vector>

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python::test_hooks {

struct HookDef {
  const char* name;
  PyCFunction fn;
  int flags;
};

bool add_hook(const HookDef& def) noexcept;

// The items of a sequence argument, borrowed into new references.
inline std::vector<py::Ref> items_of(PyObject* seq) {
  py::Ref fast = py::checked(PySequence_Fast(seq, "expected a sequence"));
  std::vector<py::Ref> out;
  for (Py_ssize_t i = 0, n = PySequence_Fast_GET_SIZE(fast.get()); i < n; ++i)
    out.push_back(py::Ref::borrow(PySequence_Fast_GET_ITEM(fast.get(), i)));
  return out;
}

}  // namespace qvx::python::test_hooks

#define QVX_HOOK_CAT2(a, b) a##b
#define QVX_HOOK_CAT(a, b) QVX_HOOK_CAT2(a, b)
// Registers a hook at load time: QVX_TEST_HOOK("name", function, METH_FASTCALL)
#define QVX_TEST_HOOK(name, fn, flags)                                                     \
  static const bool QVX_HOOK_CAT(qvx_test_hook_, __LINE__) = ::qvx::python::test_hooks::add_hook( \
      {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), flags})
