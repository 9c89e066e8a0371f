#pragma once
// Edge emitters of the undirected keyed classes: the whole edge list behind the edge view, the
// self-loop nodes and the body lines of the adjacency-list text, in the store's orders (nodes in
// node order, rows in row order, keys in key order), each keyed edge once from the endpoint that
// comes first in node order. Nodes, row members and keys come back as the mirrors show them.
//
// A state S provides `py_node_key`, `adj_row_key_object`, `py_edge_key_object`, `pair_keys`,
// `materialize_edge_py_attrs` and `edge_attr_value`.

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classes/detail/text_prefix.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/keyed_edge_caches.hpp"
#include "python/classes/common/keyed_rows.hpp"
#include "python/classes/common/neighbor_row_dicts.hpp"
#include "python/classes/common/row_emitters.hpp"
#include "python/views/edge_tuples.hpp"
#include "python/views/graph_views.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multi_emitters {

// Where the walk stands: both endpoints by name, by dense index (node order) and by slot.
struct EdgeAt {
  std::string_view u, v;
  std::uint64_t i, j, key;
  const qvx::runtime::AttrMap* attrs = nullptr;  // the stored map, when the walk read the cells
  std::uint64_t a = 0, b = 0;                    // the slots of u and v
};

// The slots of the live nodes in node order.
template <class S>
std::vector<std::uint64_t> slots_in_node_order(const S& s, const std::vector<std::uint64_t>& dense) {
  return table_slots_in_node_order(s.inner.node_table(), dense);
}

// f(EdgeAt) for every keyed edge once, in emission order, by slot: no name is looked up. Sources in
// node order, members in out-row order, keys in key order (the row's own copy of the pair's keys);
// an undirected edge comes from its endpoint first in node order.
template <bool WithNames = true, bool WithAttrs = false, class S, class F>
void each_keyed_edge(const S& s, F&& f) {
  const auto& table = s.inner.node_table();
  const std::vector<std::uint64_t> dense = keyed_rows::slot_dense_map(s);
  const std::vector<std::uint64_t> order = slots_in_node_order(s, dense);
  const auto& rows = keyed_rows::out_rows(s);
  for (std::uint64_t i = 0; i < order.size(); ++i) {
    const std::uint64_t a = order[i];
    const std::optional<std::string_view> u = table.name_in_slot(a);
    if (!u || a >= rows.size()) qvx::internal_failure("row references a live slot");
    for (const auto& entry : rows[a]) {
      const std::uint64_t b = entry.first;
      if (b >= dense.size()) qvx::internal_failure("row references a live slot");
      const std::uint64_t j = dense[b];
      if constexpr (!S::kOrderedPairs)
        if (j < i) continue;  // emitted from the other end, earlier in node order
      std::string_view vn;
      if constexpr (WithNames) {
        const std::optional<std::string_view> v = table.name_in_slot(b);
        if (!v) qvx::internal_failure("row references a live slot");
        vn = *v;
      }
      if constexpr (WithAttrs) {
        const auto* cell = keyed_rows::cell_between(s, a, b);
        if (cell == nullptr) qvx::internal_failure("adjacency entries have matching edge storage");
        cell->for_each([&](std::uint64_t k, const qvx::runtime::AttrMap& m) { f(EdgeAt{*u, vn, i, j, k, &m, a, b}); });
      } else {
        entry.second.for_each([&](std::uint64_t k) { f(EdgeAt{*u, vn, i, j, k, nullptr, a, b}); });
      }
    }
  }
}

// The undirected record's order of two nodes' texts (bytewise, the shorter first on a common
// prefix), asked by slot: each live text's first eight bytes, zero-padded, are packed big-endian
// beside its slot, so most pairs are told apart without reading either text (a walk meets the texts
// in random order); equal prefixes compare the texts.
class SlotTextOrder {
 public:
  template <class Table>
  explicit SlotTextOrder(const Table& table) : prefix_(table.slot_count(), 0) {
    for (std::uint64_t slot = 0; slot < prefix_.size(); ++slot)
      if (const std::optional<std::string_view> t = table.name_in_slot(slot)) prefix_[slot] = qvx_classes::detail::packed_text_prefix(*t);
  }
  // Whether the text of slot a comes first (or is b's): a < size() and b < size() are live.
  template <class Table>
  bool first(const Table& table, std::uint64_t a, std::uint64_t b) const {
    if (a >= prefix_.size() || b >= prefix_.size()) qvx::internal_failure("index out of bounds");
    if (prefix_[a] != prefix_[b]) return prefix_[a] < prefix_[b];
    const std::optional<std::string_view> x = table.name_in_slot(a), y = table.name_in_slot(b);
    if (!x || !y) qvx::internal_failure("row references a live slot");
    return *x <= *y;
  }

 private:
  std::vector<std::uint64_t> prefix_;
};

