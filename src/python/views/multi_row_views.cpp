// MultiAtlasView and MultiKeyDictView: G[u] and G[u][v] of a MultiGraph. Neither keeps a resolved
// row: every call reads the store, so later mutations show at once. The pair (u, v) is present while
// the store holds a key for it, or while a key dictionary handed out for it stays registered (its
// last key deleted through it); both endpoints must be nodes of the graph either way.
//
// Row views keep their node's dense index and key-dictionary views their pair's, both stamped with
// the graph's nodes_seq: while the node set stands still, lookups by an exact str or int go by
// index instead of by key text, and int keys of a pair are answered from the graph's edge data
// index cache.
//
// The bodies are templates over the binding state; `MultiRowClasses<S>` names the classes.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/keyed_rows.hpp"
#include "python/classes/common/multi_dirty.hpp"
#include "python/classes/common/multi_edge_data.hpp"
#include "python/classes/common/multi_keydicts.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/multi_removal.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/mapping_rows.hpp"
#include "python/views/multi_views.hpp"
#include "runtime/error.hpp"

namespace qvx::python::views {

namespace {

template <class S>
struct MultiRowClasses;

template <>
struct MultiRowClasses<PyMultiGraph> {
  static constexpr py::ClassId atlas = py::ClassId::MultiAtlasView;
  static constexpr py::ClassId keydict = py::ClassId::MultiKeyDictView;
};

template <>
struct MultiRowClasses<PyMultiDiGraph> {
  static constexpr py::ClassId atlas = py::ClassId::MultiDiAtlasView;
  static constexpr py::ClassId keydict = py::ClassId::MultiDiKeyDictView;
};

// Dense node indices found at the graph's nodes_seq `stamp`: trusted only while it still is the
// graph's. `a`: the row node (G[u]) or the pair's first node (G[u][v]); `b`: the pair's second node.
struct IndexHint {
  bool set;
  std::uint64_t stamp, a, b;
  bool current(std::uint64_t nodes_seq) const noexcept { return set && stamp == nodes_seq; }
};

// G[u][v]: the pair's two canonical node keys (owned) and the graph; `hint` holds their indices
// when the row view that made it could tell them.
struct KeyDictObject {
  PyObject_HEAD PyObject* graph;
  std::string* u;
  std::string* v;
  IndexHint hint;
  void release() noexcept {
    delete u;
    delete v;
  }
};

// G[u]: the row node's canonical key and the graph; `pred` (directed classes): the predecessor row;
// `hint.a`: the row node's index when the view was made.
struct AtlasObject {
  PyObject_HEAD PyObject* graph;
  std::string* node;
  bool pred;
  IndexHint hint;
  void release() noexcept { delete node; }
};

// What both row view objects do alike: their lifecycle (a graph reference that lives as long as
// the view, so no clear of its own is needed: the graph's clear breaks a cycle through its
// instance dict), and truth from `Derived::len`.
template <class T, class Derived>
struct RowObjectSlots {
  static void dealloc(PyObject* self) {
    PyTypeObject* tp = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    T* o = reinterpret_cast<T*>(self);
    Py_CLEAR(o->graph);
    o->release();
    tp->tp_free(self);
    Py_DECREF(tp);
  }
  static int traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(reinterpret_cast<T*>(self)->graph);
    Py_VISIT(Py_TYPE(self));
    return 0;
  }
  static int clear(PyObject*) { return 0; }
  static int boolean(PyObject* self) {
    const Py_ssize_t n = Derived::len(self);
    return n < 0 ? -1 : (n != 0);
  }
  static constexpr newfunc new_slot = nullptr;
  static constexpr objobjargproc setitem = nullptr;
  static constexpr PyCFunction reduce = nullptr;
};

template <class T>
T* view_as(PyObject* o, py::ClassId id) {
  if (!PyObject_TypeCheck(o, py::type_object(id))) py::raise_type_error(py::cannot_convert(o, py::class_spec(id).name));
  return reinterpret_cast<T*>(o);
}

// The pair's store keys in the order the state keeps them.
template <class S>
std::pair<std::string_view, std::string_view> ordered(std::string_view a, std::string_view b) {
  return multi_removal::pair_order<S>(a, b);
}

// Whether the pair is present: both nodes in the graph, and a key in the store or a registered key
// dictionary for it.
template <class S>
bool pair_present(const S& s, std::string_view a, std::string_view b) {
  if (!s.has_key(a) || !s.has_key(b)) return false;
  if (s.inner.has_edge(a, b)) return true;
  const auto [lo, hi] = ordered<S>(a, b);
  return live_keydict_exists(s.keydicts, lo, hi);
}

// Whether the store holds a key for the pair of the nodes at dense indices a and b, probed by their
// slots: the directed store's own dense lookup counts misses until it builds a pair index, which
// these one-probe lookups never pay back.
template <class S>
bool has_pair_at(const S& s, std::uint64_t a, std::uint64_t b) {
  const auto& table = s.inner.node_table();
  const std::optional<std::uint64_t> sa = table.slot_at(a), sb = table.slot_at(b);
  if (!sa || !sb) return false;
  const auto* cell = keyed_rows::cell_between(s, *sa, *sb);
  return cell != nullptr && cell->size() > 0;
}

// The pair's internal keys in key order; none when a node or the pair is absent.
template <class S>
std::vector<std::uint64_t> keys_of(const S& s, std::string_view a, std::string_view b) {
  if (!s.has_key(a) || !s.has_key(b)) return {};
  const auto [lo, hi] = ordered<S>(a, b);
  return s.pair_keys(lo, hi);
}

// {key object: live attribute dict} of the pair, in key order. The dicts leave the graph, so their
// edges are noted as written through them.
template <class S>
py::Ref keydict_snapshot(S& s, std::string_view a, std::string_view b) {
  py::Ref d = py::checked(PyDict_New());
  const auto [lo, hi] = ordered<S>(a, b);
  for (std::uint64_t k : keys_of(s, lo, hi)) {
    py::Ref live = s.materialize_edge_py_attrs(lo, hi, k);
    mark_keyed_edge_dirty(s, lo, hi, k);
    py::Ref shown = s.py_edge_key_object(lo, hi, k);
    if (PyDict_SetItem(d.get(), shown.get(), live.get()) < 0) py::throw_already_set();
  }
  return d;
}

// The pair's live attribute dicts in key order as a new list: each as a (key object, dict) tuple
// with `with_keys`. The dicts leave the graph, so their edges are noted as written through them.
template <class S>
py::Ref keydict_list(S& s, std::string_view a, std::string_view b, bool with_keys) {
  py::Ref out = py::checked(PyList_New(0));
  const auto [lo, hi] = ordered<S>(a, b);
  for (std::uint64_t k : keys_of(s, lo, hi)) {
    py::Ref live = s.materialize_edge_py_attrs(lo, hi, k);
    mark_keyed_edge_dirty(s, lo, hi, k);
    py::Ref item = live;
    if (with_keys) {
      py::Ref shown = s.py_edge_key_object(lo, hi, k);
      item = py::checked(PyTuple_Pack(2, shown.get(), live.get()));
    }
    if (PyList_Append(out.get(), item.get()) < 0) py::throw_already_set();
  }
  return out;
}

template <class S>
py::Ref new_keydict(PyObject* graph, std::string_view a, std::string_view b, IndexHint hint = {}) {
  PyTypeObject* tp = py::type_object(MultiRowClasses<S>::keydict);
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  py::Ref out = py::Ref::steal(o);
  KeyDictObject* kd = reinterpret_cast<KeyDictObject*>(o);
  kd->u = new std::string(a);
  kd->v = new std::string(b);
  kd->hint = hint;
  kd->graph = Py_NewRef(graph);
  return out;
}

template <class S>
py::Ref new_atlas(PyObject* graph, std::string_view node, bool pred, IndexHint hint) {
  PyTypeObject* tp = py::type_object(MultiRowClasses<S>::atlas);
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  py::Ref out = py::Ref::steal(o);
  AtlasObject* at = reinterpret_cast<AtlasObject*>(o);
  at->node = new std::string(node);
  at->pred = pred;
  at->hint = hint;
  at->graph = Py_NewRef(graph);
  return out;
}

bool exact_str_or_int(PyObject* o) { return PyLong_CheckExact(o) || PyUnicode_CheckExact(o); }

// The canonical key of a lookup key; an object with no key text (an unhashable one whose text
// fails) finds nothing: KeyError with the caller's own object.
std::string lookup_key_or_key_error(PyObject* k) {
  try {
    return node_key_to_string(k);
  } catch (const py::ErrorAlreadySet&) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw;
    PyErr_Clear();
    py::raise_key_error(k);
  }
}

