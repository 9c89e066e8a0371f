// The parts of the batch staging that do not depend on the graph class.

#include "python/classes/common/batch_stage.hpp"

#include <string_view>

#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

py::Ref batch_snapshot(PyObject* ebunch) {
  // A subclass that redefines iteration hands the per-item path other items than its storage holds.
  if (PyTuple_Check(ebunch)) {
    if (PyTuple_GET_SIZE(ebunch) < kMinBatchItems || Py_TYPE(ebunch)->tp_iter != PyTuple_Type.tp_iter) return {};
    return py::Ref::borrow(ebunch);
  }
  if (!batch_list_in_place(ebunch)) return {};
  return py::checked(PyList_AsTuple(ebunch));
}

bool batch_list_in_place(PyObject* ebunch) {
  return PyList_Check(ebunch) && PyList_GET_SIZE(ebunch) >= kMinBatchItems &&
         Py_TYPE(ebunch)->tp_iter == PyList_Type.tp_iter;
}

bool batch_endpoint_ok(PyObject* x) {
  if (PyLong_CheckExact(x) || PyUnicode_CheckExact(x) || PyFloat_CheckExact(x)) return true;
  if (!is_plain_node_key(x)) return false;
  if (PyObject_Hash(x) == -1) {
    PyErr_Clear();
    return false;
  }
  return true;
}

bool batch_attr_map(PyObject* d, qvx::runtime::AttrMap& out) {
  return batch_try([&] { out = py_dict_to_attr_map(d); }) && !has_incompatible_attr_key(out);
}

bool weight_only_attr_map(PyObject* d, qvx::runtime::AttrMap& out) {
  if (PyDict_GET_SIZE(d) != 1) return false;
  Py_ssize_t pos = 0;
  PyObject *k, *v;
  if (!PyDict_Next(d, &pos, &k, &v) || !PyUnicode_CheckExact(k) || !PyFloat_CheckExact(v)) return false;
  if (PyUnicode_GET_LENGTH(k) != 6 || PyUnicode_CompareWithASCIIString(k, "weight") != 0) return false;
  out = qvx::runtime::AttrMap();
  out.insert("weight", qvx::runtime::CgseValue::from_float(PyFloat_AS_DOUBLE(v)));
  return true;
}

bool attr_key_incompatible(std::string_view name) {
  constexpr std::string_view kPrefix = "__qvx_incompatible";
  return name.substr(0, kPrefix.size()) == kPrefix;
}

}  // namespace qvx::python
