// Node-data and degree items of the `Graph` views.

#include "python/graph_ref/view_items.hpp"

#include <string>

#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/errors.hpp"

namespace qvx::python {

namespace {

py::Ref pair_of(PyObject* a, PyObject* b) { return py::checked(PyTuple_Pack(2, a, b)); }

// What a node's live dict holds, or would hold once made from the store, under `key`; empty when
// absent or when the lookup raises.
py::Ref node_attr_value(const PyGraph& s, std::string_view name, PyObject* key) {
  // A live dict decides alone: a key missing from it counts as absent, even if the stored map
  // still has it.
  if (py::Ref live = s.by_key(s.node_dicts, name)) {
    PyObject* v = PyDict_GetItemWithError(live.get(), key);
    // Null means either absent or a raised lookup; clearing covers both and leaves no exception
    // pending for the next Python call.
    if (v == nullptr) PyErr_Clear();
    return py::Ref::borrow(v);
  }
  const qvx::runtime::AttrMap* stored = s.inner.node_attrs(name);
  // Stored attributes are looked up by text, so a key such as the int 1 finds nothing here.
  if (stored == nullptr || !PyUnicode_Check(key)) return {};
  Py_ssize_t len = 0;
  const char* text = PyUnicode_AsUTF8AndSize(key, &len);
  // A str with a lone surrogate has no UTF-8 form, and that error too becomes absent.
  if (text == nullptr) {
    PyErr_Clear();
    return {};
  }
  const qvx::runtime::CgseValue* v = stored->get(std::string_view(text, static_cast<std::size_t>(len)));
  return v ? cgse_value_to_py(*v) : py::Ref();
}

}  // namespace

py::Ref NodeView::data_iter_next(PyObject* graph, std::string_view name) {
  // Exclusive access is needed because materializing may add the node's dict to the graph's state.
  return with_exclusive(graph, [&](PyGraph& s) {
    py::Ref attrs = s.materialize_node_py_attrs(name);
    return pair_of(s.py_node_key(name).get(), attrs.get());
  });
}

py::Ref NodeView::data_key_iter_next(const PyGraph& s, std::string_view name, PyObject* key, PyObject* deflt) {
  py::Ref node = s.py_node_key(name);
  py::Ref value = node_attr_value(s, name, key);
  // `deflt` replaces only an empty result: an attribute whose value is None yields a non-null
  // object and is shown as None.
  return pair_of(node.get(), value ? value.get() : deflt);
}

py::Ref NodeView::data_key_iter_next_none(const PyGraph& s, std::string_view name, PyObject* key) {
  return data_key_iter_next(s, name, key, Py_None);
}

// The caller passes the display object along with the dense index, so only the degree is looked
// up; `node` stays the caller's reference, as the tuple takes its own.
py::Ref DegreeView::iter_next(const PyGraph& s, std::uint64_t dense, PyObject* node) {
  py::Ref degree = py::checked(PyLong_FromUnsignedLongLong(s.inner.degree_at(dense)));
  return pair_of(node, degree.get());
}

}  // namespace qvx::python
