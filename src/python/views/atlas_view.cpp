// AtlasView: the live read-only mapping over one node's row of a Graph. Keys are the row display
// objects of the neighbours, values the edges' live attribute dicts. The view holds the node's
// canonical key; once a call needs the whole row it keeps the graph's cached row dict, which every
// mutation of the graph updates in place. Iteration alone needs no edge dict: it keeps the graph's
// row key dict instead, and answers its members, length and membership from it from then on, as
// it would from the row dict.

#include <new>
#include <string>

#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/types.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/mapping_rows.hpp"

namespace qvx::python::views {

namespace {

struct AtlasObject {
  PyObject_HEAD PyObject* graph;
  PyObject* row;   // resolved row dict, or nullptr
  PyObject* keys;  // the row key dict taken by iteration while `row` is unset, or nullptr
  std::string* node_key;
  bool has_row_index;
  std::uint64_t row_index_stamp;  // nodes_seq when row_index was found
  std::uint64_t row_index;
  py::BorrowFlag borrow;
};

AtlasObject* raw(PyObject* o) { return reinterpret_cast<AtlasObject*>(o); }

AtlasObject* as_atlas(PyObject* o) {
  if (!PyObject_TypeCheck(o, py::type_object(py::ClassId::AtlasView)))
    py::raise_type_error(py::cannot_convert(o, "AtlasView"));
  return raw(o);
}


bool plain_scalar(PyObject* k) {
  PyTypeObject* t = Py_TYPE(k);
  return t == &PyBool_Type || t == &PyFloat_Type || t == &PyUnicode_Type || t == &PyLong_Type;
}

// KeyError naming the row's node, gone from the graph.
[[noreturn]] void raise_missing_row(const AtlasObject* a) {
  py::Ref k = py::checked(PyUnicode_FromStringAndSize(a->node_key->data(), static_cast<Py_ssize_t>(a->node_key->size())));
  py::raise_key_error(k.get());
}

// The members the view answers from without its row dict: the row key dict iteration took.
PyObject* held_members(const AtlasObject* a) { return a->row != nullptr ? a->row : a->keys; }

// The row dict, resolved once; it takes the place of the row key dict iteration held. Once the
// node is gone, the edges the held members stood for are gone with it: the row is missing as for a
// view that never iterated.
py::Ref resolve_row(AtlasObject* a) {
  if (a->row != nullptr) return py::Ref::borrow(a->row);
  if (a->graph == nullptr) py::raise(PyExc_RuntimeError, kClearedView);
  py::Ref d = with_exclusive(a->graph, [&](PyGraph& s) {
    auto slot = s.slot_of(*a->node_key);
    if (!slot) raise_missing_row(a);
    return s.live_row_dict(*slot);
  });
  a->row = py::Ref(d).release();
  Py_CLEAR(a->keys);
  return d;
}

py::Ref lookup(AtlasObject* a, PyObject* key) {
  if (!plain_scalar(key)) ensure_hashable(key);
  if (a->keys != nullptr) (void)resolve_row(a);
  if (a->row != nullptr) {
    PyObject* v = PyDict_GetItemWithError(a->row, key);
    if (v == nullptr) {
      if (PyErr_Occurred()) py::throw_already_set();
      py::raise_key_error(key);
    }
    py::Ref held = py::Ref::borrow(v);
    if (a->graph != nullptr) with_shared(a->graph, [](PyGraph& s) { s.mark_mirror_dirty(); });
    return as_dict_value(held.get());
  }
  if (a->graph == nullptr) py::raise(PyExc_RuntimeError, kClearedView);
  return with_exclusive(a->graph, [&](PyGraph& s) -> py::Ref {
    // The row's dense index, trusted while the node set is unchanged.
    std::optional<std::uint64_t> row;
    if (a->has_row_index && a->row_index_stamp == s.nodes_seq) {
      row = a->row_index;
    } else if ((row = s.inner.node_table().index_of(*a->node_key))) {
      a->has_row_index = true;
      a->row_index_stamp = s.nodes_seq;
      a->row_index = *row;
    }
    std::optional<std::size_t> pos;
    if (row && (PyUnicode_CheckExact(key) || PyLong_CheckExact(key))) {
      if (auto col = s.node_index_cached(key)) pos = s.inner.edge_position_dense(*row, *col);
    } else {
      NodeKeyBuffer buf;
      pos = s.inner.edge_position(*a->node_key, node_key_to_string_inline(key, buf));
    }
    if (!pos) py::raise_key_error(key);
    s.mark_edge_dirty_at(*pos);
    return s.materialize_edge_at(*pos);
  });
}

// ---- slots ----

void atlas_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  Py_CLEAR(raw(self)->graph);
  Py_CLEAR(raw(self)->row);
  Py_CLEAR(raw(self)->keys);
  delete raw(self)->node_key;
  raw(self)->borrow.~BorrowFlag();
  tp->tp_free(self);
  Py_DECREF(tp);
}

int atlas_traverse(PyObject* self, visitproc visit, void* arg) {
  if (raw(self)->borrow.is_exclusive()) return 0;
  Py_VISIT(raw(self)->graph);
  Py_VISIT(raw(self)->row);
  Py_VISIT(raw(self)->keys);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int atlas_clear(PyObject* self) {
  Py_CLEAR(raw(self)->graph);
  Py_CLEAR(raw(self)->row);
  Py_CLEAR(raw(self)->keys);
  return 0;
}

py::Ref new_atlas(PyTypeObject* tp, PyObject* graph, std::string key) {
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  AtlasObject* a = raw(o);
  new (&a->borrow) py::BorrowFlag();
  a->node_key = new std::string(std::move(key));
  a->graph = Py_NewRef(graph);
  return py::Ref::steal(o);
}

const py::Signature kNewSig("AtlasView.__new__", {{"graph", true}, {"node", true}, {"pred"}});

PyObject* atlas_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&] {
    PyObject* graph = nullptr;
    PyObject* node = nullptr;
    PyObject* pred = nullptr;
    static const char* names[] = {"graph", "node", "pred", nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|O:AtlasView", const_cast<char**>(names), &graph, &node, &pred))
      py::throw_already_set();
    if (pred != nullptr) (void)py::arg_bool(pred, "pred");
    std::string key = node_key_to_string(node);
    // DiGraph views are served by their own class; a Graph is the only graph accepted here.
    GraphObject* g = as_graph(graph);
    bool present;
    {
      py::SharedBorrow b(g->borrow);
      present = g->state->has_key(key);
    }
    if (!present) py::raise_key_error(node);
    return new_atlas(cls, graph, std::move(key)).release();
  });
}