// ---- MultiKeyDictView ----

template <class S>
struct KeyDictOps : RowObjectSlots<KeyDictObject, KeyDictOps<S>> {
  static constexpr py::ClassId id = MultiRowClasses<S>::keydict;
  static KeyDictObject* self_of(PyObject* o) { return view_as<KeyDictObject>(o, id); }

  static py::Ref row_of(PyObject* self) {
    KeyDictObject* kd = self_of(self);
    return with_exclusive_as<S>(kd->graph, [&](S& s) { return keydict_snapshot(s, *kd->u, *kd->v); });
  }

  static Py_ssize_t len(PyObject* self) {
    return py::guarded<Py_ssize_t>(-1, [&] {
      KeyDictObject* kd = self_of(self);
      return with_shared_as<S>(kd->graph, [&](S& s) {
        if (!s.has_key(*kd->u) || !s.has_key(*kd->v)) return Py_ssize_t{0};
        return static_cast<Py_ssize_t>(s.inner.pair_key_count(*kd->u, *kd->v));
      });
    });
  }
  // An int key on a view whose indices are still current is answered from the graph's edge data
  // index cache (shared with get_edge_data); the general lookup fills it.
  static PyObject* getitem(PyObject* self, PyObject* k) {
    return py::guarded_object([&] {
      KeyDictObject* kd = self_of(self);
      return with_exclusive_as<S>(kd->graph, [&](S& s) {
        std::optional<EdgeIndexTriple> at;
        if (kd->hint.current(s.nodes_seq))
          if (const std::optional<std::uint64_t> ik = multi_edge_data_detail::cacheable_int_key(k)) {
            at = EdgeIndexTriple{kd->hint.a, kd->hint.b, *ik};
            if (py::Ref hit = edge_data_index_hit(s, *at)) return hit.release();
          }
        const auto [lo, hi] = ordered<S>(*kd->u, *kd->v);
        std::optional<std::uint64_t> key;
        if (s.has_key(lo) && s.has_key(hi) && s.inner.has_edge(lo, hi)) key = resolve_edge_key(s, lo, hi, k);
        if (!key) py::raise_key_error(k);
        py::Ref live = s.materialize_edge_py_attrs(lo, hi, *key);
        mark_keyed_edge_dirty(s, lo, hi, *key);
        if (at) edge_data_index_keep(s, *at, *key, live);
        return live.release();
      });
    });
  }
  static int contains(PyObject* self, PyObject* k) {
    return py::guarded_int([&] {
      KeyDictObject* kd = self_of(self);
      return with_shared_as<S>(kd->graph, [&](S& s) {
        const auto [lo, hi] = ordered<S>(*kd->u, *kd->v);
        if (!s.has_key(lo) || !s.has_key(hi) || !s.inner.has_edge(lo, hi)) return 0;
        return resolve_edge_key(s, lo, hi, k) ? 1 : 0;
      });
    });
  }
  // A list of the key objects taken now: later mutations neither show in it nor fail it.
  static PyObject* iter(PyObject* self) {
    return py::guarded_object([&] {
      KeyDictObject* kd = self_of(self);
      py::Ref items = with_shared_as<S>(kd->graph, [&](S& s) {
        const auto [lo, hi] = ordered<S>(*kd->u, *kd->v);
        py::Ref out = py::checked(PyList_New(0));
        for (std::uint64_t k : keys_of(s, lo, hi)) {
          py::Ref shown = s.py_edge_key_object(lo, hi, k);
          if (PyList_Append(out.get(), shown.get()) < 0) py::throw_already_set();
        }
        return out;
      });
      return make_node_iterator(items.get(), nullptr, 0, 0).release();
    });
  }
  // A MultiGraph's key dictionary lists its keys, items and values anew at each call (the
  // directed one keeps the abc views).
  static PyObject* keys(PyObject* self, PyObject*)
    requires(!S::kOrderedPairs)
  {
    return iter(self);
  }
  static PyObject* items(PyObject* self, PyObject*)
    requires(!S::kOrderedPairs)
  {
    return listed(self, true);
  }
  static PyObject* values(PyObject* self, PyObject*)
    requires(!S::kOrderedPairs)
  {
    return listed(self, false);
  }
  static PyObject* listed(PyObject* self, bool with_keys) {
    return py::guarded_object([&] {
      KeyDictObject* kd = self_of(self);
      return with_exclusive_as<S>(kd->graph, [&](S& s) { return keydict_list(s, *kd->u, *kd->v, with_keys); })
          .release();
    });
  }
};

