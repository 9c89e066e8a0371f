// DiAtlasView: one row of a DiGraph, D[u], D.succ[u] (successors) or D.pred[u] (predecessors): a
// live read-only mapping from each neighbour to the live attribute dict of the edge in the row's
// orientation ((u, v) in a successor row, (v, u) in a predecessor row), so D.succ[u][v] is
// D.pred[v][u] is D[u][v]. The view names its node by key: a removed node reads as an empty row,
// and a node added again under that key is served again. Whole-row reads go through the graph's
// own cached row dict of that side, which every mutation keeps in step.

#include <new>
#include <string>

#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/borrow.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/types.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/mapping_rows.hpp"
#include "python/views/view_classes.hpp"
#include "python/views/view_object.hpp"

namespace qvx::python::views {

namespace {

using S = PyDiGraph;

struct DiAtlasObject {
  PyObject_HEAD PyObject* graph;  // nullptr once the collector cleared it
  std::string* node_key;
  bool pred;
  py::BorrowFlag borrow;
};

PyTypeObject* atlas_type() { return py::type_object(py::ClassId::DiAtlasView); }

DiAtlasObject* as_atlas(PyObject* o) {
  if (!PyObject_TypeCheck(o, atlas_type())) py::raise_type_error(py::cannot_convert(o, "DiAtlasView"));
  return reinterpret_cast<DiAtlasObject*>(o);
}

PyObject* live_graph(const DiAtlasObject* a) {
  if (a->graph == nullptr) py::raise(PyExc_RuntimeError, kClearedView);
  return a->graph;
}

RowSide side_of(const DiAtlasObject* a) { return a->pred ? RowSide::Pred : RowSide::Succ; }

// The graph's live row dict of the view's side; a new empty dict while the node is absent.
py::Ref row_dict(PyObject* self) {
  DiAtlasObject* a = as_atlas(self);
  py::SharedBorrow b(a->borrow);
  return with_exclusive_as<S>(live_graph(a), [&](S& s) -> py::Ref {
    auto slot = s.slot_of(*a->node_key);
    if (!slot) return py::checked(PyDict_New());
    return s.live_row_dict(side_of(a), *slot);
  });
}

// The edge-store position of the oriented edge between the row's node and `v`.
std::optional<std::size_t> edge_to(const DiAtlasObject* a, const S& s, std::string_view kv) {
  return a->pred ? s.inner.edge_position(kv, *a->node_key) : s.inner.edge_position(*a->node_key, kv);
}

PyObject* atlas_getitem(PyObject* self, PyObject* v) {
  return py::guarded_object([&] {
    DiAtlasObject* a = as_atlas(self);
    py::SharedBorrow b(a->borrow);
    PyObject* g = live_graph(a);
    const std::string kv = hashable_node_key(v);
    return with_exclusive_as<S>(g, [&](S& s) {
      auto pos = edge_to(a, s, kv);
      if (!pos) py::raise_key_error(v);
      s.mark_edge_dirty_at(*pos);
      return s.materialize_edge_at(*pos).release();
    });
  });
}

int atlas_contains(PyObject* self, PyObject* v) {
  return py::guarded_int([&] {
    DiAtlasObject* a = as_atlas(self);
    py::SharedBorrow b(a->borrow);
    PyObject* g = live_graph(a);
    const std::string kv = hashable_node_key(v);
    return with_shared_as<S>(g, [&](S& s) { return edge_to(a, s, kv) ? 1 : 0; });
  });
}

Py_ssize_t atlas_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&]() -> Py_ssize_t {
    DiAtlasObject* a = as_atlas(self);
    py::SharedBorrow b(a->borrow);
    if (a->graph == nullptr) return 0;
    return with_shared_as<S>(a->graph, [&](S& s) -> Py_ssize_t {
      auto slot = s.slot_of(*a->node_key);
      if (!slot) return 0;
      const auto& rows = a->pred ? s.inner.pred_rows() : s.inner.succ_rows();
      return static_cast<Py_ssize_t>(rows.row(*slot).size());
    });
  });
}

