/*
 * Judges whether attribute input consists of values that have a direct native form, and normalises
 * keydict entries and iterators into owned references. One value is judged by its exact type, a
 * dict by running that test through walk_dict_guarded, and a call result or an ebunch by applying
 * the dict test to what it holds. The Mapping class needed for keydict entries is looked up on
 * first use and kept.
 */
#include "python/convert/attr_shapes.hpp"

#include <cmath>
#include <string>

#include "python/py/errors.hpp"
#include "python/py/once.hpp"

namespace qvx::python {

// A user can reach these (a value whose str() edits the dict), so they are ordinary RuntimeErrors.
void dict_changed_size() { qvx::runtime_error("dictionary changed size during iteration"); }
void dict_keys_changed() { qvx::runtime_error("dictionary keys changed during iteration"); }

namespace {

bool plain_scalar_value(PyObject* v) {
  PyTypeObject* t = Py_TYPE(v);
  if (t == &PyBool_Type || t == &PyUnicode_Type) return true;
  // An int passes when it fits a signed 64-bit value: 2**63 - 1 leaves overflow at 0, 2**63 sets
  // it to 1 and is refused.
  if (t == &PyLong_Type) {
    int overflow = 0;
    PyLong_AsLongLongAndOverflow(v, &overflow);
    return overflow == 0;
  }
  if (t == &PyFloat_Type) return !std::isnan(PyFloat_AS_DOUBLE(v));
  return false;
}

py::OnceCell<PyObject*> g_mapping_abc;

PyObject* mapping_abc() {
  return g_mapping_abc.get_or_init([] {
    py::Ref mod = py::Ref::steal(PyImport_ImportModule("collections.abc"));
    py::Ref cls = mod ? py::Ref::steal(PyObject_GetAttrString(mod.get(), "Mapping")) : py::Ref();
    if (!cls) qvx::internal_failure("could not import collections.abc.Mapping: " + py::take_error_text());
    return cls.release();
  });
}

}  // namespace

bool is_plain_scalar_attr_dict(PyObject* d) {
  return walk_dict_guarded(d, [](PyObject* k, PyObject* v) { return PyUnicode_CheckExact(k) && plain_scalar_value(v); });
}

bool result_is_plain_scalar_dict(PyObject* outcome) {
  if (outcome == nullptr) {
    PyErr_Clear();
    return false;
  }
  py::Ref o = py::Ref::steal(outcome);
  return PyDict_CheckExact(o.get()) && is_plain_scalar_attr_dict(o.get());
}

bool ebunch_data_dicts_plain(PyObject* ebunch) {
  // Other iterables are not inspected, because iterating a generator here would use up the edges;
  // they report true.
  if (!PyList_Check(ebunch) && !PyTuple_Check(ebunch)) return true;
  py::Ref it = py::checked(PyObject_GetIter(ebunch));
  while (py::Ref e = py::Ref::steal(PyIter_Next(it.get()))) {
    if (!PyTuple_Check(e.get()) || PyTuple_GET_SIZE(e.get()) != 3) continue;
    PyObject* data = PyTuple_GET_ITEM(e.get(), 2);
    if (PyDict_Check(data) && !is_plain_scalar_attr_dict(data)) return false;
  }
  // PyIter_Next returns null both at the end and on an error, so the pending error tells them
  // apart.
  if (PyErr_Occurred()) py::throw_already_set();
  return true;
}

py::Ref ensure_keydict_entry_mapping(PyObject* value) {
  if (PyDict_Check(value)) return py::Ref::borrow(value);
  int is_mapping = PyObject_IsInstance(value, mapping_abc());
  // A failing isinstance hook is reported as unraisable and counts as "not a mapping", so the
  // caller gets the TypeError below instead of the hook's own exception.
  if (is_mapping < 0) {
    PyErr_WriteUnraisable(value);
    is_mapping = 0;
  }
  if (is_mapping) {
    py::Ref builtins = py::checked(PyImport_ImportModule("builtins"));
    py::Ref dict = py::checked(PyObject_GetAttrString(builtins.get(), "dict"));
    return py::checked(PyObject_CallOneArg(dict.get(), value));
  }
  py::Ref name = py::checked(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value)), "__name__"));
  py::Ref msg = py::checked(PyUnicode_FromFormat(
      "qvx: a multigraph keydict entry must be a mapping of edge attributes; got %S", name.get()));
  PyErr_SetObject(PyExc_TypeError, msg.get());
  py::throw_already_set();
}

std::vector<py::Ref> collect_py_iter(PyObject* iterator) {
  py::Ref it = py::Ref::steal(iterator);
  std::vector<py::Ref> out;
  while (PyObject* o = PyIter_Next(it.get())) out.push_back(py::Ref::steal(o));
  if (PyErr_Occurred()) py::throw_already_set();
  return out;
}

}  // namespace qvx::python