// ---- MultiAtlasView ----

template <class S>
struct AtlasOps : RowObjectSlots<AtlasObject, AtlasOps<S>> {
  static constexpr py::ClassId id = MultiRowClasses<S>::atlas;
  static AtlasObject* self_of(PyObject* o) { return view_as<AtlasObject>(o, id); }

  // The store row: neighbours, successors, or predecessors with `pred`.
  static std::optional<std::vector<std::string_view>> row_names(const S& s, std::string_view node, bool pred) {
    if constexpr (S::kOrderedPairs)
      return pred ? s.inner.predecessors(node) : s.inner.successors(node);
    else
      return s.inner.neighbors(node);
  }
  // The pair of neighbour w in the row of `node`: (w, node) in a predecessor row.
  static std::pair<std::string_view, std::string_view> pair_of(const AtlasObject* at, std::string_view w) {
    if (at->pred) return {w, *at->node};
    return {*at->node, w};
  }

  // The object the row of `node` shows for its neighbour w: the row's own object for the cell when
  // it has one, else w's display object.
  static py::Ref shown_in_row(const S& s, std::string_view node, std::string_view w, bool pred) {
    if constexpr (S::kOrderedPairs)
      if (pred) return s.pred_row_key_object(node, w);
    return keyed_rows::out_row_shown(s, node, w);
  }
  // The row's neighbours in row order as (canonical key, row display object); none for an absent
  // node.
  static std::vector<std::pair<std::string, py::Ref>> neighbours(S& s, std::string_view node, bool pred) {
    std::vector<std::pair<std::string, py::Ref>> out;
    if (!s.has_key(node)) return out;
    std::optional<std::vector<std::string_view>> row = row_names(s, node, pred);
    if (!row) return out;
    out.reserve(row->size());
    for (std::string_view w : *row) out.emplace_back(std::string(w), shown_in_row(s, node, w, pred));
    return out;
  }
  static std::vector<std::pair<std::string, py::Ref>> neighbours_of(AtlasObject* at) {
    return with_shared_as<S>(at->graph, [&](S& s) { return neighbours(s, *at->node, at->pred); });
  }

