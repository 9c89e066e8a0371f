// Comparison, text forms, copies, get and the abc views shared by the row views of every class.

#include "python/views/mapping_rows.hpp"

#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/error.hpp"

namespace qvx::python::views {

// Orderings get NotImplemented. If `other` is a row view too, its row is compared; anything else
// is compared as it stands, so a view can equal a plain dict.
PyObject* compare_row_views(PyObject* self, PyObject* other, int op, PyTypeObject* cls, RowOf row_of) {
  return py::guarded_object([&]() -> PyObject* {
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(self, cls)) Py_RETURN_NOTIMPLEMENTED;
    bool eq;
    // A view equals itself without row_of being called, so this case cannot fail on reading the
    // row.
    if (self == other) {
      eq = true;
    } else {
      py::Ref mine = row_of(self);
      py::Ref theirs = PyObject_TypeCheck(other, cls) ? row_of(other) : py::Ref::borrow(other);
      int r = PyObject_RichCompareBool(mine.get(), theirs.get(), Py_EQ);
      if (r < 0) py::throw_already_set();
      eq = r == 1;
    }
    // One expression serves both operators: equal rows under Py_NE give true == false, hence
    // False.
    return Py_NewRef((eq == (op == Py_EQ)) ? Py_True : Py_False);
  });
}

// `frame` must bring its own opening parenthesis, as only the closing one is added here.
PyObject* row_repr(PyObject* self, RowOf row_of, const char* frame) {
  return py::guarded_object([&] {
    py::Ref row = row_of(self);
    std::string t = frame + py::repr_of(row.get()) + ")";
    return py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size()))).release();
  });
}

PyObject* row_str(PyObject* self, RowOf row_of) {
  return py::guarded_object([&] { return py::checked(PyObject_Str(row_of(self).get())).release(); });
}

py::Ref as_dict_value(PyObject* v) {
  if (!PyDict_Check(v)) py::raise_type_error(py::cannot_convert(v, "PyDict"));
  return py::Ref::borrow(v);
}

// Copies two levels: a new outer dict and a shallow copy of each inner dict, whose values stay
// shared with the graph's row. An inner value that is not a dict raises TypeError.
py::Ref row_copy(PyObject* row) {
  py::Ref held = py::Ref::borrow(row);
  py::Ref out = py::checked(PyDict_New());
  Py_ssize_t start = PyDict_GET_SIZE(row);
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  while (PyDict_Next(row, &pos, &k, &v)) {
    // PyDict_Next lends its key and value, so both are held while the code below may run Python
    // code.
    py::Ref kk = py::Ref::borrow(k);
    py::Ref d = as_dict_value(v);
    py::Ref c = py::checked(PyDict_Copy(d.get()));
    if (PyDict_SetItem(out.get(), kk.get(), c.get()) < 0) py::throw_already_set();
    // Inserting can run a key's own hash or comparison, which might alter `row`, and PyDict_Next
    // must not go on over a resized dict. Replacing a value leaves the size alone and passes.
    if (PyDict_GET_SIZE(row) != start) py::raise(PyExc_RuntimeError, "dictionary changed size during iteration");
  }
  return out;
}

PyObject* row_copy_of(PyObject* self, RowOf row_of) {
  return py::guarded_object([&] { return row_copy(row_of(self).get()).release(); });
}

// Looks up through the view's own item access and turns only KeyError into the default, or None if
// none was given. Other errors reach the caller.
PyObject* row_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  const py::Signature& sig) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> p;
    py::bind(sig, args, nargs, kwnames, p);
    PyObject* r = PyObject_GetItem(self, p[0]);
    if (r != nullptr) return r;
    if (!PyErr_ExceptionMatches(PyExc_KeyError)) py::throw_already_set();
    PyErr_Clear();
    return Py_NewRef(p.has(1) ? p[1] : Py_None);
  });
}

// The row is fetched just so that its errors surface now. The abc object receives the view itself,
// not that row.
PyObject* row_abc_view(PyObject* self, const char* cls, RowOf row_of) {
  return py::guarded_object([&] {
    (void)row_of(self);
    py::Ref mod = py::checked(PyImport_ImportModule("collections.abc"));
    py::Ref c = py::checked(PyObject_GetAttrString(mod.get(), cls));
    return py::checked(PyObject_CallOneArg(c.get(), self)).release();
  });
}

}  // namespace qvx::python::views