Py_ssize_t atlas_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&]() -> Py_ssize_t {
    AtlasObject* a = as_atlas(self);
    py::SharedBorrow b(a->borrow);
    if (PyObject* held = held_members(a)) return PyDict_GET_SIZE(held);
    if (a->graph == nullptr) return 0;
    return with_shared(a->graph, [&](PyGraph& s) -> Py_ssize_t {
      if (!s.has_key(*a->node_key)) return 0;
      return static_cast<Py_ssize_t>(s.inner.neighbor_names(*a->node_key).size());
    });
  });
}

int atlas_bool(PyObject* self) {
  Py_ssize_t n = atlas_len(self);
  return n < 0 ? -1 : (n != 0 ? 1 : 0);
}

int atlas_contains(PyObject* self, PyObject* key) {
  return py::guarded_int([&] {
    AtlasObject* a = as_atlas(self);
    py::SharedBorrow b(a->borrow);
    if (!plain_scalar(key)) ensure_hashable(key);
    if (PyObject* held = held_members(a)) {
      int r = PyDict_Contains(held, key);
      if (r < 0) py::throw_already_set();
      return r;
    }
    if (a->graph == nullptr) py::raise(PyExc_RuntimeError, kClearedView);
    std::string k = node_key_to_string(key);
    return with_shared(a->graph, [&](PyGraph& s) { return s.inner.has_edge(*a->node_key, k) ? 1 : 0; });
  });
}