  // {neighbour: {key: live attribute dict}}: the snapshot behind comparison and the text forms.
  static py::Ref row_of(PyObject* self) {
    AtlasObject* at = self_of(self);
    py::Ref d = py::checked(PyDict_New());
    for (const auto& [w, shown] : neighbours_of(at)) {
      const auto [a, b] = pair_of(at, w);
      py::Ref inner = with_exclusive_as<S>(at->graph, [&](S& s) { return keydict_snapshot(s, a, b); });
      if (PyDict_SetItem(d.get(), shown.get(), inner.get()) < 0) py::throw_already_set();
    }
    return d;
  }

  // The row node's slot: by the index the view was made with while the node set stands still, else
  // by its key; none once the node is gone.
  static std::optional<std::uint64_t> row_slot(const S& s, const AtlasObject* at) {
    const auto& table = s.inner.node_table();
    if (at->hint.current(s.nodes_seq) && keyed_rows::slot_at_is_direct(table)) return table.slot_at(at->hint.a);
    return s.slot_of(*at->node);
  }

  static Py_ssize_t len(PyObject* self) {
    return py::guarded<Py_ssize_t>(-1, [&] {
      AtlasObject* at = self_of(self);
      return with_shared_as<S>(at->graph, [&](S& s) {
        const std::optional<std::uint64_t> slot = row_slot(s, at);
        if (!slot) return Py_ssize_t{0};
        const auto& rows = keyed_rows::side_rows(s, at->pred);
        if (*slot >= rows.size()) qvx::internal_failure("row references a live slot");
        return static_cast<Py_ssize_t>(rows[*slot].size());
      });
    });
  }
  // The pair's indices for neighbour v, oriented as pair_of orients it, while the row node's index
  // is current and v, an exact str or int, is a node; none otherwise.
  static IndexHint pair_hint(S& s, const AtlasObject* at, PyObject* v) {
    if (!at->hint.current(s.nodes_seq) || !exact_str_or_int(v)) return {};
    const std::optional<std::uint64_t> j = s.node_index_cached(v);
    if (!j) return {};
    if (at->pred) return IndexHint{true, s.nodes_seq, *j, at->hint.a};
    return IndexHint{true, s.nodes_seq, at->hint.a, *j};
  }