// The whole-graph (u, v) or (u, v, key) tuples: each keyed edge once, in node order, row order and
// key order, both ends shown as the nodes' display objects (the caller checked that no row shows an
// object of its own, or that the class shows none), a key as its int (the caller checked that no
// edge shows a key object of its own). `by_text`: an undirected edge's end with the smaller text
// first (the undirected edge view's order), else the end met first. By slot: no name is looked up.
template <class S, class F>
void each_bare_pair(S& s, std::uint64_t n, bool by_text, F&& f) {
  const auto& table = s.inner.node_table();
  std::optional<SlotTextOrder> order;
  if (by_text) order.emplace(table);
  each_keyed_edge<false>(s, [&](const EdgeAt& e) {
    if (e.i >= n || e.j >= n) qvx::internal_failure("index out of bounds");
    const bool a_first = !order || order->first(table, e.a, e.b);
    f(a_first ? e.i : e.j, a_first ? e.j : e.i, e.key);
  });
}

template <class S>
py::Ref bare_pairs(S& s, bool keys, bool by_text) {
  py::GcPause pause;  // a million fresh tuples would otherwise set off collections over them all
  py::Ref objs = s.node_objects_tuple();
  const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get()));
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(s.inner.edge_count())));
  Py_ssize_t at = 0;
  each_bare_pair(s, n, by_text, [&](std::uint64_t x, std::uint64_t y, std::uint64_t k) {
    if (at >= PyList_GET_SIZE(out.get())) qvx::internal_failure("index out of bounds");
    PyObject* t = PyTuple_New(keys ? 3 : 2);
    if (t == nullptr) py::throw_already_set();
    PyTuple_SET_ITEM(t, 0, Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(x))));
    PyTuple_SET_ITEM(t, 1, Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(y))));
    PyList_SET_ITEM(out.get(), at++, t);  // owned by the list from here on
    if (keys) {
      PyObject* key = PyLong_FromUnsignedLongLong(k);
      if (key == nullptr) py::throw_already_set();
      PyTuple_SET_ITEM(t, 2, key);
    }
  });
  if (at != PyList_GET_SIZE(out.get())) qvx::internal_failure("the edge walk meets every keyed edge");
  return out;
}

// bare_pairs' items as packed dense indices into `objs` (the graph's node-objects tuple), two or
// (with `keys`) three cells per edge, for an iterator that makes each tuple when it hands it out.
template <class S>
std::vector<std::uint64_t> bare_pair_cells(S& s, PyObject* objs, bool keys, bool by_text) {
  const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs));
  const std::size_t width = keys ? 3 : 2;
  std::vector<std::uint64_t> out;
  out.reserve(width * static_cast<std::size_t>(s.inner.edge_count()));
  each_bare_pair(s, n, by_text, [&](std::uint64_t x, std::uint64_t y, std::uint64_t k) {
    out.push_back(x);
    out.push_back(y);
    if (keys) out.push_back(k);
  });
  if (out.size() != width * static_cast<std::size_t>(s.inner.edge_count()))
    qvx::internal_failure("the edge walk meets every keyed edge");
  return out;
}

// One pair of the walk by slot, as each_keyed_edge meets it, with the position of its cell in the
// edge store.
struct PairCellAt {
  std::uint32_t i, j, a, b, pos;
};

// The pairs of each_keyed_edge's walk with their cells' positions, or none when a count does not
// fit the item's fields. A row lists its members in the order their pairs were first made, which is
// the order the store appended their cells in, so the t-th member of a slot's row is most often the
// t-th cell naming that slot: the cells are bucketed by slot in one pass over the store, each row
// member is checked against its bucket's cell, and only a member that does not match is probed.
template <class S>
std::optional<std::vector<PairCellAt>> pair_cells_in_walk_order(const S& s) {
  constexpr std::uint64_t kFits = std::uint64_t{1} << 32;
  const auto& table = s.inner.node_table();
  const auto& store = s.inner.edge_store();
  const std::uint64_t slots = table.slot_count();
  if (slots >= kFits || store.size() >= kFits / 2) return std::nullopt;
  // start[x]..start[x + 1]: the (other slot, position) of the cells naming slot x (a directed
  // class: as source), in position order.
  std::vector<std::uint32_t> start(slots + 1, 0);
  for (const auto& [pair, cell] : store) {
    if (pair.first >= slots || pair.second >= slots) qvx::internal_failure("row references a live slot");
    ++start[pair.first + 1];
    if constexpr (!S::kOrderedPairs)
      if (pair.second != pair.first) ++start[pair.second + 1];
  }
  for (std::uint64_t x = 0; x < slots; ++x) start[x + 1] += start[x];
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_slot(start[slots]);
  {
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    std::uint32_t pos = 0;
    for (const auto& [pair, cell] : store) {
      const auto x = static_cast<std::uint32_t>(pair.first), y = static_cast<std::uint32_t>(pair.second);
      by_slot[next[x]++] = {y, pos};
      if constexpr (!S::kOrderedPairs)
        if (x != y) by_slot[next[y]++] = {x, pos};
      ++pos;
    }
  }
  const std::vector<std::uint64_t> dense = keyed_rows::slot_dense_map(s);
  const std::vector<std::uint64_t> order = slots_in_node_order(s, dense);
  const auto& rows = keyed_rows::out_rows(s);
  std::vector<PairCellAt> out;
  out.reserve(store.size());
  for (std::uint64_t i = 0; i < order.size(); ++i) {
    const std::uint64_t a = order[i];
    if (a >= rows.size()) qvx::internal_failure("row references a live slot");
    std::uint64_t t = start[a];
    for (const auto& entry : rows[a]) {
      const std::uint64_t b = entry.first, at = t++;
      if (b >= dense.size()) qvx::internal_failure("row references a live slot");
      const std::uint64_t j = dense[b];
      if constexpr (!S::kOrderedPairs)
        if (j < i) continue;  // emitted from the other end, earlier in node order
      std::uint64_t pos;
      if (at < start[a + 1] && by_slot[at].first == b) {
        pos = by_slot[at].second;
      } else {
        const std::optional<std::size_t> p = S::kOrderedPairs ? store.index_of({a, b})
                                                              : store.index_of({std::min(a, b), std::max(a, b)});
        if (!p) qvx::internal_failure("adjacency entries have matching edge storage");
        pos = *p;
      }
      out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(a),
                     static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(pos)});
    }
  }
  return out;
}

