// EdgeView: G.edges. Length, membership, iteration in the canonical edge order (the store's row
// walk), G.edges[u, v] as the edge's live attribute dict, and the data and nbunch call forms.

#include <optional>
#include <string>
#include <unordered_set>

#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph_head.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "runtime/detail/heap_release.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/atomic_tuples.hpp"
#include "python/py/gc_pause.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/edge_tuples.hpp"
#include "python/views/view_object.hpp"

namespace qvx::python::views {

namespace {

constexpr py::ClassId kId = py::ClassId::EdgeView;

ViewObject* self_view(PyObject* o) { return as_view(o, kId); }

// The items of the edges in canonical order; with `keys`, only those with an endpoint among them.
py::Ref edge_items(PyGraph& s, const ViewObject* v, const std::unordered_set<std::string>* keys) {
  if (keys == nullptr && s.adj_py_keys.empty()) {
    if (v->kind == DataKind::NoData) return dense_pairs(s);
    if (v->kind == DataKind::AllData) return dense_data_triples(s);
    return dense_value_triples(s, v->attr, v->deflt ? v->deflt : Py_None);
  }
  py::Ref out = py::checked(PyList_New(0));
  for (const auto& e : s.inner.edges_ordered()) {
    if (keys != nullptr && !keys->count(std::string(e.u)) && !keys->count(std::string(e.v))) continue;
    py::Ref u = s.py_node_key(e.u);
    py::Ref w = s.adj_row_key_object(e.u, e.v);
    py::Ref item;
    if (v->kind == DataKind::NoData) {
      item = py::checked(PyTuple_Pack(2, u.get(), w.get()));
    } else if (v->kind == DataKind::AllData) {
      auto pos = s.inner.edge_position(e.u, e.v);
      if (!pos) qvx::internal_failure("a walked edge is an edge of the store");
      s.mark_edge_dirty_at(*pos);
      py::Ref d = s.materialize_edge_at(*pos);
      item = py::checked(PyTuple_Pack(3, u.get(), w.get(), d.get()));
    } else {
      py::Ref val = s.edge_attr_value(e.u, e.v, v->attr);
      PyObject* x = val ? val.get() : (v->deflt ? v->deflt : Py_None);
      item = py::checked(PyTuple_Pack(3, u.get(), w.get(), x));
    }
    if (PyList_Append(out.get(), item.get()) < 0) py::throw_already_set();
  }
  return out;
}

// A whole-graph data iteration walks a snapshot kept by the graph while its counters stand still:
// the tuples of the first walk, made as it hands them out from the walk's columns and kept in walk
// order, so that every later walk hands out the very same tuples; the dicts are the live ones. A
// walk met again first makes the rows no walk has made yet, so that later walks only read the list.
// Returns whether the snapshot was made now.
bool data_snapshot(PyGraph& s, const ViewObject* v, py::Ref& kept, py::Ref& columns) {
  if (s.adj_py_keys.empty())
    s.mark_all_edges_dirty();
  else
    s.mark_mirror_dirty();
  auto& cell = s.edge_iter_cache;
  if (cell && cell->kept && cell->nodes_seq == s.nodes_seq && cell->edges_seq == s.edges_seq) {
    if (cell->columns) {
      complete_edge_snapshot(cell->kept.get(), cell->columns.get());
      py::Ref done = std::move(cell->columns);
    }
    kept = cell->kept;
    return false;
  }
  std::optional<EdgeIterCache> fresh(std::in_place);
  fresh->nodes_seq = s.nodes_seq;
  fresh->edges_seq = s.edges_seq;
  {
    py::GcPause pause;
    if (s.adj_py_keys.empty()) {
      // Rows show the node objects themselves: the columns of the walk by dense positions.
      EdgeColumns c = dense_data_columns(s);
      const Py_ssize_t m = PyList_GET_SIZE(c.third.get());
      fresh->kept = py::checked(PyList_New(m));
      for (Py_ssize_t i = 0; i < m; ++i) PyList_SET_ITEM(fresh->kept.get(), i, Py_NewRef(Py_None));
      fresh->columns = py::checked(PyTuple_Pack(3, c.sources.get(), c.targets.get(), c.third.get()));
    } else {
      fresh->kept = edge_items(s, v, nullptr);
    }
  }
  fresh.swap(cell);
  kept = cell->kept;
  columns = cell->columns;
  return true;
}

PyObject* ev_iter(PyObject* self) {
  return py::guarded_object([&] {
    ViewObject* v = self_view(self);
    // Ends after the scratch of a snapshot build is freed; the snapshot stays with the graph.
    qvx::runtime::detail::BulkScratchScope scratch;
    if (v->kind == DataKind::AllData) {
      py::Ref kept, columns;
      with_exclusive(v->graph, [&](PyGraph& s) {
        if (data_snapshot(s, v, kept, columns)) scratch.note_items(s.inner.edge_count());
      });
      return make_edge_snapshot_iterator(kept.get(), columns.get()).release();
    }
    std::uint64_t seq = 0, len = 0;
    py::Ref objs;
    std::vector<std::uint64_t> cells;
    py::Ref items = with_shared(v->graph, [&](PyGraph& s) {
      seq = s.nodes_seq;
      len = s.inner.node_count();
      if (v->kind == DataKind::NoData && s.adj_py_keys.empty()) {
        // Bare pairs are made one by one as they are handed out, from the walk's dense indices.
        objs = s.node_objects_tuple();
        cells = dense_pair_cells(s);
        return py::Ref();
      }
      py::GcPause pause;
      return edge_items(s, v, nullptr);
    });
    if (objs) {
      py::Ref it = make_guarded_packed_iterator(py::ClassId::NodeViewIterator, objs.get(), std::move(cells), 2, true,
                                                v->graph, len, seq, true);
      GraphObject* g = as_graph(v->graph);
      keep_counter_cells(it.get(), &g->borrow, &g->state->nodes_seq);
      return it.release();
    }
    return make_node_view_iterator(items.get(), v->graph, len, seq, true).release();
  });
}

Py_ssize_t ev_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&] {
    return with_shared(self_view(self)->graph,
                       [](PyGraph& s) { return static_cast<Py_ssize_t>(s.inner.edge_count()); });
  });
}

