// EdgeSnapshotIterator: a Graph's whole data walk handed out from the snapshot the graph keeps. The
// snapshot is a list of the walk's tuples; a fresh one holds None in each row not handed out yet and
// keeps the walk's columns (endpoints and live dicts), from which each such row's tuple is made when
// it is first handed out and kept in its row, so that every later walk hands out the very same
// tuples. A graph whose nodes change clears its snapshot: like the interpreter's dict iteration, a
// walk over it then fails at each further step, and a walk that saw its end stays ended.

#include <Python.h>

#include <cstdint>

#include "python/py/errors.hpp"
#include "python/py/types.hpp"
#include "python/views/graph_views.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::python::views {

namespace {

struct SnapshotIter {
  PyObject_HEAD PyObject* kept;  // list; null once the walk ended
  PyObject* columns;             // tuple of three lists, or null when every row is made
  Py_ssize_t size;               // the snapshot's length when the walk began; -1 once it failed
  Py_ssize_t pos;
};

SnapshotIter* raw(PyObject* o) { return reinterpret_cast<SnapshotIter*>(o); }

// Rows this far ahead of the one made have their objects loaded first: the endpoints lie in random
// order, and the dicts were made by the walk that filled the columns and no longer sit in cache.
constexpr Py_ssize_t kRowsAhead = 8;

// Row `pos` of `kept` (a borrowed reference), made from `columns` where it holds None; null with the
// error set. Runs no Python code.
PyObject* row_at(PyObject* kept, PyObject* columns, Py_ssize_t pos) noexcept {
  PyObject* item = PyList_GET_ITEM(kept, pos);
  if (item != Py_None || columns == nullptr) return item;
  PyObject* cols[3];
  for (Py_ssize_t c = 0; c < 3; ++c) {
    cols[c] = PyTuple_GET_ITEM(columns, c);
    if (pos >= PyList_GET_SIZE(cols[c])) {
      PyErr_SetString(PyExc_IndexError, "list index out of range");
      return nullptr;
    }
  }
  for (PyObject* col : cols)
    if (pos + kRowsAhead < PyList_GET_SIZE(col)) qvx::runtime::detail::prefetch_line(PyList_GET_ITEM(col, pos + kRowsAhead));
  // Made with the collector paused: the kept rows stay alive with the graph, and a collection at
  // each threshold would walk them again and again (each older generation's in turn), where the
  // one collection after the walk meets each of them once.
  const int was_enabled = PyGC_Disable();
  PyObject* t = PyTuple_New(3);
  if (was_enabled) PyGC_Enable();
  if (t == nullptr) return nullptr;
  // The row takes over the columns' references, which no walk reads again once the row is made:
  // the objects are not written here, and the collector meets None in the columns from then on.
  for (Py_ssize_t c = 0; c < 3; ++c) {
    PyTuple_SET_ITEM(t, c, PyList_GET_ITEM(cols[c], pos));
    PyList_SET_ITEM(cols[c], pos, Py_NewRef(Py_None));
  }
  PyList_SET_ITEM(kept, pos, t);
  Py_DECREF(item);
  return t;
}

PyObject* it_iter(PyObject* self) { return Py_NewRef(self); }

// Runs no Python code: no other call can reach the iterator or the snapshot meanwhile.
PyObject* it_next(PyObject* self) {
  SnapshotIter* it = raw(self);
  if (it->kept == nullptr) return nullptr;
  // The size is checked before the end, as a dict's iteration checks it.
  if (PyList_GET_SIZE(it->kept) != it->size) {
    it->size = -1;
    PyErr_SetString(PyExc_RuntimeError, "dictionary changed size during iteration");
    return nullptr;
  }
  if (it->pos >= it->size) {
    Py_CLEAR(it->kept);
    Py_CLEAR(it->columns);
    return nullptr;
  }
  PyObject* item = row_at(it->kept, it->columns, it->pos);
  if (item == nullptr) return nullptr;
  ++it->pos;
  return Py_NewRef(item);
}

PyObject* it_length_hint(PyObject* self, PyObject*) {
  SnapshotIter* it = raw(self);
  const Py_ssize_t left = it->kept != nullptr && PyList_GET_SIZE(it->kept) == it->size ? it->size - it->pos : 0;
  return PyLong_FromSsize_t(left > 0 ? left : 0);
}

// (iter, (rows left,)) as a dict's iteration reduces: the rows from the position on, made where a
// row was not made yet, the iterator itself left where it was; an ended walk has none left, and one
// over a changed snapshot fails as its next step would.
PyObject* it_reduce(PyObject* self, PyObject*) {
  SnapshotIter* it = raw(self);
  PyObject* builtins = PyEval_GetBuiltins();
  PyObject* iter_fn = builtins != nullptr ? PyDict_GetItemString(builtins, "iter") : nullptr;
  if (iter_fn == nullptr) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "no builtin iter");
    return nullptr;
  }
  Py_ssize_t from = 0, to = 0;
  if (it->kept != nullptr) {
    if (PyList_GET_SIZE(it->kept) != it->size) {
      PyErr_SetString(PyExc_RuntimeError, "dictionary changed size during iteration");
      return nullptr;
    }
    from = it->pos;
    to = it->size;
  }
  PyObject* rows = PyList_New(to > from ? to - from : 0);
  if (rows == nullptr) return nullptr;
  for (Py_ssize_t i = from; i < to; ++i) {
    PyObject* item = row_at(it->kept, it->columns, i);
    if (item == nullptr) {
      Py_DECREF(rows);
      return nullptr;
    }
    PyList_SET_ITEM(rows, i - from, Py_NewRef(item));
  }
  return Py_BuildValue("O(N)", iter_fn, rows);
}

