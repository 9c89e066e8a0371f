// NodeViewIterator, NodeIterator and DiViewIterator: a prebuilt item list handed out one by one, optionally guarded
// by the graph's nodes_seq so that a node mutation under an iteration fails as the interpreter's dict
// iteration does. The classes differ only in what a guard failure does to the rest: the view
// iterator may drop it (the edge view's iteration ends there), the others keep failing. Counters
// are read from a graph of any class. Instead of a list, an iterator may hand out a source
// iterator's items (a known count of them), or make each tuple as it is handed out from packed dense
// indices into a node-objects tuple, or from equally long columns (row i of each), so that items
// made on the way need not all be held: a walk of 10^6 edges then holds 16-24 bytes per edge
// instead of a tuple each, and each tuple is freed (and its memory reused) before the next is made.

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "python/py/atomic_tuples.hpp"
#include "python/py/borrow.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/types.hpp"
#include "python/convert/graph_classes.hpp"
#include "python/views/graph_views.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::python::views {

namespace {

struct IterObject {
  PyObject_HEAD PyObject* items;  // list
  PyObject* graph;                // nullptr: unguarded
  PyObject* source;               // with `items` null: an iterator of `total` items
  Py_ssize_t total;
  Py_ssize_t pos;
  std::uint64_t expected_len;
  std::uint64_t expected_nodes_seq;
  bool drain;
  py::BorrowFlag borrow;
  // With `graph` and `items`: the graph's own borrow flag and node counter, read directly by a step.
  py::BorrowFlag* graph_borrow;
  const std::uint64_t* nodes_seq_cell;
  // Packed items (with `objs`, `items` and `source` null): `width` cells per item, the first two
  // dense indices into `objs`, a third an int key; `untrack` as the list builders leave them.
  // Without `cells`, `objs` is a tuple of `width` equally long lists: item i is their row i.
  PyObject* objs;
  std::vector<std::uint64_t>* cells;
  int width;
  bool untrack;
};

IterObject* raw(PyObject* o) { return reinterpret_cast<IterObject*>(o); }

void it_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  Py_CLEAR(raw(self)->items);
  Py_CLEAR(raw(self)->graph);
  Py_CLEAR(raw(self)->source);
  Py_CLEAR(raw(self)->objs);
  delete raw(self)->cells;
  raw(self)->cells = nullptr;
  raw(self)->borrow.~BorrowFlag();
  tp->tp_free(self);
  Py_DECREF(tp);
}

int it_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(raw(self)->items);
  Py_VISIT(raw(self)->graph);
  Py_VISIT(raw(self)->source);
  Py_VISIT(raw(self)->objs);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int it_clear(PyObject* self) {
  raw(self)->nodes_seq_cell = nullptr;
  Py_CLEAR(raw(self)->items);
  Py_CLEAR(raw(self)->graph);
  Py_CLEAR(raw(self)->source);
  Py_CLEAR(raw(self)->objs);
  return 0;
}

// How many items there are in all: the list's length, or the source's count.
Py_ssize_t item_count(const IterObject* it) {
  if (it->items != nullptr) return PyList_GET_SIZE(it->items);
  if (it->objs != nullptr && it->cells == nullptr) return PyList_GET_SIZE(PyTuple_GET_ITEM(it->objs, 0));
  if (it->objs != nullptr) return static_cast<Py_ssize_t>(it->cells->size() / static_cast<std::size_t>(it->width));
  return it->source != nullptr ? it->total : 0;
}

// Rows this far ahead of the one handed out have their objects loaded first: a first data walk's
// dicts were just made and no longer sit in cache.
constexpr Py_ssize_t kColumnRowsAhead = 8;

// Row `pos` (below item_count) of the columns as a new tuple, or null with the error set.
PyObject* column_item(const IterObject* it) noexcept {
  for (Py_ssize_t c = 0; c < it->width; ++c) {
    PyObject* col = PyTuple_GET_ITEM(it->objs, c);
    if (it->pos + kColumnRowsAhead < PyList_GET_SIZE(col))
      qvx::runtime::detail::prefetch_line(PyList_GET_ITEM(col, it->pos + kColumnRowsAhead));
  }
  PyObject* t = PyTuple_New(it->width);
  if (t == nullptr) return nullptr;
  for (Py_ssize_t c = 0; c < it->width; ++c) {
    PyObject* col = PyTuple_GET_ITEM(it->objs, c);
    if (it->pos >= PyList_GET_SIZE(col)) {
      Py_DECREF(t);
      PyErr_SetString(PyExc_IndexError, "list index out of range");
      return nullptr;
    }
    PyTuple_SET_ITEM(t, c, Py_NewRef(PyList_GET_ITEM(col, it->pos)));
  }
  return t;
}