int ev_bool(PyObject* self) {
  Py_ssize_t n = ev_len(self);
  return n < 0 ? -1 : (n != 0);
}

bool plain_scalar(PyObject* k) {
  PyTypeObject* t = Py_TYPE(k);
  return t == &PyBool_Type || t == &PyFloat_Type || t == &PyUnicode_Type || t == &PyLong_Type;
}

std::string attr_text(PyObject* o, const char* name) {
  py::Ref a = py::checked(PyObject_GetAttrString(o, name));
  return py::str_of(a.get());
}

// (u, v) unpacked as the interpreter's tuple unpacking does, with its messages.
std::pair<py::Ref, py::Ref> unpack2(PyObject* e) {
  py::Ref it = py::Ref::steal(PyObject_GetIter(e));
  if (!it) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) py::throw_already_set();
    PyErr_Clear();
    py::Ref name = py::Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(e)), "__name__"));
    std::string n = "object";
    if (name && PyUnicode_Check(name.get())) n = py::str_of(name.get());
    else PyErr_Clear();
    py::raise_type_error("cannot unpack non-iterable " + n + " object");
  }
  py::Ref parts[2];
  for (int i = 0; i < 2; ++i) {
    parts[i] = py::Ref::steal(PyIter_Next(it.get()));
    if (!parts[i]) {
      if (PyErr_Occurred()) py::throw_already_set();
      py::raise_value_error("not enough values to unpack (expected 2, got " + std::to_string(i) + ")");
    }
  }
  py::Ref extra = py::Ref::steal(PyIter_Next(it.get()));
  if (extra) {
    std::string msg = "too many values to unpack (expected 2)";
    if (PY_VERSION_HEX >= 0x030E0000 && (PyDict_CheckExact(e) || PyTuple_CheckExact(e) || PyList_CheckExact(e))) {
      Py_ssize_t n = PyObject_Size(e);
      if (n >= 0) msg = "too many values to unpack (expected 2, got " + std::to_string(n) + ")";
      else PyErr_Clear();
    }
    py::raise_value_error(msg);
  }
  if (PyErr_Occurred()) py::throw_already_set();
  return {std::move(parts[0]), std::move(parts[1])};
}

[[noreturn]] void edge_not_in_graph(PyObject* e) {
  std::string t = "The edge " + py::str_of(e) + " is not in the graph.";
  py::Ref msg = py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size())));
  py::raise_key_error(msg.get());
}

// A new view with the graph's adjacency override as it stands now.
py::Ref new_edge_view(PyObject* graph, DataKind k, PyObject* attr, PyObject* deflt) {
  py::Ref o = with_shared(graph, [](PyGraph& s) {
    return private_override_object(s.head, s.head.adj_override_set, kAdjOverrideKey);
  });
  py::Ref view = new_view(kId, graph, k, attr, deflt);
  reinterpret_cast<ViewObject*>(view.get())->adj_override = o.release();
  return view;
}

