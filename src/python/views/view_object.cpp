// Lifecycle and data= parsing shared by the node, edge and degree views.

#include "python/views/view_object.hpp"

#include "python/py/errors.hpp"
#include "python/py/extract.hpp"

namespace qvx::python::views {

py::Ref new_view(py::ClassId id, PyObject* graph, DataKind kind, PyObject* attr, PyObject* deflt) {
  PyTypeObject* tp = py::type_object(id);
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  ViewObject* v = reinterpret_cast<ViewObject*>(o);
  v->graph = Py_NewRef(graph);
  v->kind = kind;
  v->attr = Py_XNewRef(attr);
  v->deflt = deflt == Py_None ? nullptr : Py_XNewRef(deflt);
  return py::Ref::steal(o);
}

ViewObject* as_view(PyObject* o, py::ClassId id) {
  if (!PyObject_TypeCheck(o, py::type_object(id))) py::raise_type_error(py::cannot_convert(o, py::class_spec(id).name));
  return reinterpret_cast<ViewObject*>(o);
}

DataKind parse_view_data_arg(PyObject* data) {
  if (data == nullptr || data == Py_None || data == Py_False) return DataKind::NoData;
  if (auto b = py::bool_value(data)) return *b ? DataKind::AllData : DataKind::NoData;
  if (PyUnicode_Check(data)) {
    // A name that cannot be written as UTF-8 would fail later, mid-iteration.
    if (PyUnicode_AsUTF8AndSize(data, nullptr) != nullptr) return DataKind::Attr;
    PyErr_Clear();
  }
  py::raise_type_error("data must be True, False, or a string attribute name");
}

void view_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  view_clear(self);
  tp->tp_free(self);
  Py_DECREF(tp);
}

int view_traverse(PyObject* self, visitproc visit, void* arg) {
  ViewObject* v = reinterpret_cast<ViewObject*>(self);
  Py_VISIT(v->graph);
  Py_VISIT(v->attr);
  Py_VISIT(v->deflt);
  Py_VISIT(v->adj_override);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int view_clear(PyObject* self) {
  ViewObject* v = reinterpret_cast<ViewObject*>(self);
  Py_CLEAR(v->graph);
  Py_CLEAR(v->attr);
  Py_CLEAR(v->deflt);
  Py_CLEAR(v->adj_override);
  return 0;
}

}  // namespace qvx::python::views