int atlas_bool(PyObject* self) {
  Py_ssize_t n = atlas_len(self);
  return n < 0 ? -1 : (n != 0 ? 1 : 0);
}

// Iteration reads the row's live dict when the graph made it already, else the row key dict, kept in
// step with the graph alike, so the iterator fails alike on a change but no edge dict is made. The
// row counts as handed out all the same: the mirror is marked as for the live dict.
PyObject* atlas_iter(PyObject* self) {
  return py::guarded_object([&] {
    DiAtlasObject* a = as_atlas(self);
    py::Ref row;
    {
      py::SharedBorrow b(a->borrow);
      row = with_exclusive_as<S>(live_graph(a), [&](S& s) -> py::Ref {
        auto slot = s.slot_of(*a->node_key);
        if (!slot) return py::checked(PyDict_New());
        const RowSide side = side_of(a);
        if (PyObject* live = s.row_dict_cache(side).at(*slot)) return py::Ref::borrow(live);
        const auto& rows = a->pred ? s.inner.pred_rows() : s.inner.succ_rows();
        if (!rows.row(*slot).empty()) s.mark_mirror_dirty();
        return s.row_key_dict(side, *slot);
      });
    }
    return py::checked(PyObject_GetIter(row.get())).release();
  });
}

// ---- collector support ----

int atlas_traverse(PyObject* self, visitproc visit, void* arg) {
  DiAtlasObject* a = reinterpret_cast<DiAtlasObject*>(self);
  Py_VISIT(Py_TYPE(self));
  if (a->borrow.is_exclusive()) return 0;
  Py_VISIT(a->graph);
  return 0;
}

int atlas_clear(PyObject* self) {
  Py_CLEAR(reinterpret_cast<DiAtlasObject*>(self)->graph);
  return 0;
}

void atlas_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  DiAtlasObject* a = reinterpret_cast<DiAtlasObject*>(self);
  Py_CLEAR(a->graph);
  delete a->node_key;
  a->borrow.~BorrowFlag();
  tp->tp_free(self);
  Py_DECREF(tp);
}

struct DiAtlasOps {
  static constexpr py::ClassId id = py::ClassId::DiAtlasView;
  static py::Ref row_of(PyObject* self) { return row_dict(self); }
  static constexpr auto dealloc = &atlas_dealloc;
  static constexpr auto traverse = &atlas_traverse;
  static constexpr auto clear = &atlas_clear;
  static constexpr auto len = &atlas_len;
  static constexpr auto boolean = &atlas_bool;
  static constexpr auto getitem = &atlas_getitem;
  static constexpr auto contains = &atlas_contains;
  static constexpr auto iter = &atlas_iter;
  static constexpr newfunc new_slot = nullptr;
  static constexpr objobjargproc setitem = nullptr;
  static constexpr PyCFunction reduce = nullptr;
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(DiAtlasObject)), 0,
                           Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, RowViewType<DiAtlasOps>::slots};
const bool g_registered = [] { return py::register_class_impl(py::ClassId::DiAtlasView, &g_impl); }();

py::Ref new_atlas(PyObject* graph, std::string key, bool pred) {
  PyTypeObject* tp = atlas_type();
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  DiAtlasObject* a = reinterpret_cast<DiAtlasObject*>(o);
  new (&a->borrow) py::BorrowFlag();
  a->node_key = new std::string(std::move(key));
  a->pred = pred;
  a->graph = Py_NewRef(graph);
  return py::Ref::steal(o);
}

}  // namespace

PyObject* digraph_row(PyObject* digraph, PyObject* n, bool pred) {
  return py::guarded_object([&] {
    std::string key = node_key_to_string(n);
    if (!with_shared_as<S>(digraph, [&](S& s) { return s.has_key(key); })) py::raise_key_error(n);
    return new_atlas(digraph, std::move(key), pred).release();
  });
}

PyObject* digraph_getitem(PyObject* digraph, PyObject* n) { return digraph_row(digraph, n, false); }

}  // namespace qvx::python::views
