// The non-template parts of the graph classes' shared weighted reads.

#include "python/classes/common/weighted_reads.hpp"

#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/extract.hpp"

namespace qvx::python::weighted_reads {

// The key is built afresh from the text, so a str subclass passed as the argument cannot bring its
// own hash or equality into the dict lookups.
WeightName weight_name(PyObject* arg, const char* param) {
  std::string_view text = py::arg_str(arg, param);
  py::Ref key = py::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  return {text, std::move(key)};
}

py::Ref builtin_sum() {
  py::Ref builtins = py::checked(PyImport_ImportModule("builtins"));
  return py::checked(PyObject_GetAttrString(builtins.get(), "sum"));
}

PyObject* values_list(const std::vector<SumValue>& values) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(values.size())));
  // PyList_SET_ITEM steals the reference, hence `release()`; if a conversion throws midway, `out`
  // frees the partly filled list.
  for (std::size_t i = 0; i < values.size(); ++i)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), sum_value_to_py(values[i]).release());
  return out.release();
}

PyObject* pair_of(PyObject* a, PyObject* b) {
  PyObject* t = PyTuple_Pack(2, a, b);
  if (t == nullptr) py::throw_already_set();
  return t;
}

// The text stays "?" when the item's own `str()` fails; "replace" lets lone surrogates through the
// encoding.
void invalid_bunch_node(PyObject* item) {
  PyErr_Clear();
  std::string text = "?";
  if (py::Ref t = py::Ref::steal(PyObject_Str(item))) {
    if (py::Ref b = py::Ref::steal(PyUnicode_AsEncodedString(t.get(), "utf-8", "replace")))
      text.assign(PyBytes_AS_STRING(b.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(b.get())));
  }
  // Drops an error left by a failed `str()` or encoding before the TypeError is raised.
  PyErr_Clear();
  py::raise_type_error("Node " + text + " in sequence nbunch is not a valid node.");
}

std::vector<BunchItem> bunch_items(PyObject* nbunch) {
  std::vector<BunchItem> out;
  py::Ref it = py::checked(PyObject_GetIter(nbunch));
  while (py::Ref item = py::Ref::steal(PyIter_Next(it.get()))) {
    // Whatever exception the hash raises is replaced by the TypeError, which ends the reading at
    // the first such item.
    if (PyObject_Hash(item.get()) == -1) {
      PyErr_Clear();
      invalid_bunch_node(item.get());
    }
    std::string key = node_key_to_string(item.get());
    out.push_back({std::move(item), std::move(key)});
  }
  // PyIter_Next returns null both at the end and on failure; only the pending error tells them
  // apart.
  if (PyErr_Occurred()) py::throw_already_set();
  return out;
}

}  // namespace qvx::python::weighted_reads