  static PyObject* getitem(PyObject* self, PyObject* v) {
    return py::guarded_object([&] {
      AtlasObject* at = self_of(self);
      const std::string key = lookup_key_or_key_error(v);
      const auto [a, b] = pair_of(at, key);
      IndexHint hint{};
      const bool present = with_shared_as<S>(at->graph, [&](S& s) {
        hint = pair_hint(s, at, v);
        if (hint.set && has_pair_at(s, hint.a, hint.b)) return true;
        return pair_present(s, a, b);
      });
      if (!present) py::raise_key_error(v);
      return new_keydict<S>(at->graph, a, b, hint).release();
    });
  }
  // An exact str or int on a row whose index is current is answered from the indices when the
  // store holds a key for the pair; anything else by the pair test on the key texts.
  static int contains(PyObject* self, PyObject* v) {
    return py::guarded_int([&] {
      AtlasObject* at = self_of(self);
      ensure_hashable_unless_scalar(v);
      const bool found = with_shared_as<S>(at->graph, [&](S& s) {
        const IndexHint hint = pair_hint(s, at, v);
        return hint.set && has_pair_at(s, hint.a, hint.b);
      });
      if (found) return 1;
      const std::string key = node_key_to_string(v);
      const auto [a, b] = pair_of(at, key);
      return with_shared_as<S>(at->graph, [&](S& s) { return pair_present(s, a, b) ? 1 : 0; });
    });
  }
  // An unguarded iterator over the members as the row shows them now, read by slot: later
  // mutations neither show in it nor fail it.
  static PyObject* iter(PyObject* self) {
    return py::guarded_object([&] {
      AtlasObject* at = self_of(self);
      py::Ref items = with_shared_as<S>(at->graph, [&](S& s) {
        const std::optional<std::uint64_t> slot = row_slot(s, at);
        if (!slot) return py::checked(PyList_New(0));
        return keyed_rows::side_row_list(s, *slot, at->pred, keyed_rows::side_rows_plain(s, at->pred),
                                         [&](std::string_view u, std::string_view w) {
                                           return shown_in_row(s, u, w, at->pred);
                                         });
      });
      return make_node_iterator(items.get(), nullptr, 0, 0).release();
    });
  }
  // A plain dict {neighbour: key-dictionary view}, in row order.
  static PyObject* copy(PyObject* self, PyObject*) {
    return py::guarded_object([&] {
      AtlasObject* at = self_of(self);
      py::Ref d = py::checked(PyDict_New());
      for (const auto& [w, shown] : neighbours_of(at)) {
        const auto [a, b] = pair_of(at, w);
        py::Ref kd = new_keydict<S>(at->graph, a, b);
        if (PyDict_SetItem(d.get(), shown.get(), kd.get()) < 0) py::throw_already_set();
      }
      return d.release();
    });
  }
  // A MultiDiGraph's row lists its neighbours, (neighbour, key-dictionary view) items and views
  // anew at each call (the undirected one keeps the abc views).
  static PyObject* keys(PyObject* self, PyObject*)
    requires(S::kOrderedPairs)
  {
    return iter(self);
  }
  static PyObject* items(PyObject* self, PyObject*)
    requires(S::kOrderedPairs)
  {
    return listed(self, true);
  }
  static PyObject* values(PyObject* self, PyObject*)
    requires(S::kOrderedPairs)
  {
    return listed(self, false);
  }
  static PyObject* listed(PyObject* self, bool with_neighbours) {
    return py::guarded_object([&] {
      AtlasObject* at = self_of(self);
      py::Ref out = py::checked(PyList_New(0));
      for (const auto& [w, shown] : neighbours_of(at)) {
        const auto [a, b] = pair_of(at, w);
        py::Ref item = new_keydict<S>(at->graph, a, b);
        if (with_neighbours) item = py::checked(PyTuple_Pack(2, shown.get(), item.get()));
        if (PyList_Append(out.get(), item.get()) < 0) py::throw_already_set();
      }
      return out.release();
    });
  }
  static constexpr const char* frame = "AdjacencyView(";
};