// The packed item at `pos` (below item_count) as a new tuple, or null with the error set.
PyObject* packed_item(const IterObject* it) noexcept {
  if (it->cells == nullptr) return column_item(it);
  const std::uint64_t* c = it->cells->data() + static_cast<std::size_t>(it->pos) * static_cast<std::size_t>(it->width);
  const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(it->objs));
  if (c[0] >= n || c[1] >= n) {
    PyErr_SetString(PyExc_IndexError, "tuple index out of range");
    return nullptr;
  }
  PyObject* t = PyTuple_New(it->width);
  if (t == nullptr) return nullptr;
  PyTuple_SET_ITEM(t, 0, Py_NewRef(PyTuple_GET_ITEM(it->objs, static_cast<Py_ssize_t>(c[0]))));
  PyTuple_SET_ITEM(t, 1, Py_NewRef(PyTuple_GET_ITEM(it->objs, static_cast<Py_ssize_t>(c[1]))));
  if (it->width == 3) {
    PyObject* key = PyLong_FromUnsignedLongLong(c[2]);
    if (key == nullptr) {
      Py_DECREF(t);
      return nullptr;
    }
    PyTuple_SET_ITEM(t, 2, key);
  }
  if (it->untrack) py::untrack_if_atomic(t);
  return t;
}

// The item at `pos` (a new reference), which the caller has checked is below item_count.
py::Ref item_at_pos(IterObject* it) {
  if (it->items != nullptr) return py::Ref::borrow(PyList_GET_ITEM(it->items, it->pos));
  if (it->objs != nullptr) return py::checked(packed_item(it));
  py::Ref item = py::Ref::steal(PyIter_Next(it->source));
  if (!item) {
    if (PyErr_Occurred()) py::throw_already_set();
    qvx::internal_failure("the source iterator holds the items it was counted for");
  }
  return item;
}

PyObject* it_iter(PyObject* self) { return Py_NewRef(self); }

PyObject* it_next(PyObject* self) {
  IterObject* fast = raw(self);
  if (fast->graph == nullptr && fast->source == nullptr && !fast->borrow.is_borrowed()) {
    // Unguarded: handing out the next item runs no Python code, so under the interpreter lock no
    // other call can reach this iterator meanwhile and no borrow is taken.
    if (fast->items == nullptr || fast->pos >= PyList_GET_SIZE(fast->items)) return nullptr;
    return Py_NewRef(PyList_GET_ITEM(fast->items, fast->pos++));
  }
  if (fast->nodes_seq_cell != nullptr && fast->graph != nullptr && (fast->items != nullptr || fast->objs != nullptr) &&
      !fast->borrow.is_borrowed()) {
    // Guarded by the cells: the same check as below, with no Python code run and no registry asked.
    // A graph borrowed for writing, or a moved counter, takes the general step and its error.
    if (fast->pos >= item_count(fast)) return nullptr;
    if (fast->graph_borrow->try_shared()) {
      const bool still = *fast->nodes_seq_cell == fast->expected_nodes_seq;
      fast->graph_borrow->release_shared();
      if (still) {
        if (fast->items != nullptr) return Py_NewRef(PyList_GET_ITEM(fast->items, fast->pos++));
        // Making a tuple runs no Python code either.
        PyObject* t = packed_item(fast);
        if (t != nullptr) ++fast->pos;
        return t;
      }
    }
  }
  return py::guarded_object([&]() -> PyObject* {
    IterObject* it = raw(self);
    py::ExclusiveBorrow b(it->borrow);
    if (it->pos >= item_count(it)) return nullptr;  // end, no check
    py::Ref item = item_at_pos(it);
    ++it->pos;
    if (it->graph != nullptr) {
      const GraphCounters c = read_graph_counters(it->graph);
      if (c.nodes_seq != it->expected_nodes_seq) {
        if (it->drain) it->pos = item_count(it);
        raise_changed(c.node_count != it->expected_len);
      }
    }
    return item.release();
  });
}

// What is left, as the interpreter's list iterator reports it: list() and friends size their
// result once instead of growing it.
PyObject* it_length_hint(PyObject* self, PyObject*) {
  IterObject* it = raw(self);
  const Py_ssize_t left = item_count(it) - it->pos;
  return PyLong_FromSsize_t(left > 0 ? left : 0);
}

PyMethodDef g_methods[] = {
    {"__length_hint__", &it_length_hint, METH_NOARGS, "Private method returning an estimate of len(list(it))."},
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

const py::ClassImpl g_impl{static_cast<int>(sizeof(IterObject)), 0,
                           Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};

const bool g_registered = [] {
  py::register_class_impl(py::ClassId::NodeIterator, &g_impl);
  py::register_class_impl(py::ClassId::DiViewIterator, &g_impl);
  return py::register_class_impl(py::ClassId::NodeViewIterator, &g_impl);
}();

}  // namespace