// each_keyed_edge<WithNames = false, WithAttrs = true>(s, f) over a walk that loads ahead what the
// next pairs' edges touch: their cells, then the stored maps and the mirror's index cells of their
// records (a pair's first key; a pair with many keys loads its own), then the maps' entries, and
// the endpoints' objects of `objs` (the node-objects tuple) as the edge-tuple walks load them. The
// walk meets all of them in random order.
// Distances in pairs: a pair's edges make a dict each, so a pair takes longer than a simple graph's
// edge and its loads are started further ahead than those of the edge-tuple walks.
// While `*maps_unread` holds, f reads neither the stored maps nor the mirror's index (every edge has
// its live dict, found in walk order): only the cells and the endpoints are then loaded ahead.
inline constexpr std::size_t kPairCellsAhead = 32, kPairMapsAhead = 16, kPairEntriesAhead = 8;
inline constexpr std::size_t kOutOfOrderDicts = 64;
template <class S, class F>
void each_keyed_edge_ahead(const S& s, PyObject* objs, F&& f, const bool* maps_unread = nullptr) {
  std::optional<std::vector<PairCellAt>> walk = pair_cells_in_walk_order(s);
  if (!walk) return each_keyed_edge<false, true>(s, f);
  const auto& store = s.inner.edge_store();
  const views::EndpointsAhead endpoints{objs, PyTuple_GET_SIZE(objs)};
  const std::vector<PairCellAt>& w = *walk;
  const std::size_t m = w.size();
  auto cell_of = [&](const PairCellAt& p) -> const auto& {
    if (p.pos >= store.size()) qvx::internal_failure("index out of bounds");
    return store.at_position(p.pos).second;
  };
  for (std::size_t x = 0; x < m; ++x) {
    if (x + kPairCellsAhead < m) {
      const PairCellAt& g = w[x + kPairCellsAhead];
      if (g.pos < store.size()) qvx::runtime::detail::prefetch_line(&store.at_position(g.pos));
      endpoints.cells(g.i, g.j);
    }
    if (x + kPairMapsAhead < m) {
      const PairCellAt& g = w[x + kPairMapsAhead];
      endpoints.objects(g.i, g.j);
    }
    const bool load_maps = maps_unread == nullptr || !*maps_unread;
    if (load_maps && x + kPairMapsAhead < m) {
      const PairCellAt& g = w[x + kPairMapsAhead];
      const auto& cell = cell_of(g);
      const qvx::runtime::AttrMap* attrs = nullptr;
      std::uint64_t key = 0;
      if (cell.is_inline())
        cell.for_each([&](std::uint64_t k, const qvx::runtime::AttrMap& m) {
          attrs = &m;
          key = k;
        });
      if (attrs != nullptr) {
        attrs->prefetch_body();
        s.keys.edge_py_attrs.prefetch(s.keys.record_slots(g.a, g.b, key));
      }
    }
    if (load_maps && x + kPairEntriesAhead < m) {
      const auto& cell = cell_of(w[x + kPairEntriesAhead]);
      if (cell.is_inline()) cell.for_each([](std::uint64_t, const qvx::runtime::AttrMap& attrs) { attrs.prefetch_entries(); });
    }
    const PairCellAt& p = w[x];
    cell_of(p).for_each([&](std::uint64_t k, const qvx::runtime::AttrMap& attrs) {
      f(EdgeAt{{}, {}, p.i, p.j, k, &attrs, p.a, p.b});
    });
  }
}

// Whether a value taken from a live dict can be edited in place by whoever receives it.
inline bool hands_out_mutable(PyObject* x) {
  return !(x == Py_None || PyLong_Check(x) || PyFloat_Check(x) || PyUnicode_Check(x) || PyBytes_Check(x) ||
           PyTuple_CheckExact(x) || PyFrozenSet_CheckExact(x));
}

