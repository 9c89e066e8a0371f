// A DiGraph's pickled state restored by the general paths alone (every row list read and applied),
// so that tests can hold the restore's shortcuts against what they stand in for.

#include "python/classes/common/binding_class.hpp"
#include "python/classes/digraph/digraph_pickle.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/test_hooks/test_hooks.hpp"

namespace qvx::python::test_hooks {
namespace {

// digraph_restore_general(g, state): as g.__setstate__(state) without the shortcuts
PyObject* digraph_restore_general(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 2 || !PyObject_TypeCheck(args[0], py::type_object(BindingClass<PyDiGraph>::id)) ||
        !PyDict_Check(args[1]))
      py::raise_type_error("digraph_restore_general(DiGraph, state dict)");
    with_exclusive_as<PyDiGraph>(args[0], [&](PyDiGraph& s) { restore_digraph_state(s, args[1], false); });
    Py_RETURN_NONE;
  });
}

}  // namespace

QVX_TEST_HOOK("digraph_restore_general", digraph_restore_general, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
