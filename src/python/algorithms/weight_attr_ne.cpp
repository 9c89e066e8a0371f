/*
 * Looks one key up in a dict and turns Python's own `!=` on the value found into a C++ bool,
 * telling a missing key from a failed lookup.
 */
#include "python/algorithms/weight_attr_ne.hpp"

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

bool py_attr_value_ne(PyObject* name, PyObject* attrs, PyObject* other) {
  PyObject* found = PyDict_GetItemWithError(attrs, name);
  if (found == nullptr) {
    if (PyErr_Occurred()) py::throw_already_set();
    return false;
  }
  py::Ref value = py::Ref::borrow(found);  // held: the comparison may edit the dict
  py::Ref ne = py::Ref::steal(PyObject_RichCompare(value.get(), other, Py_NE));
  if (!ne) {
    PyErr_Clear();
    return true;
  }
  // `!=` may return any object, so its truth is a second question, and -1 means that asking it
  // raised.
  const int truth = PyObject_IsTrue(ne.get());
  if (truth < 0) py::throw_already_set();
  return truth == 1;
}

}  // namespace qvx::python