inline PyObject* tuple_of(std::initializer_list<PyObject*> items) {
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(items.size()));
  if (t == nullptr) py::throw_already_set();
  Py_ssize_t i = 0;
  for (PyObject* x : items) {
    Py_INCREF(x);
    PyTuple_SET_ITEM(t, i++, x);
  }
  return t;
}

// The tuple of one keyed edge: (u, v), with the key when `keys`, and with the data element: the
// live edge dict (`dicts`), or the value of attribute `name` or `dflt` (`name` set).
struct EdgeTupleForm {
  bool keys = false;
  bool dicts = false;
  PyObject* name = nullptr;  // an attribute name; null: no value element
  bool name_usable = false;  // an unhashable name matches no attribute: every edge gives dflt
  PyObject* dflt = nullptr;

  // `data` as the edge-view list reads it: exactly a bool is a flag, anything else a name.
  static EdgeTupleForm of(PyObject* data, bool keys, PyObject* dflt) {
    EdgeTupleForm f;
    f.keys = keys;
    if (PyBool_Check(data)) {
      f.dicts = data == Py_True;
      return f;
    }
    f.name = data;
    f.dflt = dflt;
    f.name_usable = PyObject_Hash(data) != -1;
    if (!f.name_usable) PyErr_Clear();
    return f;
  }

  // `at`: the endpoints' slots when the caller walks by slot with the stored map in hand.
  template <class S>
  py::Ref data_item(S& s, std::string_view u, std::string_view v, std::uint64_t k,
                    const qvx::runtime::AttrMap* stored = nullptr, const EdgeAt* at = nullptr) const {
    if (dicts && at != nullptr && stored != nullptr)
      return py::Ref::borrow(s.materialize_edge_py_attrs_at(at->a, at->b, k, stored));
    if (dicts) return s.materialize_edge_py_attrs(u, v, k, stored);
    if (name == nullptr) return {};
    py::Ref item;
    if (name_usable) item = s.edge_attr_value(u, v, k, name, stored);
    if (!item) return py::Ref::borrow(dflt);
    if (!hands_out_mutable(item.get())) return item;
    // An edit inside the value must reach the store: hand out the live dict's own value (made now
    // when the edge has none) and note the edge written.
    py::Ref live = s.materialize_edge_py_attrs(u, v, k);
    PyObject* x = PyDict_GetItemWithError(live.get(), name);
    if (x == nullptr && PyErr_Occurred()) py::throw_already_set();
    s.mark_edge_dirty(u, v, k);
    return py::Ref::borrow(x != nullptr ? x : dflt);
  }

  // `vn`: the row member's object when the caller has it (no row member shows its own object).
  template <class S>
  py::Ref make(S& s, PyObject* un, std::string_view u, std::string_view v, std::uint64_t k,
               PyObject* vn_known = nullptr, const qvx::runtime::AttrMap* stored = nullptr,
               const EdgeAt* at = nullptr) const {
    py::Ref vn = vn_known != nullptr ? py::Ref::borrow(vn_known) : keyed_rows::out_row_shown(s, u, v);
    py::Ref key;
    if (keys) {
      PyObject* shown = nullptr;
      if (!s.keys.edge_py_keys.empty())
        shown = at != nullptr ? s.keys.find_slots(s.keys.edge_py_keys, at->a, at->b, k)
                              : s.keys.find(s.keys.edge_py_keys, u, v, k);
      key = shown != nullptr ? py::Ref::borrow(shown) : py::checked(PyLong_FromUnsignedLongLong(k));
    }
    py::Ref item = data_item(s, u, v, k, stored, at);
    if (item && keys) return py::Ref::steal(tuple_of({un, vn.get(), key.get(), item.get()}));
    if (item) return py::Ref::steal(tuple_of({un, vn.get(), item.get()}));
    if (keys) return py::Ref::steal(tuple_of({un, vn.get(), key.get()}));
    return py::Ref::steal(tuple_of({un, vn.get()}));
  }
};