namespace {

// A new iterator of type `id`, every field empty but the guard's; the caller fills what it walks.
// Null with the error set when it cannot be made.
IterObject* new_guarded(py::ClassId id, PyObject* graph, std::uint64_t expected_len, std::uint64_t expected_nodes_seq,
                        bool drain_on_failure) {
  PyTypeObject* tp = py::type_object(id);
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) return nullptr;
  IterObject* it = raw(o);
  new (&it->borrow) py::BorrowFlag();
  it->items = nullptr;
  it->graph = Py_XNewRef(graph);
  it->source = nullptr;
  it->total = 0;
  it->pos = 0;
  it->expected_len = expected_len;
  it->expected_nodes_seq = expected_nodes_seq;
  it->drain = drain_on_failure;
  it->graph_borrow = nullptr;
  it->nodes_seq_cell = nullptr;
  it->objs = nullptr;
  it->cells = nullptr;
  it->width = 0;
  it->untrack = false;
  return it;
}

}  // namespace

py::Ref make_guarded_iterator(py::ClassId id, PyObject* items, PyObject* graph, std::uint64_t expected_len,
                      std::uint64_t expected_nodes_seq, bool drain_on_failure) {
  IterObject* it = new_guarded(id, graph, expected_len, expected_nodes_seq, drain_on_failure);
  if (it == nullptr) py::throw_already_set();
  it->items = Py_NewRef(items);
  return py::Ref::steal(reinterpret_cast<PyObject*>(it));
}

py::Ref make_guarded_source_iterator(py::ClassId id, PyObject* source, Py_ssize_t total, PyObject* graph,
                                     std::uint64_t expected_len, std::uint64_t expected_nodes_seq,
                                     bool drain_on_failure) {
  IterObject* it = new_guarded(id, graph, expected_len, expected_nodes_seq, drain_on_failure);
  if (it == nullptr) py::throw_already_set();
  it->source = Py_NewRef(source);
  it->total = total;
  return py::Ref::steal(reinterpret_cast<PyObject*>(it));
}

py::Ref make_guarded_column_iterator(py::ClassId id, PyObject* columns, PyObject* graph, std::uint64_t expected_len,
                                     std::uint64_t expected_nodes_seq, bool drain_on_failure) {
  const Py_ssize_t width = PyTuple_CheckExact(columns) ? PyTuple_GET_SIZE(columns) : 0;
  if (width < 1) qvx::internal_failure("column items come from a tuple of lists");
  for (Py_ssize_t c = 0; c < width; ++c) {
    PyObject* col = PyTuple_GET_ITEM(columns, c);
    if (!PyList_CheckExact(col) || PyList_GET_SIZE(col) != PyList_GET_SIZE(PyTuple_GET_ITEM(columns, 0)))
      qvx::internal_failure("column items come from equally long lists");
  }
  IterObject* it = new_guarded(id, graph, expected_len, expected_nodes_seq, drain_on_failure);
  if (it == nullptr) py::throw_already_set();
  it->objs = Py_NewRef(columns);
  it->width = static_cast<int>(width);
  return py::Ref::steal(reinterpret_cast<PyObject*>(it));
}

py::Ref make_guarded_packed_iterator(py::ClassId id, PyObject* objs, std::vector<std::uint64_t> cells, int width,
                                     bool untrack, PyObject* graph, std::uint64_t expected_len,
                                     std::uint64_t expected_nodes_seq, bool drain_on_failure) {
  if ((width != 2 && width != 3) || cells.size() % static_cast<std::size_t>(width) != 0 || !PyTuple_CheckExact(objs))
    qvx::internal_failure("packed items come in whole tuples");
  auto held = std::make_unique<std::vector<std::uint64_t>>(std::move(cells));
  IterObject* it = new_guarded(id, graph, expected_len, expected_nodes_seq, drain_on_failure);
  if (it == nullptr) py::throw_already_set();
  it->objs = Py_NewRef(objs);
  it->cells = held.release();
  it->width = width;
  it->untrack = untrack;
  return py::Ref::steal(reinterpret_cast<PyObject*>(it));
}

void keep_counter_cells(PyObject* iterator, py::BorrowFlag* graph_borrow, const std::uint64_t* nodes_seq) {
  IterObject* it = raw(iterator);
  if (it->graph == nullptr || (it->items == nullptr && it->objs == nullptr)) return;
  it->graph_borrow = graph_borrow;
  it->nodes_seq_cell = nodes_seq;
}

void raise_changed(bool size_changed) {
  py::raise(PyExc_RuntimeError, size_changed ? "dictionary changed size during iteration"
                                             : "dictionary keys changed during iteration");
}

py::Ref make_node_view_iterator(PyObject* items, PyObject* graph, std::uint64_t expected_len,
                                std::uint64_t expected_nodes_seq, bool drain_on_failure) {
  return make_guarded_iterator(py::ClassId::NodeViewIterator, items, graph, expected_len, expected_nodes_seq,
                       drain_on_failure);
}

py::Ref make_node_iterator(PyObject* items, PyObject* graph, std::uint64_t expected_len,
                           std::uint64_t expected_nodes_seq) {
  return make_guarded_iterator(py::ClassId::NodeIterator, items, graph, expected_len, expected_nodes_seq, false);
}

}  // namespace qvx::python::views