int it_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(raw(self)->kept);
  Py_VISIT(raw(self)->columns);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int it_clear(PyObject* self) {
  Py_CLEAR(raw(self)->kept);
  Py_CLEAR(raw(self)->columns);
  return 0;
}

void it_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  Py_CLEAR(raw(self)->kept);
  Py_CLEAR(raw(self)->columns);
  tp->tp_free(self);
  Py_DECREF(tp);
}

PyMethodDef g_methods[] = {
    {"__length_hint__", &it_length_hint, METH_NOARGS, "Private method returning an estimate of len(list(it))."},
    {"__reduce__", &it_reduce, METH_NOARGS, "Return state information for pickling."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_slots[] = {
    {Py_tp_methods, g_methods},
    {Py_tp_dealloc, reinterpret_cast<void*>(&it_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&it_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&it_clear)},
    {Py_tp_iter, reinterpret_cast<void*>(&it_iter)},
    {Py_tp_iternext, reinterpret_cast<void*>(&it_next)},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(SnapshotIter)), 0,
                           Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};
const bool g_registered = [] { return py::register_class_impl(py::ClassId::EdgeSnapshotIterator, &g_impl); }();

void check_snapshot(PyObject* kept, PyObject* columns) {
  if (!PyList_CheckExact(kept)) qvx::internal_failure("an edge snapshot is a list");
  if (columns == nullptr) return;
  if (!PyTuple_CheckExact(columns) || PyTuple_GET_SIZE(columns) != 3)
    qvx::internal_failure("an edge snapshot's columns are three lists");
  for (Py_ssize_t c = 0; c < 3; ++c)
    if (!PyList_CheckExact(PyTuple_GET_ITEM(columns, c))) qvx::internal_failure("an edge snapshot's columns are lists");
}

}  // namespace

py::Ref make_edge_snapshot_iterator(PyObject* kept, PyObject* columns) {
  check_snapshot(kept, columns);
  PyTypeObject* tp = py::type_object(py::ClassId::EdgeSnapshotIterator);
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  SnapshotIter* it = raw(o);
  it->kept = Py_NewRef(kept);
  it->columns = Py_XNewRef(columns);
  it->size = PyList_GET_SIZE(kept);
  it->pos = 0;
  return py::Ref::steal(o);
}

void complete_edge_snapshot(PyObject* kept, PyObject* columns) {
  check_snapshot(kept, columns);
  if (columns == nullptr) return;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(kept); ++i)
    if (row_at(kept, columns, i) == nullptr) py::throw_already_set();
}

void clear_edge_snapshot(PyObject* kept) noexcept {
  if (kept == nullptr || !PyList_CheckExact(kept)) return;
  // list.clear() without a call: it cannot fail, and the rows are released last to first as it does.
  auto* l = reinterpret_cast<PyListObject*>(kept);
  PyObject** items = l->ob_item;
  Py_ssize_t n = Py_SIZE(l);
  l->ob_item = nullptr;
  Py_SET_SIZE(l, 0);
  l->allocated = 0;
  while (--n >= 0) Py_XDECREF(items[n]);
  PyMem_Free(items);
}

}  // namespace qvx::python::views
