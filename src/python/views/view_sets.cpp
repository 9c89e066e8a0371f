// Set algebra of the node and edge views: both operands as sets of their items, then the set's own
// operator, so the results are plain sets as with the interpreter's dict views.

#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/views/graph_views.hpp"

namespace qvx::python::views {

PyObject* view_set_op(PyObject* a, PyObject* b, int op) {
  return py::guarded_object([&]() -> PyObject* {
    py::Ref it_b = py::Ref::steal(PyObject_GetIter(b));
    if (!it_b) {
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) py::throw_already_set();
      PyErr_Clear();
      Py_RETURN_NOTIMPLEMENTED;
    }
    py::Ref sa = py::checked(PySet_New(a));
    py::Ref sb = py::checked(PySet_New(it_b.get()));
    switch (op) {
      case '-': return py::checked(PyNumber_Subtract(sa.get(), sb.get())).release();
      case '&': return py::checked(PyNumber_And(sa.get(), sb.get())).release();
      case '|': return py::checked(PyNumber_Or(sa.get(), sb.get())).release();
      default: return py::checked(PyNumber_Xor(sa.get(), sb.get())).release();
    }
  });
}

}  // namespace qvx::python::views