// Item access through the Python layer's adjacency: nothing is marked dirty.
PyObject* override_item(PyObject* adj, PyObject* e, PyObject* u, PyObject* w) {
  py::Ref row = py::Ref::steal(PyObject_GetItem(adj, u));
  if (!row) {
    if (!PyErr_ExceptionMatches(PyExc_KeyError)) py::throw_already_set();
    PyErr_Clear();
    edge_not_in_graph(e);
  }
  if (row.get() == Py_None) edge_not_in_graph(e);
  if (!plain_scalar(w)) ensure_hashable(w);
  py::Ref d = py::Ref::steal(PyObject_GetItem(row.get(), w));
  if (!d) {
    if (!PyErr_ExceptionMatches(PyExc_KeyError)) py::throw_already_set();
    PyErr_Clear();
    edge_not_in_graph(e);
  }
  if (!PyDict_Check(d.get())) py::raise_type_error(py::cannot_convert(d.get(), "PyDict"));
  return d.release();
}

PyObject* ev_getitem(PyObject* self, PyObject* e) {
  return py::guarded_object([&] {
    ViewObject* v = self_view(self);
    if (Py_TYPE(e) == &PySlice_Type)
      qvx::throw_error(qvx::ErrorKind::GraphError, "EdgeView does not support slicing, try list(G.edges)[" +
                                                       attr_text(e, "start") + ":" + attr_text(e, "stop") + ":" +
                                                       attr_text(e, "step") + "]");
    auto [u, w] = unpack2(e);
    if (!plain_scalar(u.get())) ensure_hashable(u.get());
    if (v->adj_override != nullptr) return override_item(v->adj_override, e, u.get(), w.get());
    NodeKeyBuffer bu, bv;
    std::string_view ku = node_key_to_string_inline(u.get(), bu);
    std::string_view kv = node_key_to_string_inline(w.get(), bv);
    return with_exclusive(v->graph, [&](PyGraph& s) {
      if (!s.has_key(ku)) edge_not_in_graph(e);
      ensure_hashable_unless_scalar(w.get());
      auto pos = s.inner.edge_position(ku, kv);
      if (!pos) edge_not_in_graph(e);
      s.mark_edge_dirty_at(*pos);
      return s.materialize_edge_at(*pos).release();
    });
  });
}

// The key of an endpoint, or nothing when it names no node: a hashable object that cannot be a key
// is simply absent, an unhashable one is the dict lookup's TypeError.
std::optional<std::string> endpoint_key(PyObject* o) {
  try {
    return node_key_to_string(o);
  } catch (const py::ErrorAlreadySet&) {
    if (PyObject_Hash(o) == -1) {
      PyErr_Clear();
      ensure_hashable(o);
    }
    PyErr_Clear();
    return std::nullopt;
  }
}

// Whether the store has the edge (u, v), examining v only when u is a node.
bool pair_in_graph(ViewObject* v, PyObject* u, PyObject* w) {
  std::optional<std::string> ku = endpoint_key(u);
  if (!ku) return false;
  if (!with_shared(v->graph, [&](PyGraph& s) { return s.has_key(*ku); })) return false;
  if (!plain_scalar(w)) ensure_hashable(w);
  std::optional<std::string> kv = endpoint_key(w);
  if (!kv) return false;
  return with_shared(v->graph, [&](PyGraph& s) { return s.inner.has_edge(*ku, *kv); });
}

bool edge_spec_contains(ViewObject* v, PyObject* spec) {
  py::Ref sl = py::checked(PySlice_New(nullptr, py::Ref::steal(PyLong_FromLong(2)).get(), nullptr));
  py::Ref part = py::Ref::steal(PyObject_GetItem(spec, sl.get()));
  if (!part) {
    // A dict spec answers False: before 3.12 a slice key is unhashable, later it is missing.
    if (PyErr_ExceptionMatches(PyExc_KeyError) || PyErr_ExceptionMatches(PyExc_ValueError) ||
        (PyDict_Check(spec) && PyErr_ExceptionMatches(PyExc_TypeError))) {
      PyErr_Clear();
      return false;
    }
    py::throw_already_set();
  }
  py::Ref it = py::checked(PyObject_GetIter(part.get()));
  py::Ref items[3];
  int n = 0;
  for (; n < 3; ++n) {
    items[n] = py::Ref::steal(PyIter_Next(it.get()));
    if (!items[n]) break;
  }
  if (PyErr_Occurred()) py::throw_already_set();
  if (n != 2) return false;
  ensure_hashable_unless_scalar(items[0].get());
  return pair_in_graph(v, items[0].get(), items[1].get());
}

