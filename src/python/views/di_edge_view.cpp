// DiEdgeView: D.edges of a DiGraph. Length, membership of a (u, v) tuple, iteration in the store's
// edge order (sources in node order, each in successor-row order) handed out through a guarded
// DiViewIterator, D.edges[u, v] as the edge's live attribute dict, and the data and nbunch forms.
// Endpoints are node display objects; the tuples are built by dense positions (edge_tuples.hpp).

#include <string>

#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/views/edge_tuples.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/view_classes.hpp"
#include "python/views/view_object.hpp"
#include "runtime/detail/heap_release.hpp"

namespace qvx::python::views {

namespace {

constexpr py::ClassId kId = py::ClassId::DiEdgeView;
using S = PyDiGraph;

ViewObject* self_view(PyObject* o) { return as_view(o, kId); }

// The whole data walk, kept while the counters stand still: it holds the live dicts, so edits
// through them leave it valid. A first walk makes its tuples as they are handed out (row by row from
// the kept lists), so that it leaves no million tuples for the collector to walk; a walk met again is
// turned into its tuple list, which later walks only read. Every edge's dict leaves.
const EdgeDataColumns& data_walk(S& s) {
  if (s.inner.edge_count() != 0) s.mark_all_edges_dirty();
  auto& cell = s.view_edge_data_tuple_cache;
  const bool valid = cell && (cell->list || cell->dicts) && cell->nodes_seq == s.nodes_seq && cell->edges_seq == s.edges_seq;
  py::GcPause pause;
  if (!valid) {
    EdgeColumns c = dense_data_columns(s);
    std::optional<EdgeDataColumns> fresh(
        EdgeDataColumns{s.nodes_seq, s.edges_seq, std::move(c.sources), std::move(c.targets), std::move(c.third), {}});
    fresh.swap(cell);
  } else if (!cell->list) {
    const Py_ssize_t m = PyList_GET_SIZE(cell->dicts.get());
    py::Ref list = py::checked(PyList_New(m));
    for (Py_ssize_t i = 0; i < m; ++i) {
      PyObject* t = PyTuple_New(3);
      if (t == nullptr) py::throw_already_set();
      PyTuple_SET_ITEM(t, 0, Py_NewRef(PyList_GET_ITEM(cell->sources.get(), i)));
      PyTuple_SET_ITEM(t, 1, Py_NewRef(PyList_GET_ITEM(cell->targets.get(), i)));
      PyTuple_SET_ITEM(t, 2, Py_NewRef(PyList_GET_ITEM(cell->dicts.get(), i)));
      PyList_SET_ITEM(list.get(), i, t);
    }
    std::optional<EdgeDataColumns> fresh(EdgeDataColumns{cell->nodes_seq, cell->edges_seq, {}, {}, {}, std::move(list)});
    fresh.swap(cell);
  }
  return *cell;
}

// The view's tuples, all edges or those whose source is marked. Live dicts that leave are marked.
py::Ref edge_items(S& s, const ViewObject* v, const SourceMarks* sources) {
  py::GcPause pause;
  switch (v->kind) {
    case DataKind::NoData:
      return dense_pairs(s, sources);
    case DataKind::AllData:
      if (sources == nullptr) qvx::internal_failure("the whole data walk goes through data_walk");
      s.edge_dicts.reserve(s.inner.edge_count());
      return dense_triples(
          s,
          [&](std::size_t pos) {
            s.mark_edge_dirty_at(pos);
            return s.materialize_edge_at(pos);
          },
          sources);
    default:
      return dense_value_triples(s, v->attr, v->deflt ? v->deflt : Py_None, sources);
  }
}

// The guarded iterator over `items`, which reads the graph's node counter in place at each step.
py::Ref counted_iterator(PyObject* items, PyObject* graph, std::uint64_t len, std::uint64_t seq) {
  py::Ref it = make_guarded_iterator(py::ClassId::DiViewIterator, items, graph, len, seq, false);
  BindingObject<S>* g = as_binding<S>(graph);
  keep_counter_cells(it.get(), &g->borrow, &g->state->nodes_seq);
  return it;
}

PyObject* ev_iter(PyObject* self) {
  return py::guarded_object([&] {
    ViewObject* v = self_view(self);
    // Ends after the walk's scratch is freed; the items it made stay with the iterator.
    qvx::runtime::detail::BulkScratchScope scratch;
    std::uint64_t seq = 0, len = 0;
    if (v->kind == DataKind::AllData) {
      bool columns = false;
      py::Ref walk = with_exclusive_as<S>(v->graph, [&](S& s) {
        seq = s.nodes_seq;
        len = s.inner.node_count();
        scratch.note_items(s.inner.edge_count());
        const EdgeDataColumns& c = data_walk(s);
        if (c.list) return c.list;
        columns = true;
        return py::checked(PyTuple_Pack(3, c.sources.get(), c.targets.get(), c.dicts.get()));
      });
      if (!columns) return counted_iterator(walk.get(), v->graph, len, seq).release();
      // Row i of the kept columns, made as it is handed out; each step reads the graph's counter cells.
      py::Ref it = make_guarded_column_iterator(py::ClassId::DiViewIterator, walk.get(), v->graph, len, seq, false);
      BindingObject<S>* g = as_binding<S>(v->graph);
      keep_counter_cells(it.get(), &g->borrow, &g->state->nodes_seq);
      return it.release();
    }
    py::Ref objs;
    std::vector<std::uint64_t> cells;
    py::Ref items = with_exclusive_as<S>(v->graph, [&](S& s) {
      seq = s.nodes_seq;
      len = s.inner.node_count();
      if (v->kind == DataKind::NoData) {
        // Bare pairs are made one by one as they are handed out, from the walk's dense indices.
        objs = s.node_objects_tuple();
        cells = dense_pair_cells(s);
        return py::Ref();
      }
      scratch.note_items(s.inner.edge_count());
      return edge_items(s, v, nullptr);
    });
    if (objs) {
      py::Ref it = make_guarded_packed_iterator(py::ClassId::DiViewIterator, objs.get(), std::move(cells), 2, true,
                                                v->graph, len, seq, false);
      BindingObject<S>* g = as_binding<S>(v->graph);
      keep_counter_cells(it.get(), &g->borrow, &g->state->nodes_seq);
      return it.release();
    }
    return counted_iterator(items.get(), v->graph, len, seq).release();
  });
}

Py_ssize_t ev_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&] {
    return with_shared_as<S>(self_view(self)->graph,
                             [](S& s) { return static_cast<Py_ssize_t>(s.inner.edge_count()); });
  });
}

