#include "python/graph_ref/attr_sync.hpp"

#include <string>

#include "python/py/borrow.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

namespace {

// Whether the pending exception is the borrow conflict of a sync method: a RuntimeError (or
// subclass) whose text, qualified type name + ": " + str(), holds "Already borrowed". Leaves the
// exception pending either way. One whose str() itself fails is not the conflict.
bool pending_is_borrow_conflict() {
  if (!PyErr_ExceptionMatches(PyExc_RuntimeError)) return false;
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  bool conflict = false;
  if (value != nullptr) {
    py::Ref s = py::Ref::steal(PyObject_Str(value));
    Py_ssize_t n = 0;
    const char* text = s ? PyUnicode_AsUTF8AndSize(s.get(), &n) : nullptr;
    if (text != nullptr) {
      std::string full = py::type_qualname(value);
      full.append(": ").append(text, static_cast<std::size_t>(n));
      conflict = full.find(py::kAlreadyBorrowed) != std::string::npos;
    }
    PyErr_Clear();
  }
  PyErr_Restore(type, value, tb);
  return conflict;
}

// False when `g` has no callable of that name (a failing lookup included); true once it was called.
bool call_sync_method(PyObject* g, const char* name) {
  py::Ref method = py::Ref::steal(PyObject_GetAttrString(g, name));
  if (!method) {
    PyErr_Clear();
    return false;
  }
  if (!PyCallable_Check(method.get())) return false;
  py::Ref result = py::Ref::steal(PyObject_CallNoArgs(method.get()));
  if (result) return true;
  if (pending_is_borrow_conflict()) {
    PyErr_Clear();
    return true;
  }
  py::rethrow_python_error();
}

}  // namespace

void invoke_sync_attrs_to_inner(PyObject* g) { call_sync_method(g, "_qvx_sync_attrs_to_inner"); }

void invoke_sync_edge_attrs_to_inner(PyObject* g) {
  if (!call_sync_method(g, "_qvx_sync_edge_attrs_to_inner")) invoke_sync_attrs_to_inner(g);
}

void invoke_attr_sync(PyObject* g, AttrSync which) {
  if (which == AttrSync::Edges)
    invoke_sync_edge_attrs_to_inner(g);
  else
    invoke_sync_attrs_to_inner(g);
}

GraphRef extract_synced_graph_ref(PyObject* g, AttrSync which) {
  invoke_attr_sync(g, which);
  py::Ref target;
  {
    GraphRef r = extract_graph_ref(g);
    if (r.object() == g) return r;
    target = py::Ref::borrow(r.object());
  }  // the borrow goes before the sync, which needs the graph exclusively
  invoke_attr_sync(target.get(), which);
  return downcast_graph_ref(target.get());
}

}  // namespace qvx::python