// The whole-graph walk with live dicts as columns (first ends, second ends, keys when `keys`, dicts),
// in emission order, by slot: ends from the node-objects tuple, the far end as the node's own
// object (the caller checked that a directed class's rows show no object of their own), a key as
// the edge's display key, the dicts made on the way where missing (the caller marked the mirror
// written). `by_text`: an undirected edge's end with the smaller text first, else the end met first.
template <class S>
std::vector<py::Ref> data_columns(S& s, bool keys, bool by_text) {
  py::Ref objs = s.node_objects_tuple();
  const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get()));
  const auto m = static_cast<Py_ssize_t>(s.inner.edge_count());
  s.keys.edge_py_attrs.reserve(static_cast<std::size_t>(m));
  std::vector<py::Ref> cols;
  for (int c = 0; c < (keys ? 4 : 3); ++c) cols.push_back(py::checked(PyList_New(m)));
  PyObject* const firsts = cols[0].get();
  PyObject* const seconds = cols[1].get();
  PyObject* const dicts = cols.back().get();
  const auto& table = s.inner.node_table();
  std::optional<SlotTextOrder> order;
  if (by_text) order.emplace(table);
  Py_ssize_t at = 0;
  // Live dicts an earlier walk made lie in the mirror in walk order: each edge's is looked for first
  // just after the one found last, and the mirror's index asked only when it is not there. Once the
  // walk appends, the next edge's dict is not there either. While every edge has its dict and they
  // are met in order, nothing else of the mirror or the stored maps is loaded ahead.
  auto& dicts_by_record = s.keys.edge_py_attrs;
  std::size_t next_dict = 0, out_of_order = 0;
  bool in_walk_order = dicts_by_record.size() == static_cast<std::size_t>(m);
  const auto dict_of = [&](const EdgeAt& e) -> PyObject* {
    const auto rec = s.keys.record_slots(e.a, e.b, e.key);
    if (next_dict < dicts_by_record.size()) {
      const auto* entry = dicts_by_record.begin() + next_dict;
      if (entry->first == rec) {
        ++next_dict;
        return entry->second.get();
      }
      if (++out_of_order > kOutOfOrderDicts) in_walk_order = false;
      const auto* found = dicts_by_record.find(rec);
      if (found != dicts_by_record.end()) {
        next_dict = static_cast<std::size_t>(found - dicts_by_record.begin()) + 1;
        return found->second.get();
      }
    }
    PyObject* d = s.materialize_edge_py_attrs_at(e.a, e.b, e.key, e.attrs);
    next_dict = dicts_by_record.size();
    return d;
  };
  each_keyed_edge_ahead(s, objs.get(), [&](const EdgeAt& e) {
    if (e.i >= n || e.j >= n || at >= m) qvx::internal_failure("index out of bounds");
    const bool a_first = !order || order->first(table, e.a, e.b);
    PyList_SET_ITEM(firsts, at, Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(a_first ? e.i : e.j))));
    PyList_SET_ITEM(seconds, at, Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(a_first ? e.j : e.i))));
    if (keys) {
      PyObject* shown = s.keys.edge_py_keys.empty() ? nullptr : s.keys.find_slots(s.keys.edge_py_keys, e.a, e.b, e.key);
      PyObject* k = shown != nullptr ? Py_NewRef(shown) : PyLong_FromUnsignedLongLong(e.key);
      if (k == nullptr) py::throw_already_set();
      PyList_SET_ITEM(cols[2].get(), at, k);
    }
    PyList_SET_ITEM(dicts, at, Py_NewRef(dict_of(e)));
    ++at;
  }, &in_walk_order);
  if (at != m) qvx::internal_failure("the edge walk meets every keyed edge");
  return cols;
}

// The whole-graph list of `form`'s tuples in emission order, pre-sized to the edge count.
template <class S>
py::Ref edge_walk_list(S& s, const EdgeTupleForm& form) {
  const bool plain_rows = keyed_rows::out_rows_plain(s);
  // Bare pairs (and keys that show as their ints) need no name, no mirror lookup and no edge dict.
  if (!form.dicts && form.name == nullptr && plain_rows && (!form.keys || s.keys.edge_py_keys.empty()))
    return bare_pairs(s, form.keys, false);
  py::GcPause pause;  // a million fresh tuples would otherwise set off collections over them all
  if (form.dicts && plain_rows) return KeyedEdgeTupleCaches::zipped(data_columns(s, form.keys, false));
  py::Ref objs = s.node_objects_tuple();
  const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get()));
  if (form.dicts) s.keys.edge_py_attrs.reserve(static_cast<std::size_t>(s.inner.edge_count()));
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(s.inner.edge_count())));
  Py_ssize_t at = 0;
  const auto emit = [&](const EdgeAt& e) {
    if (e.i >= n || e.j >= n || at >= PyList_GET_SIZE(out.get())) qvx::internal_failure("index out of bounds");
    PyObject* un = PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(e.i));
    PyObject* vn = plain_rows ? PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(e.j)) : nullptr;
    PyList_SET_ITEM(out.get(), at++, form.make(s, un, e.u, e.v, e.key, vn, e.attrs, &e).release());
  };
  // Live dicts and values want each edge's stored map: the walk reads it from the pair's cell.
  if (form.dicts || form.name != nullptr)
    each_keyed_edge<true, true>(s, emit);
  else
    each_keyed_edge(s, emit);
  if (at != PyList_GET_SIZE(out.get())) qvx::internal_failure("the edge walk meets every keyed edge");
  return out;
}

// The edge view's walk with live dicts, kept in `cell` (by_text: see data_columns): a kept walk
// as a new list over its tuples; a first walk as a tuple of its columns, which are kept, for an
// iterator that makes each row's tuple as it hands it out (`columns` set). The caller marked the
// mirror written (every live dict leaves).
template <class S>
py::Ref data_view_source(S& s, std::optional<KeyedEdgeTupleCaches::Listing>& cell, bool keys, bool by_text,
                         bool& columns) {
  using Caches = KeyedEdgeTupleCaches;
  const Caches::Stamp now{s.nodes_seq, s.edges_seq};
  if (py::Ref hit = Caches::listed(cell, now, keys)) return hit;
  py::GcPause pause;  // a million fresh dicts would otherwise set off collections over them all
  std::vector<py::Ref> cols = data_columns(s, keys, by_text);
  py::Ref out = py::checked(PyTuple_New(static_cast<Py_ssize_t>(cols.size())));
  for (std::size_t c = 0; c < cols.size(); ++c) PyTuple_SET_ITEM(out.get(), static_cast<Py_ssize_t>(c), Py_NewRef(cols[c].get()));
  columns = true;
  // Handing out the dicts moves no counter; columns made while they moved are not kept.
  if (Caches::Stamp{s.nodes_seq, s.edges_seq} == now) Caches::keep_columns(cell, now, keys, std::move(cols));
  return out;
}