PyObject* atlas_getitem(PyObject* self, PyObject* key) {
  return py::guarded_object([&] {
    AtlasObject* a = as_atlas(self);
    py::ExclusiveBorrow b(a->borrow);
    return lookup(a, key).release();
  });
}

int atlas_setitem(PyObject* self, PyObject*, PyObject* value) {
  return py::guarded_int([&]() -> int {
    if (value == nullptr) py::raise(PyExc_NotImplementedError, "can't delete item");
    AtlasObject* a = as_atlas(self);
    py::SharedBorrow b(a->borrow);
    py::raise_type_error("'AtlasView' object does not support item assignment");
  });
}

// Iterating the members needs no edge dict: a view that has not taken its row takes the graph's row
// dict when the graph made it already, else its row key dict (kept current in place like the row
// dict, so the iterator fails alike on a change) and holds it from then on.
PyObject* atlas_iter(PyObject* self) {
  return py::guarded_object([&] {
    AtlasObject* a = as_atlas(self);
    py::Ref row;
    {
      py::ExclusiveBorrow b(a->borrow);
      if (PyObject* held = held_members(a)) {
        row = py::Ref::borrow(held);
      } else {
        if (a->graph == nullptr) py::raise(PyExc_RuntimeError, kClearedView);
        bool whole = false;
        row = with_exclusive(a->graph, [&](PyGraph& s) {
          auto slot = s.slot_of(*a->node_key);
          if (!slot) raise_missing_row(a);
          if (PyObject* live = s.row_dicts.at(*slot)) {
            whole = true;
            return py::Ref::borrow(live);
          }
          return s.row_key_dict(*slot);
        });
        (whole ? a->row : a->keys) = py::Ref(row).release();
      }
    }
    return py::checked(PyObject_GetIter(row.get())).release();
  });
}

py::Ref row_of(PyObject* self) {
  AtlasObject* a = as_atlas(self);
  py::ExclusiveBorrow b(a->borrow);
  return resolve_row(a);
}

PyObject* atlas_reduce(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    py::Ref pkg = py::checked(PyImport_ImportModule("quorvex"));
    py::Ref fn = py::checked(PyObject_GetAttrString(pkg.get(), "_reconstruct_atlas_view"));
    py::Ref c = py::Ref::steal(row_copy_of(self, &row_of));
    if (!c) py::throw_already_set();
    return py::checked(Py_BuildValue("(O(O))", fn.get(), c.get())).release();
  });
}

struct AtlasOps {
  static constexpr py::ClassId id = py::ClassId::AtlasView;
  static py::Ref row_of(PyObject* self) { return views::row_of(self); }
  static constexpr auto dealloc = &atlas_dealloc;
  static constexpr auto traverse = &atlas_traverse;
  static constexpr auto clear = &atlas_clear;
  static constexpr auto len = &atlas_len;
  static constexpr auto boolean = &atlas_bool;
  static constexpr auto getitem = &atlas_getitem;
  static constexpr auto contains = &atlas_contains;
  static constexpr auto iter = &atlas_iter;
  static constexpr auto new_slot = &atlas_new;
  static constexpr auto setitem = &atlas_setitem;
  static constexpr PyCFunction reduce = &atlas_reduce;
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(AtlasObject)), 0, Py_TPFLAGS_HAVE_GC,
                           RowViewType<AtlasOps>::slots};

const bool g_registered = [] { return py::register_class_impl(py::ClassId::AtlasView, &g_impl); }();

}  // namespace

py::Ref make_atlas_view(PyObject* graph, std::string key) {
  return new_atlas(py::type_object(py::ClassId::AtlasView), graph, std::move(key));
}

PyObject* graph_getitem(PyObject* graph, PyObject* n) {
  return py::guarded_object([&] {
    std::string key = node_key_to_string(n);
    bool present = with_shared(graph, [&](PyGraph& s) { return s.has_key(key); });
    if (!present) py::raise_key_error(n);
    return make_atlas_view(graph, std::move(key)).release();
  });
}

}  // namespace qvx::python::views
