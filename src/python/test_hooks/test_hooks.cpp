/*
 * Gathers hook definitions during static initialization, then wraps them as builtin functions in a
 * fresh dict on each request.
 */
#include "python/test_hooks/test_hooks.hpp"

#include <vector>

#include "python/py/ref.hpp"

namespace qvx::python::test_hooks {

namespace {
// Constructed on first use, so registrars in other translation units may run in any order.
std::vector<PyMethodDef>& hooks() {
  static std::vector<PyMethodDef> v;
  return v;
}
}  // namespace

bool add_hook(const HookDef& def) noexcept {
  try {
    hooks().push_back(PyMethodDef{def.name, def.fn, def.flags, nullptr});
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qvx::python::test_hooks

extern "C" __attribute__((visibility("default"))) PyObject* qvx_test_hooks(void) {
  using qvx::py::Ref;
  Ref d = Ref::steal(PyDict_New());
  if (!d) return nullptr;
  for (PyMethodDef& m : qvx::python::test_hooks::hooks()) {
    // The function object keeps the pointer to m, so the vector must not grow afterwards.
    Ref f = Ref::steal(PyCFunction_New(&m, nullptr));
    if (!f || PyDict_SetItemString(d.get(), m.ml_name, f.get()) < 0) return nullptr;
  }
  return d.release();
}