// `data` as UTF-8 text when it is a str that encodes; none otherwise (the failure is dropped).
inline std::optional<std::string_view> name_text(PyObject* data) {
  if (!PyUnicode_Check(data)) return std::nullopt;
  Py_ssize_t len = 0;
  const char* text = PyUnicode_AsUTF8AndSize(data, &len);
  if (text == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string_view(text, static_cast<std::size_t>(len));
}

// The list `build` makes of one attribute's values (`form` names it), kept in `cell` (a value
// listing of `s.edge_tuples`) for the counters, the name text, the default object and the keys flag
// it was built for, while no edge dict may hold an edit the store lacks; a kept list comes back as
// a new list over the same tuples. A name that is no text, or a dirty mirror, builds afresh.
template <class S, class Build>
py::Ref kept_value_list(S& s, std::optional<KeyedEdgeTupleCaches::ValueListing>& cell, const EdgeTupleForm& form,
                        Build&& build) {
  using Caches = KeyedEdgeTupleCaches;
  Caches& c = s.edge_tuples;
  const auto now = [&] { return Caches::Stamp{s.nodes_seq, s.edges_seq}; };
  // Writes through watched dicts are noted first: a noted write makes the mirror dirty.
  s.drain_edge_attr_watch();
  const std::optional<std::string_view> text =
      s.edges_dirty.load(std::memory_order_acquire) ? std::nullopt : name_text(form.name);
  if (!text) return build();
  const std::string key(*text);  // the name's text outlives no call into Python
  if (py::Ref hit = c.value_hit(cell, now(), form.keys, key, form.dflt)) return hit;
  py::Ref list = build();
  // A nested value handed out on the way marked its edge dirty: such a list is not kept.
  if (s.edges_dirty.load(std::memory_order_acquire)) return list;
  c.keep_values(cell, now(), form.keys, key, form.dflt, list);
  return Caches::copy_of(list.get());
}

// The edge list of the edge view: `form` over every keyed edge. The (u, v, key) list, the lists with
// live dicts and the list of one attribute's values are kept for the counters they were built at
// (the value list also only while no edge dict was handed out since); a kept list comes back as a
// new list over the same tuples.
template <class S>
py::Ref edge_view_list(S& s, const EdgeTupleForm& form) {
  using Caches = KeyedEdgeTupleCaches;
  Caches& c = s.edge_tuples;
  const auto now = [&] { return Caches::Stamp{s.nodes_seq, s.edges_seq}; };
  if (form.dicts) {
    // Live dicts are handed out: their edits reach the store through the sync.
    if (s.inner.edge_count() > 0) s.mark_mirror_dirty();
    if (py::Ref hit = Caches::listed(c.data_tuples, now(), form.keys)) return hit;
    py::Ref list = edge_walk_list(s, form);
    Caches::keep(c.data_tuples, now(), form.keys, list);
    return Caches::copy_of(list.get());
  }
  if (form.name == nullptr) {
    if (!form.keys) return edge_walk_list(s, form);
    if (py::Ref hit = Caches::hit(c.key_tuples, now(), true)) return hit;
    py::Ref list = edge_walk_list(s, form);
    Caches::keep(c.key_tuples, now(), true, list);
    return Caches::copy_of(list.get());
  }
  return kept_value_list(s, c.value_tuples, form, [&] { return edge_walk_list(s, form); });
}

// `_native_edge_view_list(data, keys, default)`: data True gives the live edge dicts, data False
// none, any other object (exactly a bool is a flag) is an attribute name whose value (or `default`)
// is given.
template <class S>
PyObject* native_edge_view_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_edge_view_list"),
                                 {{"data", true}, {"keys", true}, {"default", true}});
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      const EdgeTupleForm form = EdgeTupleForm::of(a[0], py::arg_bool(a[1], "keys"), a[2]);
      return edge_view_list(s, form).release();
    });
  });
}

// Which rows an nbunch walk reads: the out-rows (the element is each tuple's first item) or a
// directed class's predecessor rows (the element is each tuple's second item).
enum class BunchSide { Out, In };

