/*
 * Asks questions of Python objects, some through calls that run the object's own code, and turns
 * the answers into bools. The result_is_ functions can wrap a call directly: they accept its null
 * result and release its reference on every path, so the caller must not release the object again.
 */
#include "python/convert/probes.hpp"

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

void ensure_hashable(PyObject* obj) {
  // A result of -1 is a failure only together with a pending exception.
  if (PyObject_Hash(obj) != -1 || !PyErr_Occurred()) return;
  PyObject *t, *v, *tb;
  // The first error is set aside because the dict lookup must start with no exception pending. It
  // is restored only if the lookup, which hashes the object again, raises nothing.
  PyErr_Fetch(&t, &v, &tb);
  // A plain dict lookup raises the interpreter's own wording for this object.
  py::Ref d = py::Ref::steal(PyDict_New());
  if (!d) {
    Py_XDECREF(t);
    Py_XDECREF(v);
    Py_XDECREF(tb);
    qvx::internal_failure("could not create a dict");
  }
  PyDict_GetItemWithError(d.get(), obj);
  if (PyErr_Occurred()) {
    Py_XDECREF(t);
    Py_XDECREF(v);
    Py_XDECREF(tb);
  } else {
    PyErr_Restore(t, v, tb);
  }
  py::throw_already_set();
}

static bool is_plain_scalar(PyObject* o) { return PyUnicode_Check(o) || PyLong_Check(o) || PyFloat_Check(o); }

// Subclasses and bools count as scalars, and a tuple is searched one level deep: (1, "a") and ()
// pass, (1, (2, 3)) does not.
bool is_plain_node_key(PyObject* obj) {
  if (is_plain_scalar(obj)) return true;
  if (!PyTuple_Check(obj)) return false;
  for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(obj); i < n; ++i)
    if (!is_plain_scalar(PyTuple_GET_ITEM(obj, i))) return false;
  return true;
}

bool py_values_differ(PyObject* a, PyObject* b) {
  // Identity is settled first, so a NaN object does not differ from itself; the type test then
  // makes 1, 1.0 and True differ without a comparison.
  if (a == b) return false;
  if (Py_TYPE(a) != Py_TYPE(b)) return true;
  int eq = PyObject_RichCompareBool(a, b, Py_EQ);
  if (eq < 0) {
    PyErr_Clear();
    return true;
  }
  return eq == 0;
}

bool py_equals_truthy(PyObject* obj, PyObject* other) {
  py::Ref keep = py::Ref::steal(other);
  // Unlike PyObject_RichCompareBool, this call has no identity shortcut, so a NaN object does not
  // equal itself here.
  py::Ref r = py::Ref::steal(PyObject_RichCompare(obj, other, Py_EQ));
  if (!r) {
    PyErr_Clear();
    return false;
  }
  int truth = PyObject_IsTrue(r.get());
  if (truth < 0) {
    PyErr_Clear();
    return false;
  }
  return truth == 1;
}

bool result_is_exact_dict(PyObject* outcome) {
  if (outcome == nullptr) {
    PyErr_Clear();
    return false;
  }
  py::Ref o = py::Ref::steal(outcome);
  return PyDict_CheckExact(o.get());
}

bool result_is_hashable(PyObject* outcome) {
  if (outcome == nullptr) {
    PyErr_Clear();
    return false;
  }
  py::Ref o = py::Ref::steal(outcome);
  if (PyObject_Hash(o.get()) == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  return true;
}

bool result_is_exact_str_or_int(PyObject* outcome) {
  if (outcome == nullptr) {
    PyErr_Clear();
    return false;
  }
  py::Ref o = py::Ref::steal(outcome);
  return PyUnicode_CheckExact(o.get()) || PyLong_CheckExact(o.get());
}

bool exact_int64(PyObject* x, std::int64_t& out) noexcept {
  if (!PyLong_CheckExact(x)) return false;
  int overflow = 0;
  out = PyLong_AsLongLongAndOverflow(x, &overflow);
  // For 2**63 overflow is 1 and `out` already holds -1, so `out` has meaning only when the
  // function returns true.
  if (overflow != 0) return false;
  if (out == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  return true;
}

}  // namespace qvx::python