// Both are row views over their own members.
template <class S>
const py::ClassImpl kKeyDictImpl{static_cast<int>(sizeof(KeyDictObject)), 0,
                                 Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                 RowViewType<KeyDictOps<S>>::slots};
template <class S>
const py::ClassImpl kAtlasImpl{static_cast<int>(sizeof(AtlasObject)), 0,
                               Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                               RowViewType<AtlasOps<S>>::slots};

const bool g_registered = [] {
  py::register_class_impl(py::ClassId::MultiDiKeyDictView, &kKeyDictImpl<PyMultiDiGraph>);
  py::register_class_impl(py::ClassId::MultiDiAtlasView, &kAtlasImpl<PyMultiDiGraph>);
  py::register_class_impl(py::ClassId::MultiKeyDictView, &kKeyDictImpl<PyMultiGraph>);
  return py::register_class_impl(py::ClassId::MultiAtlasView, &kAtlasImpl<PyMultiGraph>);
}();

// The view keeps the node's index as found now, for its lookups while the node set stands still.
template <class S>
PyObject* row_getitem(PyObject* graph, PyObject* n, bool pred = false) {
  return py::guarded_object([&] {
    ensure_hashable_unless_scalar(n);
    const std::string key = node_key_to_string(n);
    IndexHint hint{};
    with_shared_as<S>(graph, [&](S& s) {
      const std::optional<std::uint64_t> i =
          exact_str_or_int(n) ? s.node_index_cached(n) : s.inner.node_table().index_of(key);
      if (i) hint = IndexHint{true, s.nodes_seq, *i, 0};
    });
    if (!hint.set) py::raise_key_error(n);
    return new_atlas<S>(graph, key, pred, hint).release();
  });
}

}  // namespace

PyObject* multigraph_getitem(PyObject* graph, PyObject* n) { return row_getitem<PyMultiGraph>(graph, n); }
PyObject* multidigraph_row(PyObject* graph, PyObject* n, bool pred) {
  return row_getitem<PyMultiDiGraph>(graph, n, pred);
}
PyObject* multidigraph_getitem(PyObject* graph, PyObject* n) { return multidigraph_row(graph, n, false); }

}  // namespace qvx::python::views