// The edges of the nodes of `nbunch`, in nbunch order, as the Python layer's walk gives them: each
// element's row (an undirected class leaves out the members met as elements before; a directed
// class lists a repeated element once); absent elements add nothing; an unhashable one raises. None
// while some cell of the rows walked shows its own object.
template <class S, BunchSide Side = BunchSide::Out>
PyObject* nbunch_edges(S& s, PyObject* nbunch, const EdgeTupleForm& form) {
  if constexpr (Side == BunchSide::In) {
    if (!s.pred_py_keys.empty()) Py_RETURN_NONE;
  } else {
    if (!keyed_rows::out_rows_plain(s)) Py_RETURN_NONE;
  }
  // Read before anything is handed out: iterating may run the caller's own code.
  const std::vector<weighted_reads::BunchItem> items = weighted_reads::bunch_items(nbunch);
  const auto& table = s.inner.node_table();
  if (form.dicts && s.inner.edge_count() > 0) s.mark_mirror_dirty();
  std::vector<char> done(table.slot_count(), 0);
  py::Ref out = py::checked(PyList_New(0));
  for (const weighted_reads::BunchItem& b : items) {
    const std::optional<std::uint64_t> slot = table.slot_of(b.key);
    if (!slot) continue;
    if constexpr (S::kOrderedPairs)
      if (done[*slot]) continue;
    const std::string_view n = b.key;
    // The names are copied first: writing a mirror may not meet a borrowed row.
    std::vector<std::string_view> row;
    if constexpr (Side == BunchSide::In)
      row = s.inner.predecessors(n).value_or(std::vector<std::string_view>());
    else
      row = keyed_rows::out_row_names(s, n).value_or(std::vector<std::string_view>());
    for (std::string_view m : row) {
      if constexpr (!S::kOrderedPairs) {
        const std::optional<std::uint64_t> ms = table.slot_of(m);
        if (!ms) qvx::internal_failure("row references a live slot");
        if (done[*ms]) continue;
      }
      const std::string_view u = Side == BunchSide::In ? m : n;
      const std::string_view v = Side == BunchSide::In ? n : m;
      py::Ref source;
      if constexpr (Side == BunchSide::In) source = s.py_node_key(m);
      for (std::uint64_t k : s.pair_keys(u, v)) {
        py::Ref t = Side == BunchSide::In ? form.make(s, source.get(), u, v, k, b.item.get())
                                          : form.make(s, b.item.get(), u, v, k);
        if (PyList_Append(out.get(), t.get()) < 0) py::throw_already_set();
      }
    }
    done[*slot] = 1;
  }
  return out.release();
}

// The value form of an nbunch walk: `data` is always an attribute name.
inline EdgeTupleForm value_form(PyObject* data, PyObject* dflt, bool keys) {
  EdgeTupleForm form = EdgeTupleForm::of(Py_False, keys, dflt);
  form.name = data;
  form.dflt = dflt;
  form.name_usable = PyObject_Hash(data) != -1;
  if (!form.name_usable) PyErr_Clear();
  return form;
}

template <class S>
PyObject* native_mg_edges_nbunch_no_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_mg_edges_nbunch_no_data"),
                                 {{"nbunch", true}, {"keys", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const bool keys = py::arg_bool(a[1], "keys");
    return with_shared_as<S>(self, [&](S& s) { return nbunch_edges(s, a[0], EdgeTupleForm::of(Py_False, keys, nullptr)); });
  });
}

// The live edge dicts are handed out: the mirror is marked dirty (when there is an edge).
template <class S>
PyObject* native_mg_edges_nbunch_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_mg_edges_nbunch_data"), {{"nbunch", true}, {"keys", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const bool keys = py::arg_bool(a[1], "keys");
    return with_exclusive_as<S>(self,
                                [&](S& s) { return nbunch_edges(s, a[0], EdgeTupleForm::of(Py_True, keys, nullptr)); });
  });
}

// `data` is always an attribute name here.
template <class S>
PyObject* native_mg_edges_nbunch_data_key(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_mg_edges_nbunch_data_key"),
                                 {{"nbunch", true}, {"data", true}, {"default", true}, {"keys", true}});
  return py::guarded_object([&] {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    const bool keys = py::arg_bool(a[3], "keys");
    return with_exclusive_as<S>(self, [&](S& s) { return nbunch_edges(s, a[0], value_form(a[1], a[2], keys)); });
  });
}

// The self-loops in node order and key order as `form`'s tuples, the node's display object in both
// endpoint places.
template <class S>
py::Ref selfloop_list(S& s, const EdgeTupleForm& form) {
  if (form.dicts && s.inner.edge_count() > 0) s.mark_mirror_dirty();
  const auto& table = s.inner.node_table();
  const std::vector<std::uint64_t> dense = keyed_rows::slot_dense_map(s);
  const std::vector<std::uint64_t> order = slots_in_node_order(s, dense);
  // Loops first, then tuples: making a live dict may not meet a borrowed cell.
  std::vector<std::pair<std::string_view, std::vector<std::uint64_t>>> loops;
  for (std::uint64_t slot : order) {
    const auto* cell = keyed_rows::cell_between(s, slot, slot);
    if (cell == nullptr || cell->size() == 0) continue;
    const std::optional<std::string_view> u = table.name_in_slot(slot);
    if (!u) qvx::internal_failure("row references a live slot");
    loops.emplace_back(*u, cell->keys());
  }
  py::Ref out = py::checked(PyList_New(0));
  for (const auto& [u, ks] : loops) {
    py::Ref un = s.py_node_key(u);
    for (std::uint64_t k : ks) {
      py::Ref t = form.make(s, un.get(), u, u, k, un.get());
      if (PyList_Append(out.get(), t.get()) < 0) py::throw_already_set();
    }
  }
  return out;
}

