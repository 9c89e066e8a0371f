// A keyed graph's pickled state restored by the general paths alone: the edge list through the
// batch and item-by-item adds, every row list read and applied, so that tests can hold the
// one-pass restore against what it stands in for.

#include "python/classes/common/multi_copy_methods.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

template <class S>
PyObject* restore_general(PyObject* g, PyObject* state) {
  with_exclusive_as<S>(g, [&](S& s) { multi_copy_methods::restore_keyed_state(s, state, false); });
  Py_RETURN_NONE;
}

// keyed_restore_general(g, state): as g.__setstate__(state) without the one-pass readings
PyObject* keyed_restore_general(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 2 || !PyDict_Check(args[1])) py::raise_type_error("keyed_restore_general(g, state dict)");
    if (PyObject_TypeCheck(args[0], py::type_object(BindingClass<PyMultiGraph>::id)))
      return restore_general<PyMultiGraph>(args[0], args[1]);
    return restore_general<PyMultiDiGraph>(args[0], args[1]);
  });
}

}  // namespace

QVX_TEST_HOOK("keyed_restore_general", keyed_restore_general, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
