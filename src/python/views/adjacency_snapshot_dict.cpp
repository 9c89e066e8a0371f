// AdjacencySnapshotDict: the dicts of a multigraph's adjacency snapshots (G.adj, G.succ, G.pred,
// G.adjacency()), a plain dict in every respect but lookup: a key the dict lacks is also looked for
// by its node's key text, as the row views do, so that a neighbour a row shows by an object other
// than its node's own (or a node shown by its own object, asked for by another of its key) is
// found by any object of its key. The text is looked for only after the dict's own lookup missed.
// Copies and pickles are plain dicts: the snapshot keeps no tie to its graph.

#include <Python.h>

#include <string>

#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "python/py/types.hpp"
#include "python/views/multi_views.hpp"

namespace qvx::python::views {

namespace {

// The value of the first key of `self` whose key text is `key`'s, or empty. The keys are taken
// first: making a key text may run the key's own code.
py::Ref find_by_key_text(PyObject* self, PyObject* key) {
  const std::string text = node_key_to_string(key);
  py::Ref keys = py::checked(PyDict_Keys(self));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(keys.get()); ++i) {
    PyObject* k = PyList_GET_ITEM(keys.get(), i);
    if (node_key_to_string(k) != text) continue;
    PyObject* v = PyDict_GetItemWithError(self, k);
    if (v != nullptr) return py::Ref::borrow(v);
    if (PyErr_Occurred()) py::throw_already_set();
  }
  return {};
}

PyObject* snapshot_missing(PyObject* self, PyObject* key) {
  return py::guarded_object([&] {
    py::Ref v = find_by_key_text(self, key);
    if (!v) py::raise_key_error(key);
    return v.release();
  });
}

int snapshot_contains(PyObject* self, PyObject* key) {
  return py::guarded_int([&] {
    const int r = PyDict_Contains(self, key);
    if (r < 0) py::throw_already_set();
    if (r == 1) return 1;
    return find_by_key_text(self, key) ? 1 : 0;
  });
}

const py::Signature kGetSig("AdjacencySnapshotDict.get", {{"key", true}, {"default"}});

PyObject* snapshot_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kGetSig, args, nargs, kwnames, a);
    PyObject* v = PyDict_GetItemWithError(self, a[0]);
    if (v != nullptr) return Py_NewRef(v);
    if (PyErr_Occurred()) py::throw_already_set();
    if (py::Ref found = find_by_key_text(self, a[0])) return found.release();
    return Py_NewRef(a.has(1) ? a[1] : Py_None);
  });
}

// A plain dict of the same items: neither a copy nor a pickle needs this class.
PyObject* snapshot_reduce(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    py::Ref plain = py::checked(PyDict_Copy(self));
    return py::checked(Py_BuildValue("(O(O))", reinterpret_cast<PyObject*>(&PyDict_Type), plain.get())).release();
  });
}

void snapshot_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyDict_Type.tp_dealloc(self);
  Py_DECREF(tp);
}

PyMethodDef g_methods[] = {
    {"__missing__", &snapshot_missing, METH_O, nullptr},
    {"get", py::as_cfunction(&snapshot_get), METH_FASTCALL | METH_KEYWORDS,
     "The value of key, found by the key's node key text when the dict lacks the object itself; else default."},
    {"__reduce__", &snapshot_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

void* fn(auto f) { return reinterpret_cast<void*>(f); }

PyType_Slot g_slots[] = {
    {Py_tp_base, &PyDict_Type},
    {Py_tp_dealloc, fn(&snapshot_dealloc)},
    {Py_tp_methods, g_methods},
    {Py_sq_contains, fn(&snapshot_contains)},
    {0, nullptr},
};

const py::ClassImpl kImpl{0, 0, 0, g_slots};

const bool g_registered = py::register_class_impl(py::ClassId::AdjacencySnapshotDict, &kImpl);

}  // namespace

py::Ref new_adjacency_snapshot_dict() {
  return py::checked(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(py::type_object(py::ClassId::AdjacencySnapshotDict))));
}

}  // namespace qvx::python::views
