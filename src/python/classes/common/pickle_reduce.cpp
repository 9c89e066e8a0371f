// `__reduce_ex__` of the graph classes: the tuple object's own reduce makes for protocol 2 and
// above, and the reconstructor call for protocols 0 and 1, around a state whose entries without
// attributes share one empty dict.

#include "python/classes/common/pickle_reduce.hpp"

#include "python/classes/common/pickle_columns.hpp"

#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"

namespace qvx::python::pickle_frame {

namespace {

PyObject* base_object() { return reinterpret_cast<PyObject*>(&PyBaseObject_Type); }

py::Ref object_reduce_ex(PyObject* self, PyObject* protocol) {
  return py::checked(PyObject_CallMethod(base_object(), "__reduce_ex__", "OO", self, protocol));
}

py::Ref copyreg_attr(const char* name) {
  py::Ref copyreg = py::checked(PyImport_ImportModule("copyreg"));
  return py::checked(PyObject_GetAttrString(copyreg.get(), name));
}

// Whether the object's class defines a __reduce__ of its own (object's reduce_ex then calls it).
bool own_reduce(PyObject* self) {
  py::Ref mine = py::checked(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(self)), "__reduce__"));
  py::Ref base = py::checked(PyObject_GetAttrString(base_object(), "__reduce__"));
  return mine.get() != base.get();
}

}  // namespace

PyObject* reduce_ex(PyObject* self, PyObject* protocol, PyTypeObject* cls, PicklingState state) noexcept {
  return py::guarded_object([&]() -> PyObject* {
    const long proto = PyLong_AsLong(protocol);
    if (proto == -1 && PyErr_Occurred()) py::throw_already_set();
    const bool exact = Py_TYPE(self) == cls;
    if (!exact && (proto >= 2 || own_reduce(self))) return object_reduce_ex(self, protocol).release();
    py::Ref empty = py::checked(PyDict_New());
    if (proto >= 2) {
      py::Ref newobj = copyreg_attr("__newobj__");
      py::Ref st = state(self, empty.get());
      // The pickle spells the state's long lists in columns where it can; it loads as the same dict.
      if (proto >= 3) st = columned_state(st.get());
      return py::checked(Py_BuildValue("(O(O)OOO)", newobj.get(), reinterpret_cast<PyObject*>(cls), st.get(),
                                       Py_None, Py_None))
          .release();
    }
    py::Ref reconstructor = copyreg_attr("_reconstructor");
    py::Ref st = exact ? state(self, empty.get()) : py::checked(PyObject_CallMethod(self, "__getstate__", nullptr));
    return py::checked(Py_BuildValue("(O(OOO)O)", reconstructor.get(), reinterpret_cast<PyObject*>(Py_TYPE(self)),
                                     reinterpret_cast<PyObject*>(cls), Py_None, st.get()))
        .release();
  });
}

}  // namespace qvx::python::pickle_frame
