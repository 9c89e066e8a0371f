// `__reduce_ex__` of the graph classes: the tuple object's own reduce makes for protocol 2 and
// above, around a state whose entries without attributes share one empty dict.

#include "python/classes/common/pickle_reduce.hpp"

#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"

namespace qvx::python::pickle_frame {

namespace {

py::Ref object_reduce_ex(PyObject* self, PyObject* protocol) {
  return py::checked(PyObject_CallMethod(reinterpret_cast<PyObject*>(&PyBaseObject_Type), "__reduce_ex__", "OO",
                                         self, protocol));
}

}  // namespace

PyObject* reduce_ex(PyObject* self, PyObject* protocol, PyTypeObject* cls, PicklingState state) noexcept {
  return py::guarded_object([&]() -> PyObject* {
    const long proto = PyLong_AsLong(protocol);
    if (proto == -1 && PyErr_Occurred()) py::throw_already_set();
    if (Py_TYPE(self) != cls || proto < 2) return object_reduce_ex(self, protocol).release();
    py::Ref copyreg = py::checked(PyImport_ImportModule("copyreg"));
    py::Ref newobj = py::checked(PyObject_GetAttrString(copyreg.get(), "__newobj__"));
    py::Ref empty = py::checked(PyDict_New());
    py::Ref st = state(self, empty.get());
    return py::checked(Py_BuildValue("(O(O)OOO)", newobj.get(), reinterpret_cast<PyObject*>(cls), st.get(), Py_None,
                                     Py_None))
        .release();
  });
}

}  // namespace qvx::python::pickle_frame