int ev_contains(PyObject* self, PyObject* e) {
  return py::guarded_int([&] {
    ViewObject* v = self_view(self);
    if (!PyTuple_Check(e)) return edge_spec_contains(v, e) ? 1 : 0;
    if (PyTuple_GET_SIZE(e) < 2) return 0;
    PyObject* u = PyTuple_GET_ITEM(e, 0);
    if (!plain_scalar(u)) ensure_hashable(u);
    return pair_in_graph(v, u, PyTuple_GET_ITEM(e, 1)) ? 1 : 0;
  });
}

const py::Signature kSpecSig("EdgeView.contains_edge_spec", {{"edge", true}});
PyObject* ev_contains_edge_spec(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kSpecSig, args, nargs, kwnames, a);
    return Py_NewRef(edge_spec_contains(self_view(self), a[0]) ? Py_True : Py_False);
  });
}

PyObject* ev_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&] {
    const EdgeCallArgs a = parse_edge_call(args, kwargs);
    ViewObject* v = self_view(self);
    if (a.nbunch == nullptr) {
      const ViewObject form = with_data_form(*v, a.data, a.deflt);
      return new_edge_view(v->graph, form.kind, form.attr, form.kind == DataKind::Attr ? a.deflt : nullptr).release();
    }
    const std::vector<std::string> bunch = nbunch_keys(a.nbunch, false);
    const std::unordered_set<std::string> keys(bunch.begin(), bunch.end());
    const ViewObject probe = with_data_form(*v, a.data, a.deflt);
    // Only the data=True form hands out live dicts (and makes them); the others just read.
    auto items = [&](PyGraph& s) { return edge_items(s, &probe, &keys).release(); };
    return probe.kind == DataKind::AllData ? with_exclusive(v->graph, items) : with_shared(v->graph, items);
  });
}

PyObject* ev_repr(PyObject* self) {
  return py::guarded_object([&] {
    Py_ssize_t n = ev_len(self);
    if (n < 0) py::throw_already_set();
    std::string t = "EdgeView(" + std::to_string(n) + " edges)";
    return py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size()))).release();
  });
}

PyObject* ev_sub(PyObject* a, PyObject* b) { return view_set_op(kId, a, b, '-'); }
PyObject* ev_and(PyObject* a, PyObject* b) { return view_set_op(kId, a, b, '&'); }
PyObject* ev_or(PyObject* a, PyObject* b) { return view_set_op(kId, a, b, '|'); }
PyObject* ev_xor(PyObject* a, PyObject* b) { return view_set_op(kId, a, b, '^'); }

PyMethodDef g_methods[] = {
    {"contains_edge_spec", py::as_cfunction(&ev_contains_edge_spec), METH_FASTCALL | METH_KEYWORDS,
     "Whether the first two items of `edge` name an edge of the graph."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_slots[] = {
    {Py_tp_methods, g_methods},
    {Py_tp_dealloc, reinterpret_cast<void*>(&view_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&view_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&view_clear)},
    {Py_tp_iter, reinterpret_cast<void*>(&ev_iter)},
    {Py_tp_call, reinterpret_cast<void*>(&ev_call)},
    {Py_tp_repr, reinterpret_cast<void*>(&ev_repr)},
    {Py_mp_length, reinterpret_cast<void*>(&ev_len)},
    {Py_sq_length, reinterpret_cast<void*>(&ev_len)},
    {Py_nb_bool, reinterpret_cast<void*>(&ev_bool)},
    {Py_mp_subscript, reinterpret_cast<void*>(&ev_getitem)},
    {Py_sq_contains, reinterpret_cast<void*>(&ev_contains)},
    {Py_nb_subtract, reinterpret_cast<void*>(&ev_sub)},
    {Py_nb_and, reinterpret_cast<void*>(&ev_and)},
    {Py_nb_or, reinterpret_cast<void*>(&ev_or)},
    {Py_nb_xor, reinterpret_cast<void*>(&ev_xor)},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(ViewObject)), 0,
                           Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};
const bool g_registered = [] { return py::register_class_impl(kId, &g_impl); }();

}  // namespace

py::Ref make_edge_view(PyObject* graph) { return new_edge_view(graph, DataKind::NoData, nullptr, nullptr); }

}  // namespace qvx::python::views