// `_native_selfloop_edges(data, keys=False, default=None)`: the self-loops as the edge list gives
// them (`data` read as there). A MultiGraph answers with an unguarded node iterator over them, a
// MultiDiGraph with the list.
template <class S>
PyObject* native_selfloop_edges(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_selfloop_edges"),
                                 {{"data", true}, {"keys"}, {"default"}});
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      const bool keys = a.has(1) && py::arg_bool(a[1], "keys");
      PyObject* dflt = a.has(2) ? a[2] : Py_None;
      py::Ref list = selfloop_list(s, EdgeTupleForm::of(a[0], keys, dflt));
      if constexpr (S::kOrderedPairs) {
        return list.release();
      } else {
        const auto len = static_cast<std::uint64_t>(PyList_GET_SIZE(list.get()));
        return views::make_node_iterator(list.get(), nullptr, len, 0).release();
      }
    });
  });
}

// `_native_selfloop_nodes()`: every node with a self-loop, once, in node order.
template <class S>
PyObject* native_selfloop_nodes(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self, [&](S& s) -> PyObject* {
      py::Ref out = py::checked(PyList_New(0));
      for (std::string_view u : s.inner.nodes_ordered()) {
        if (s.inner.pair_key_count(u, u) == 0) continue;
        py::Ref n = s.py_node_key(u);
        if (PyList_Append(out.get(), n.get()) < 0) py::throw_already_set();
      }
      return out.release();
    });
  });
}

// `_native_generate_adjlist_lines(delimiter)`: one line per node in node order: str of the node,
// then the delimiter and str of the row member once per keyed edge; undirected, members earlier in
// node order left out (their line lists the edge).
template <class S>
PyObject* native_generate_adjlist_lines(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_generate_adjlist_lines"), {{"delimiter", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view delimiter = py::arg_str(a[0], "delimiter");
    return with_shared_as<S>(self, [&](S& s) -> PyObject* {
      const std::vector<std::string_view> names = s.inner.nodes_ordered();
      const auto& table = s.inner.node_table();
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(names.size())));
      std::string line, member;
      for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view u = names[i];
        line.clear();
        row_emitters::append_str(line, s.py_node_key(u).get());
        for (std::string_view v : keyed_rows::out_row_names(s, u).value_or(std::vector<std::string_view>())) {
          if constexpr (!S::kOrderedPairs) {
            const std::optional<std::uint64_t> j = table.index_of(v);
            if (!j) qvx::internal_failure("row references a live slot");
            if (*j < i) continue;
          }
          member.clear();
          row_emitters::append_str(member, keyed_rows::out_row_shown(s, u, v).get());
          for (std::uint64_t c = s.inner.pair_key_count(u, v); c > 0; --c) line.append(delimiter).append(member);
        }
        PyObject* text = PyUnicode_FromStringAndSize(line.data(), static_cast<Py_ssize_t>(line.size()));
        if (text == nullptr) py::throw_already_set();
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), text);
      }
      return out.release();
    });
  });
}

// `_native_neighbors_iter(n)`: an iterator over the node's kept dict {row member: None} of its
// out-row in row order, each member once (neighbor_row_dicts.hpp); "The node {n} is not in the
// graph." ("digraph" for the directed class) for an absent node. A graph whose Python layer
// replaced its private structures answers through its `adj` view.
template <class S>
PyObject* native_neighbors_iter(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_neighbors_iter"), {{"n", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const char* what = S::kOrderedPairs ? "digraph" : "graph";
    return row_emitters::node_row_iter<S>(self, a[0], "adj", what, [](S& s, std::uint64_t slot) {
      const std::optional<std::string_view> u = s.inner.node_table().name_in_slot(slot);
      if (!u) qvx::internal_failure("row references a live slot");
      return NeighborRowDicts::row_dict(s.neighbor_row_dicts[0], s.nodes_seq, s.edges_seq, slot, [&] {
        std::vector<py::Ref> shown;
        for (std::string_view v : keyed_rows::out_row_names(s, *u).value_or(std::vector<std::string_view>()))
          shown.push_back(keyed_rows::out_row_shown(s, *u, v));
        return shown;
      });
    });
  });
}

// `_native_has_edge_uncached_string_control(u, v)`: the reference membership test, by key text
// only; an unhashable endpoint raises.
template <class S>
PyObject* native_has_edge_uncached_string_control(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                  PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_has_edge_uncached_string_control"),
                                 {{"u", true}, {"v", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    ensure_hashable(a[0]);
    ensure_hashable(a[1]);
    return with_shared_as<S>(self, [&](S& s) {
      const std::string u = node_key_to_string(a[0]);
      const std::string v = node_key_to_string(a[1]);
      return row_emitters::py_bool(s.inner.has_edge(u, v));
    });
  });
}

}  // namespace qvx::python::multi_emitters
