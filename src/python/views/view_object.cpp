// Lifecycle and data= parsing shared by the node, edge and degree views.

#include "python/views/view_object.hpp"

#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"

namespace qvx::python::views {

py::Ref new_view(py::ClassId id, PyObject* graph, DataKind kind, PyObject* attr, PyObject* deflt) {
  PyTypeObject* tp = py::type_object(id);
  // Allocation zero-fills the object, so adj_override, which is not set here, stays null, as do
  // the extra fields of a larger view struct until its maker fills them; clear and traverse accept
  // null.
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  ViewObject* v = reinterpret_cast<ViewObject*>(o);
  v->graph = Py_NewRef(graph);
  v->kind = kind;
  v->attr = Py_XNewRef(attr);
  // None is folded into null, so readers test one value; node iteration turns null back into None.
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
    // Drops the encoding error so that the TypeError below is the one raised.
    PyErr_Clear();
  }
  py::raise_type_error("data must be True, False, or a string attribute name");
}

EdgeCallArgs parse_edge_call(PyObject* args, PyObject* kwargs) {
  static const char* names[] = {"data", "nbunch", "default", nullptr};
  EdgeCallArgs a;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOO:__call__", const_cast<char**>(names), &a.data, &a.nbunch,
                                   &a.deflt))
    py::throw_already_set();
  if (a.nbunch == Py_None) a.nbunch = nullptr;
  return a;
}

std::string hashable_node_key(PyObject* o) {
  // The hash check comes first, so an unhashable object raises before any key text is built.
  ensure_hashable_unless_scalar(o);
  return node_key_to_string(o);
}

std::vector<std::string> nbunch_keys(PyObject* nbunch, bool refuse_unhashable) {
  std::vector<std::string> keys;
  py::Ref it = py::checked(PyObject_GetIter(nbunch));
  // PyIter_Next returns null both at the end and on failure; only the error check after the loop
  // tells them apart.
  while (PyObject* raw_item = PyIter_Next(it.get())) {
    py::Ref item = py::Ref::steal(raw_item);
    keys.push_back(refuse_unhashable ? hashable_node_key(item.get()) : node_key_to_string(item.get()));
  }
  if (PyErr_Occurred()) py::throw_already_set();
  return keys;
}

ViewObject with_data_form(const ViewObject& v, PyObject* data, PyObject* deflt) {
  const DataKind k = parse_view_data_arg(data);
  // A plain struct copy takes no references: the result must not be cleared or handed to Python,
  // nor outlive `v`, `data` and `deflt`.
  ViewObject out = v;
  out.kind = k;
  out.attr = k == DataKind::Attr ? data : nullptr;
  out.deflt = k == DataKind::Attr && deflt != Py_None ? deflt : nullptr;
  return out;
}

void view_dealloc(PyObject* self) {
  // The type is read before the memory is freed, and its reference, held by each heap-type
  // instance, is dropped last. Untracking first keeps the collector from visiting a half-cleared
  // view.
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

// Py_CLEAR nulls each field before releasing it, so a second call, such as dealloc after a
// collector pass, does nothing.
int view_clear(PyObject* self) {
  ViewObject* v = reinterpret_cast<ViewObject*>(self);
  Py_CLEAR(v->graph);
  Py_CLEAR(v->attr);
  Py_CLEAR(v->deflt);
  Py_CLEAR(v->adj_override);
  return 0;
}

}  // namespace qvx::python::views
