// validate_ctor_edge_list: one cheap pass telling the Python layer whether a candidate edge list has
// edge shapes, needs its items turned into tuples, and has usable endpoints. Bad items are reported,
// never raised.

#include <Python.h>

#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// PySequence_GetItem returns a new reference and the Ref owns it, so an element stays alive while
// it is tested even if the item builds its elements on demand.
py::Ref item_at(PyObject* o, Py_ssize_t i) { return py::checked(PySequence_GetItem(o, i)); }

bool usable_endpoint(PyObject* x) {
  if (x == Py_None) return false;
  // PyObject_Hash returns -1 only with an exception set, as for a list; it is cleared because the
  // verdict goes back as a plain false.
  if (PyObject_Hash(x) == -1) {
    PyErr_Clear();
    return false;
  }
  return true;
}

PyObject* answer(bool valid, bool convert, bool endpoints) {
  return py::checked(Py_BuildValue("(OOO)", valid ? Py_True : Py_False, convert ? Py_True : Py_False,
                                   endpoints ? Py_True : Py_False))
      .release();
}

const py::Signature kSig("validate_ctor_edge_list", {{"data", true}, {"is_multi", true}});
PyObject* validate_ctor_edge_list_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kSig, args, nargs, kwnames, a);
    const bool multi = py::arg_bool(a[1], "is_multi");
    py::Ref it = py::checked(PyObject_GetIter(a[0]));
    bool convert = false, endpoints = true;
    for (;;) {
      // Null means either the end or a failure of the iterator; only the pending exception tells
      // them apart.
      py::Ref item = py::Ref::steal(PyIter_Next(it.get()));
      if (!item) {
        if (PyErr_Occurred()) py::throw_already_set();
        break;
      }
      const Py_ssize_t n = PyObject_Length(item.get());
      if (n < 0) {
        PyErr_Clear();
        // A malformed item ends the scan with a fixed answer, whatever earlier items showed about
        // conversion or endpoints.
        return answer(false, false, true);
      }
      // A third element must be a dict for a simple graph but may be anything for a multigraph,
      // where only a fourth must be a dict: (1, 2, "k") passes with is_multi and fails without.
      bool shape = multi ? (n >= 2 && n <= 4) : (n == 2 || n == 3);
      if (shape && !multi && n == 3) shape = PyDict_Check(item_at(item.get(), 2).get());
      if (shape && multi && n == 4) shape = PyDict_Check(item_at(item.get(), 3).get());
      if (!shape) return answer(false, false, true);
      if (!PyTuple_Check(item.get())) convert = true;
      // One bad endpoint settles this flag, but the loop goes on, since a later item may still
      // have a bad shape.
      if (endpoints) {
        py::Ref u = item_at(item.get(), 0), v = item_at(item.get(), 1);
        endpoints = usable_endpoint(u.get()) && usable_endpoint(v.get());
      }
    }
    return answer(true, convert, endpoints);
  });
}

PyMethodDef g_def{"validate_ctor_edge_list", py::as_cfunction(&validate_ctor_edge_list_fn),
                  METH_FASTCALL | METH_KEYWORDS,
                  "validate_ctor_edge_list(data, is_multi)\n--\n\n"
                  "Check a candidate constructor edge list in one pass: (valid, needs_tuple_conversion, "
                  "endpoints_ok)."};

QVX_REGISTER_FUNCTION(g_def);

}  // namespace

}  // namespace qvx::python