int ev_bool(PyObject* self) {
  Py_ssize_t n = ev_len(self);
  return n < 0 ? -1 : (n != 0);
}

// view[u, v]: the KeyError names the canonical keys of the pair.
PyObject* ev_getitem(PyObject* self, PyObject* e) {
  return py::guarded_object([&] {
    ViewObject* v = self_view(self);
    if (!PyTuple_Check(e)) py::raise_type_error("edge key must be a (u, v) tuple");
    if (PyTuple_GET_SIZE(e) < 2) py::raise(PyExc_IndexError, "tuple index out of range");
    const std::string ku = hashable_node_key(PyTuple_GET_ITEM(e, 0));
    const std::string kv = hashable_node_key(PyTuple_GET_ITEM(e, 1));
    return with_exclusive_as<S>(v->graph, [&](S& s) {
      auto pos = s.inner.edge_position(ku, kv);
      if (!pos) {
        const std::string t = "(" + ku + ", " + kv + ")";
        py::Ref msg = py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size())));
        py::raise_key_error(msg.get());
      }
      s.mark_edge_dirty_at(*pos);
      return s.materialize_edge_at(*pos).release();
    });
  });
}

int ev_contains(PyObject* self, PyObject* e) {
  return py::guarded_int([&] {
    ViewObject* v = self_view(self);
    if (!PyTuple_Check(e)) py::raise_type_error("edge must be a (u, v) tuple");
    if (PyTuple_GET_SIZE(e) < 2) return 0;
    const std::string ku = hashable_node_key(PyTuple_GET_ITEM(e, 0));
    const std::string kv = hashable_node_key(PyTuple_GET_ITEM(e, 1));
    return with_shared_as<S>(v->graph, [&](S& s) { return s.inner.has_edge(ku, kv) ? 1 : 0; });
  });
}

// view(data=False, nbunch=None, default=None): a new view, or with nbunch the list of the out-edges
// of the bunch's nodes in edge order (items that are no nodes match nothing).
PyObject* ev_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&] {
    const EdgeCallArgs a = parse_edge_call(args, kwargs);
    ViewObject* v = self_view(self);
    if (a.nbunch == nullptr) {
      const ViewObject form = with_data_form(*v, a.data, a.deflt);
      return new_view(kId, v->graph, form.kind, form.attr, form.kind == DataKind::Attr ? a.deflt : nullptr).release();
    }
    const std::vector<std::string> keys = nbunch_keys(a.nbunch, true);
    const ViewObject probe = with_data_form(*v, a.data, a.deflt);
    return with_exclusive_as<S>(v->graph, [&](S& s) {
      SourceMarks sources(s.inner.node_count(), 0);
      const auto& table = s.inner.node_table();
      for (const std::string& key : keys)
        if (auto dense = table.index_of(key)) sources[*dense] = 1;
      return edge_items(s, &probe, &sources).release();
    });
  });
}

PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&view_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&view_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&view_clear)},
    {Py_tp_iter, reinterpret_cast<void*>(&ev_iter)},
    {Py_tp_call, reinterpret_cast<void*>(&ev_call)},
    {Py_mp_length, reinterpret_cast<void*>(&ev_len)},
    {Py_sq_length, reinterpret_cast<void*>(&ev_len)},
    {Py_nb_bool, reinterpret_cast<void*>(&ev_bool)},
    {Py_mp_subscript, reinterpret_cast<void*>(&ev_getitem)},
    {Py_sq_contains, reinterpret_cast<void*>(&ev_contains)},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(ViewObject)), 0,
                           Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};
const bool g_registered = [] { return py::register_class_impl(kId, &g_impl); }();

}  // namespace

py::Ref make_di_edge_view(PyObject* digraph) { return new_view(kId, digraph); }

}  // namespace qvx::python::views
