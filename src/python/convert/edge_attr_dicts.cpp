/*
 * Creates edge attribute dicts, fills them from native maps or Python dicts, and deep-copies
 * attribute dicts. The fillers all start from new_edge_attr_dict, which picks the registered class
 * and ties the instance to the graph's watch. The copies first test whether the values are plain
 * scalars and call the supplied deepcopy only when they are not.
 */
#include "python/convert/edge_attr_dicts.hpp"

#include "python/convert/attr_shapes.hpp"
#include "python/convert/dict_classes.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"

namespace qvx::python {

namespace {

py::Ref require_dict(py::Ref o) {
  if (!PyDict_Check(o.get())) py::raise_type_error(py::cannot_convert(o.get(), "PyDict"));
  return o;
}

}  // namespace

bool attr_dict_values_are_scalars(PyObject* d, bool exact) {
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  // The loop body makes type checks alone and runs no Python code, so the dict cannot change under
  // this walk and borrowed references suffice.
  while (PyDict_Next(d, &pos, &k, &v)) {
    PyTypeObject* t = Py_TYPE(v);
    bool scalar = v == Py_None || t == &PyBool_Type ||
                  (exact ? (t == &PyLong_Type || t == &PyFloat_Type || t == &PyUnicode_Type)
                         : (PyLong_Check(v) || PyFloat_Check(v) || PyUnicode_Check(v)));
    if (!scalar) return false;
  }
  return true;
}

py::Ref new_edge_attr_dict(WatchCell& watch) {
  PyObject* cls = edge_attr_dict_class();
  // Without a registered class a plain dict is returned and the watch object is not created.
  if (cls == nullptr) return py::checked(PyDict_New());
  py::Ref d = new_dict_class_instance(cls);
  PyObject* w = watch.get_or_create();
  if (PyObject_SetAttrString(d.get(), "_qvx_watch", w) < 0) py::throw_already_set();
  return d;
}

py::Ref attr_map_to_edge_attr_dict(WatchCell& watch, const AttrMap* map, KeyNameCache* keys) {
  py::Ref d = new_edge_attr_dict(watch);
  if (map == nullptr) return d;
  for (const auto& e : *map) {
    py::Ref value = cgse_value_to_py(e.value());
    py::Ref key = attr_key_text(e.key(), keys);
    if (PyDict_SetItem(d.get(), key.get(), value.get()) < 0) py::throw_already_set();
  }
  return d;
}

py::Ref edge_attr_dict_from_dict(WatchCell& watch, PyObject* source) {
  py::Ref d = new_edge_attr_dict(watch);
  if (PyDict_Update(d.get(), source) < 0) py::throw_already_set();
  return d;
}

std::pair<AttrMap, py::Ref> py_dict_to_attr_map_with_edge_mirror(WatchCell& watch, PyObject* d) {
  if (PyDict_Size(d) == 0) return {AttrMap(), py::Ref()};
  // This walk does not go through walk_into_map, so it holds its own nesting level; without it a
  // dict containing itself would not be noticed at this first level.
  AttrNesting level(d);
  py::Ref mirror = new_edge_attr_dict(watch);
  AttrMap map;
  walk_dict_guarded(d, [&](PyObject* k, PyObject* v) {
    std::string key = dict_key_text(k);
    map.insert(key, py_to_cgse_value(v));
    if (PyDict_SetItem(mirror.get(), k, v) < 0) py::throw_already_set();
    return true;
  });
  return {std::move(map), std::move(mirror)};
}

py::Ref deepcopy_attr_dict(PyObject* copy, PyObject* d) {
  if (PyDict_Size(d) == 0) return py::checked(PyDict_New());
  // Scalars are immutable, so sharing them is as good as copying. PyDict_Copy returns a plain dict
  // even when d is a subclass.
  if (attr_dict_values_are_scalars(d, false)) return py::checked(PyDict_Copy(d));
  return require_dict(py::checked(PyObject_CallOneArg(copy, d)));
}

py::Ref deepcopy_attr_dict_exact(PyObject* copy, PyObject* d, PyObject* memo) {
  if (PyDict_Size(d) == 0) return py::checked(PyDict_New());
  // With `exact`, a value of an int, float or str subclass, which may carry state of its own,
  // sends the whole dict to deepcopy.
  if (attr_dict_values_are_scalars(d, true)) return py::checked(PyDict_Copy(d));
  // The trailing nullptr ends the variable argument list.
  return require_dict(py::checked(PyObject_CallFunctionObjArgs(copy, d, memo, nullptr)));
}

std::pair<AttrMap, py::Ref> deepcopy_attr_dict_to_map(PyObject* copy, PyObject* d) {
  if (PyDict_Size(d) == 0) return {AttrMap(), py::checked(PyDict_New())};
  if (attr_dict_values_are_scalars(d, false)) return py_dict_to_attr_map_with_mirror(d);
  py::Ref c = require_dict(py::checked(PyObject_CallOneArg(copy, d)));
  // The map is read from the copy, not from d, so it describes the very objects returned beside
  // it.
  AttrMap map = py_dict_to_attr_map(c.get());
  return {std::move(map), std::move(c)};
}

}  // namespace qvx::python
