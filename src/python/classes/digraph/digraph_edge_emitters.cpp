// The edge emitters of `DiGraph`: in one call, the complete list of tuples an edge view yields, for
// the whole graph or a node bunch, out-edges (successor rows), in-edges (predecessor rows) or the
// reverse graph's edges, bare, with each edge's live dict or with one attribute value per edge; the
// with-data lists and the data-key rows are kept between calls (edge_emission_caches.hpp). Also the
// DAG snapshot: Kahn's order with each node's predecessors and edge values.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/row_table.hpp"
#include "python/classes/common/row_emitters.hpp"
#include "python/classes/digraph/digraph_methods.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/atomic_tuples.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// ---- the caches' lifecycle ----

void PyDiGraph::forget_edge_value_caches() noexcept {
  // Clears the rows kept per attribute key. The records are swapped into locals because releasing
  // their tuples can run destructors, and thereby Python code, that reach this graph again; a
  // std::mutex still held by the same thread would then deadlock.
  if (!in_edge_data_key_cache && !out_edge_data_key_cache) return;
  std::optional<DataKeyEmission> in_old, out_old;  // released after the locks
  {
    std::lock_guard<std::mutex> lk(in_edge_data_key_lock);
    in_old.swap(in_edge_data_key_cache);
  }
  {
    std::lock_guard<std::mutex> lk(out_edge_data_key_lock);
    out_old.swap(out_edge_data_key_cache);
  }
}

// Drops all kept emissions, the (u, v, value) records first and then the lists that hold live edge
// dicts.
void PyDiGraph::forget_edge_emissions() noexcept {
  forget_edge_value_caches();
  drop_cell(out_edge_data_tuple_cache);
  drop_cell(in_edge_data_tuple_cache);
  drop_cell(view_edge_data_tuple_cache);
}

// Shows the garbage collector each reference that the caches own. A kept dict or default object
// may lead back to the graph, and such a cycle can be collected only if its links are reported
// here. Py_VISIT skips null pointers and returns from this function at once when the visitor gives
// a nonzero result.
int PyDiGraph::traverse_edge_emissions(visitproc visit, void* arg) {
  for (const auto* c : {&out_edge_data_tuple_cache, &in_edge_data_tuple_cache})
    if (*c) Py_VISIT((*c)->list.get());
  if (const auto& c = view_edge_data_tuple_cache) {
    Py_VISIT(c->sources.get());
    Py_VISIT(c->targets.get());
    Py_VISIT(c->dicts.get());
    Py_VISIT(c->list.get());
  }
  for (const auto* c : {&out_edge_data_key_cache, &in_edge_data_key_cache}) {
    if (!*c) continue;
    // The default is whatever object the caller passed, so it can take part in a cycle just like
    // the tuples.
    Py_VISIT((*c)->deflt.get());
    for (const py::Ref& t : (*c)->tuples) Py_VISIT(t.get());
  }
  return 0;
}

namespace {

using qvx_classes::RowPositions;
using qvx_classes::RowTable;

constexpr const char* kBadEntry = "row entries are edges of the store";

// One side's rows by dense positions: each entry with its member's slot and dense position and the
// edge's edge-store position (from the kept row positions where the store has them).
struct SideRows {
  // The graph, its node table and its rows are held by reference, so an instance is good only for
  // one call during which the structure stays as it is.
  const PyDiGraph& s;
  RowSide side;
  const qvx_classes::NodeTable& table;
  const RowTable& rows;
  // Null when the store keeps no row positions; each() then looks every edge up by its two slots.
  const RowPositions* positions;
  // Empty when no translation is needed; a slot is then its own dense position.
  std::optional<std::vector<std::uint64_t>> dense_of;
  bool loads_attrs;  // the walk reads the stored maps: they are loaded ahead

  SideRows(const PyDiGraph& g, RowSide sd, bool reads_attrs = false)
      : s(g),
        side(sd),
        table(g.inner.node_table()),
        rows(sd == RowSide::Succ ? g.inner.succ_rows() : g.inner.pred_rows()),
        positions(sd == RowSide::Succ ? g.inner.succ_row_positions() : g.inner.pred_row_positions()),
        dense_of(table.slot_dense_map()),
        loads_attrs(reads_attrs) {}

  std::uint64_t count() const { return table.live_count(); }
  // Turns a dense position into a slot. With slots 0 to 3 and slot 1 freed, position 1 is slot 2;
  // without holes the two numbers are equal and no lookup is made.
  std::uint64_t slot_at(std::uint64_t p) const {
    if (!table.has_holes()) return p;
    auto slot = table.slot_at(p);
    if (!slot) qvx::internal_failure("a dense position names a live node");
    return *slot;
  }
  // The reverse of slot_at: in the same example slot 2 gives position 1. The result is checked
  // against the live count, so callers may use it as an index into anything sized by the number of
  // nodes.
  std::uint64_t dense(std::uint64_t slot) const {
    const std::uint64_t d = dense_of ? (slot < dense_of->size() ? (*dense_of)[slot] : qvx_classes::kNoSlot) : slot;
    if (d >= table.live_count()) qvx::internal_failure(kBadEntry);
    return d;
  }
  std::string_view name(std::uint64_t slot) const {
    auto n = table.name_in_slot(slot);
    if (!n) qvx::internal_failure(kBadEntry);
    return *n;
  }
  // f(member slot, member dense position, edge-store position) for each entry of `slot`'s row.
  template <class F>
  void each(std::uint64_t slot, F&& f) const {
    // The row table may be shorter than the node table; a slot past its end is treated as an empty
    // row.
    if (slot >= rows.size()) return;
    const qvx_classes::Row& row = rows.row(slot);
    const std::span<const std::uint32_t> at = positions ? positions->row(slot) : std::span<const std::uint32_t>();
    // Row and positions are read with one index, so they must have equal length.
    if (positions && at.size() != row.size()) qvx::internal_failure(kBadEntry);
    // The entries of a predecessor row meet the edge store in random order: each is loaded some
    // entries ahead of use.
    // The stored map's entries, loaded half as far ahead, come second.
    constexpr std::size_t kAhead = 8, kMapAhead = 4;
    const auto& store = s.inner.edge_store();
    auto load_entry = [&](std::size_t j) { store.prefetch_position(at[j]); };
    // Finding the map's first line already reads the edge entry itself, so this is useful only
    // once the entry has been loaded; that is why maps run four steps ahead and entries eight.
    auto load_map = [&](std::size_t j) { qvx::runtime::detail::prefetch_line(store.at_position(at[j]).second.begin()); };
    const bool load = positions != nullptr && loads_attrs;
    // Primes the first 8 entries and the first 4 maps. The main loop then adds one of each per
    // step: at j = 0 it loads entry 8 and map 4. Together they request each entry of the row once.
    if (load) {
      for (std::size_t j = 0; j < std::min(kAhead, at.size()); ++j) load_entry(j);
      for (std::size_t j = 0; j < std::min(kMapAhead, at.size()); ++j) load_map(j);
    }
    for (std::size_t j = 0; j < row.size(); ++j) {
      const std::uint64_t ms = row[j];
      std::size_t pos;
      if (positions) {
        if (load && j + kAhead < at.size()) load_entry(j + kAhead);
        if (load && j + kMapAhead < at.size()) load_map(j + kMapAhead);
        pos = at[j];
      } else {
        // The lookup takes source and target in that order. In a predecessor row the member is the
        // source, so the arguments change places.
        auto p = side == RowSide::Succ ? s.inner.edge_position_slots(slot, ms) : s.inner.edge_position_slots(ms, slot);
        if (!p) qvx::internal_failure(kBadEntry);
        pos = *p;
      }
      f(ms, dense(ms), pos);
    }
  }
};

// With overrides present, a row may show a member by an object other than the node's own. Callers
// that take members from the node-object tuple have to test this first.
bool side_has_overrides(const PyDiGraph& s, RowSide side) {
  return !(side == RowSide::Succ ? s.succ_py_keys : s.pred_py_keys).empty();
}

// Returns a borrowed reference, valid while the tuple lives. An index past the end raises
// IndexError instead of reading outside the tuple.
PyObject* item(PyObject* objs, std::uint64_t i) {
  if (i >= static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs))) py::raise(PyExc_IndexError, "tuple index out of range");
  return PyTuple_GET_ITEM(objs, static_cast<Py_ssize_t>(i));
}

// A new tuple of `a`, `b` and, when given, `c` (a new reference, taken over).
PyObject* make_tuple(PyObject* a, PyObject* b, PyObject* c) {
  // `a` and `b` stay the caller's and gain a reference each, whereas `c` is consumed even when the
  // allocation fails. Callers therefore must not release `c` after a throw.
  PyObject* t = PyTuple_New(c ? 3 : 2);
  if (t == nullptr) {
    Py_XDECREF(c);
    py::throw_already_set();
  }
  PyTuple_SET_ITEM(t, 0, Py_NewRef(a));
  PyTuple_SET_ITEM(t, 1, Py_NewRef(b));
  if (c) PyTuple_SET_ITEM(t, 2, c);
  // A tuple whose items cannot take part in a cycle need not be scanned by the collector, which
  // matters when one call makes a tuple per edge.
  py::untrack_if_atomic(t);
  return t;
}

// Values nobody can edit in place: handing one out leaves the store in step with the live dict.
bool immutable_value(PyObject* v) {
  // The tests ask for exact types because a subclass instance can carry attributes that are open
  // to change. Containers are left out, tuples too, since a tuple may hold a list; bool has no
  // subclasses, so its plain check is already exact.
  return v == Py_None || PyLong_CheckExact(v) || PyFloat_CheckExact(v) || PyUnicode_CheckExact(v) ||
         PyBool_Check(v) || PyBytes_CheckExact(v) || PyComplex_CheckExact(v);
}

// What to do when the key's hash or comparison raises during a dict lookup: pass the exception on,
// or clear it and use the default.
enum class LookupErrors { Raise, Discard };

// The value of attribute `key` (text `text` when it is a str) of the edge at `pos`, or `deflt`: from
// the live dict when the edge has one, else from the stored map. A mutable value handed out from a
// live dict marks the edge dirty, so that edits through it reach the store; a stored mapping makes
// the edge's live dict first (when `make_dicts`), so that it is the object G[u][v][key] shows.
py::Ref edge_value(PyDiGraph& s, std::size_t pos, PyObject* key, std::optional<std::string_view> text,
                   PyObject* deflt, LookupErrors errors, bool make_dicts) {
  // A null result has two meanings here: with an error set the lookup failed, without one the key
  // is missing and the default is returned. For key "w", a dict {"w": 3} gives 3 and leaves the
  // edge as it is, while {"w": [1]} gives the list and marks the edge dirty.
  auto from_dict = [&](PyObject* d) -> py::Ref {
    PyObject* v = PyDict_GetItemWithError(d, key);
    if (v == nullptr) {
      if (PyErr_Occurred()) {
        if (errors == LookupErrors::Raise) py::throw_already_set();
        PyErr_Clear();
      }
      return py::Ref::borrow(deflt);
    }
    py::Ref held = py::Ref::borrow(v);
    if (!immutable_value(v)) s.mark_edge_dirty_at(pos);
    return held;
  };
  if (PyObject* live = s.edge_dicts.at(pos)) {
    // Hashing or comparing the key can run Python code, so the dict is held by a reference of its
    // own during the lookup.
    py::Ref d = py::Ref::borrow(live);
    return from_dict(d.get());
  }
  // The stored map is asked by text only, so without text and without a live dict the default is
  // the answer.
  if (!text) return py::Ref::borrow(deflt);
  const CgseValue* stored = s.inner.edge_store().at_position(pos).second.get(*text);
  if (stored == nullptr) return py::Ref::borrow(deflt);
  // The lookup is repeated in the new live dict, so the returned mapping is the dict's own object,
  // and being mutable it marks the edge dirty.
  if (stored->is_map() && make_dicts) {
    py::Ref d = s.materialize_edge_at(pos);
    return from_dict(d.get());
  }
  return cgse_value_to_py(*stored);
}

// Gives no text for a key that is not a str. A str with lone surrogates has no UTF-8 form; that
// raises or counts as no text, depending on `raise`. The view points into a buffer owned by the
// str, so the key has to outlive it.
std::optional<std::string_view> str_text(PyObject* key, bool raise) {
  if (!PyUnicode_Check(key)) return std::nullopt;
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(key, &n);
  if (p == nullptr) {
    if (raise) py::throw_already_set();
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string_view(p, static_cast<std::size_t>(n));
}

// Every edge of one side's rows, nodes in node order, each row in row order: (node, member) for
// successor rows, (member, node) for predecessor rows, swapped when `flip`; the third item, when
// `third` gives one, from the edge's edge-store position. Nodes are their display objects; members
// the objects the row cells show.
template <class Third>
py::Ref side_tuples(PyDiGraph& s, RowSide side, bool flip, Third&& third, bool reads_attrs = true) {
  // Making a tuple per edge would otherwise set off collector runs again and again while the list
  // is still being filled.
  py::GcPause pause;
  py::Ref objs = s.node_objects_tuple();
  const SideRows r(s, side, reads_attrs);
  // The tuple is indexed below with unchecked macros, so its length must match the live nodes
  // first.
  if (static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get())) != r.count())
    qvx::internal_failure("the node-keys tuple lists every node");
  const bool overrides = side_has_overrides(s, side);
  // For an arc a->b met in b's predecessor row, the member is a: the plain form puts it first and
  // gives (a, b), the flipped form gives (b, a). A successor row without flip puts the node first.
  const bool member_first = (side == RowSide::Pred) != flip;
  const auto total = static_cast<Py_ssize_t>(s.inner.edge_count());
  py::Ref out = py::checked(PyList_New(total));
  Py_ssize_t i = 0;
  for (std::uint64_t slot = 0; slot < r.table.slot_count(); ++slot) {
    if (!r.table.is_live(slot)) continue;
    PyObject* node = PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(r.dense(slot)));
    r.each(slot, [&](std::uint64_t ms, std::uint64_t md, std::size_t pos) {
      py::Ref member = overrides ? s.row_key_object(side, r.name(slot), r.name(ms))
                                 : py::Ref::borrow(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(md)));
      // Ownership of the third item passes to make_tuple below. If the bounds test fails before
      // that, the item has to be released here.
      PyObject* c = third(pos);
      if (i >= total) {
        Py_XDECREF(c);
        qvx::internal_failure(kBadEntry);
      }
      PyObject* t = member_first ? make_tuple(member.get(), node, c) : make_tuple(node, member.get(), c);
      PyList_SET_ITEM(out.get(), i++, t);
    });
  }
  // Fewer entries than edge_count() would leave null cells in the list.
  if (i != total) qvx::internal_failure(kBadEntry);
  return out;
}

// A null third item makes make_tuple build a pair.
PyObject* no_third(std::size_t) { return nullptr; }

// ---- the data-key engine ----

// (position, the object the caller named it by) of each selected node; none: every node, as shown.
using Selection = std::vector<std::pair<std::uint64_t, py::Ref>>;

// The (u, v, value) tuples of one side's rows for the nodes of `sel` (all nodes when null), each
// node's row built once per record and kept in the side's cache while the mirror is clean and the
// counters, the key text and the default object stay the same.
py::Ref data_key_edge_tuples(PyDiGraph& s, RowSide side, const Selection* sel, std::string_view text, PyObject* key,
                             PyObject* deflt) {
  // The watch is drained before the flag is read, so that an edge it marks as changed already
  // counts in this call. The engine takes members from the node-object tuple; both callers
  // therefore turn to it only when the side has no display overrides.
  s.drain_edge_attr_watch();
  const bool dirty = s.edges_dirty.load(std::memory_order_acquire);
  py::Ref objs = s.node_objects_tuple();
  std::mutex& lock = side == RowSide::Succ ? s.out_edge_data_key_lock : s.in_edge_data_key_lock;
  std::optional<DataKeyEmission>& cell = side == RowSide::Succ ? s.out_edge_data_key_cache : s.in_edge_data_key_cache;
  std::optional<DataKeyEmission> rec;
  {
    // The record is taken out of its cell and used without the lock. A call that arrives
    // meanwhile, even one made by Python code run from here, finds an empty cell and builds a
    // record of its own.
    std::lock_guard<std::mutex> lk(lock);
    rec.swap(cell);
  }
  // The default is compared by identity, not equality: an equal but distinct object has to appear
  // in the tuples as the one that was passed.
  if (rec && (dirty || rec->nodes_seq != s.nodes_seq || rec->edges_seq != s.edges_seq || rec->key_text != text ||
              rec->deflt.get() != deflt))
    rec.reset();
  if (!rec) {
    rec.emplace();
    // The text is copied, because the view belongs to the key object, which the record does not
    // keep alive.
    rec->key_text.assign(text);
    rec->deflt = py::Ref::borrow(deflt);
    rec->nodes_seq = s.nodes_seq;
    rec->edges_seq = s.edges_seq;
  }
  // `old` is declared before the lock guard and so destroyed after it. Any tuples it holds are
  // thus released with the mutex already free.
  auto put_back = [&] {
    std::optional<DataKeyEmission> old;
    std::lock_guard<std::mutex> lk(lock);
    old.swap(cell);
    cell.swap(rec);
  };
  // Fast path: a complete record is in node order, so its tuples go out as they are. The list is
  // new on each call, so changing it does not affect the record.
  if (sel == nullptr && rec->complete) {
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(rec->tuples.size())));
    for (std::size_t i = 0; i < rec->tuples.size(); ++i)
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), Py_NewRef(rec->tuples[i].get()));
    put_back();
    return out;
  }
  py::GcPause pause;
  const SideRows r(s, side, true);
  const bool succ = side == RowSide::Succ;
  // Returns a half-open range into the record's tuples, building the row at its first use. Rows of
  // 2 and 3 entries built one after the other get {0, 2} and {2, 5}; an empty row gets equal
  // bounds and is remembered too. If a lookup throws halfway, the local record is lost with the
  // call and no partial row is kept.
  auto row_of = [&](std::uint64_t p) -> std::pair<std::size_t, std::size_t> {
    if (auto it = rec->row_ranges.find(p); it != rec->row_ranges.end()) return it->second;
    PyObject* node = item(objs.get(), p);
    const std::size_t start = rec->tuples.size();
    r.each(r.slot_at(p), [&](std::uint64_t, std::uint64_t md, std::size_t pos) {
      py::Ref value = edge_value(s, pos, key, text, deflt, LookupErrors::Raise, true);
      PyObject* member = item(objs.get(), md);
      rec->tuples.push_back(py::Ref::steal(succ ? make_tuple(node, member, value.release())
                                                : make_tuple(member, node, value.release())));
    });
    const std::pair<std::size_t, std::size_t> range{start, rec->tuples.size()};
    rec->row_ranges.emplace(p, range);
    return range;
  };
  py::Ref out = py::checked(PyList_New(0));
  auto emit = [&](std::uint64_t p, PyObject* given) {
    const auto [start, end] = row_of(p);
    if (end > rec->tuples.size()) qvx::internal_failure("a row range lies within the record");
    PyObject* node = item(objs.get(), p);
    // Kept tuples are reused when the caller's object would look the same as the node's own: no
    // object given, the same object, or two exact ints or two exact strs that name the same node.
    const bool same = given == nullptr || given == node ||
                      (PyLong_CheckExact(given) && PyLong_CheckExact(node)) ||
                      (PyUnicode_CheckExact(given) && PyUnicode_CheckExact(node));
    for (std::size_t k = start; k < end; ++k) {
      PyObject* t = rec->tuples[k].get();
      if (same) {
        if (PyList_Append(out.get(), t) < 0) py::throw_already_set();
        continue;
      }
      // The value gets a reference of its own because make_tuple consumes its third argument,
      // while the kept tuple still needs its item.
      py::Ref value = py::Ref::borrow(PyTuple_GET_ITEM(t, 2));
      py::Ref fresh = py::Ref::steal(succ ? make_tuple(given, PyTuple_GET_ITEM(t, 1), value.release())
                                          : make_tuple(PyTuple_GET_ITEM(t, 0), given, value.release()));
      if (PyList_Append(out.get(), fresh.get()) < 0) py::throw_already_set();
    }
  };
  if (sel != nullptr) {
    // Rows come out in bunch order, and only the rows asked for are built.
    for (const auto& [p, given] : *sel) emit(p, given.get());
  } else {
    for (std::uint64_t p = 0; p < r.count(); ++p) emit(p, nullptr);
  }
  // A value handed out on the way may have made the mirror dirty: the record is then not kept.
  if (dirty || s.edges_dirty.load(std::memory_order_acquire)) return out;
  if (sel == nullptr) {
    // Rows may have been built in any order: an earlier bunch that asked for node 2 and then node
    // 0 left them so. The fast path needs node order, so the record is rewritten from `out`, which
    // has it. Row lengths 2, 1 and 3 become the ranges {0, 2}, {2, 3} and {3, 6}.
    std::vector<py::Ref> tuples;
    const Py_ssize_t len = PyList_GET_SIZE(out.get());
    tuples.reserve(static_cast<std::size_t>(len));
    for (Py_ssize_t i = 0; i < len; ++i) tuples.push_back(py::Ref::borrow(PyList_GET_ITEM(out.get(), i)));
    std::size_t at = 0;
    for (std::uint64_t p = 0; p < r.count(); ++p) {
      auto it = rec->row_ranges.find(p);
      if (it == rec->row_ranges.end()) qvx::internal_failure("every node's row was built");
      const std::size_t len_p = it->second.second - it->second.first;
      it->second = {at, at + len_p};
      at += len_p;
    }
    if (at != tuples.size()) qvx::internal_failure("the rows cover the record");
    rec->tuples.swap(tuples);
    rec->complete = true;
  }
  // After a bunch the record may be incomplete; it is kept all the same, and a later call adds the
  // rows it lacks.
  put_back();
  return out;
}

// ---- whole-graph forms ----

py::Ref with_data_tuples(PyDiGraph& s, RowSide side) {
  // The live dicts go out to the caller, who can edit them unseen. All edges are therefore marked
  // dirty on each call, also when the list comes from the cache.
  if (s.inner.edge_count() != 0) s.mark_all_edges_dirty();
  std::optional<EdgeTupleList>& cell = side == RowSide::Succ ? s.out_edge_data_tuple_cache : s.in_edge_data_tuple_cache;
  if (!cell || !cell->list || cell->nodes_seq != s.nodes_seq || cell->edges_seq != s.edges_seq) {
    s.edge_dicts.reserve(s.inner.edge_count());
    py::Ref list = side_tuples(s, side, false, [&](std::size_t pos) { return s.materialize_edge_at(pos).release(); });
    std::optional<EdgeTupleList> fresh(EdgeTupleList{s.nodes_seq, s.edges_seq, list});
    // The swap puts the new list in the cell first; the old one is released at the end of the
    // block, when the cell is already consistent.
    fresh.swap(cell);
  }
  PyObject* list = cell->list.get();
  // Hands out a shallow copy: the caller may sort or clear the list, while the tuples and the
  // dicts in them are shared with later calls.
  return py::checked(PyList_GetSlice(list, 0, PyList_GET_SIZE(list)));
}

py::Ref data_key_tuples(PyDiGraph& s, RowSide side, PyObject* key, PyObject* deflt) {
  const bool overrides = side_has_overrides(s, side);
  if (side == RowSide::Succ) s.drain_edge_attr_watch();
  // The engine needs a text key and rows without overrides; out-edges also need a clean mirror.
  // In-edges go there even when dirty, and the engine then builds their tuples without keeping
  // them.
  const bool engine = !overrides && PyUnicode_Check(key) &&
                      (side == RowSide::Pred || !s.edges_dirty.load(std::memory_order_acquire));
  if (engine) {
    const std::optional<std::string_view> text = str_text(key, true);
    return data_key_edge_tuples(s, side, nullptr, *text, key, deflt);
  }
  // Out-edges discard a failing lookup; in-edges raise it when the key is text.
  const std::optional<std::string_view> text = str_text(key, false);
  const LookupErrors errors = side == RowSide::Succ || !text ? LookupErrors::Discard : LookupErrors::Raise;
  return side_tuples(s, side, false, [&](std::size_t pos) {
    return edge_value(s, pos, key, text, deflt, errors, true).release();
  });
}

// ---- node bunches ----

// Reads `nbunch`: f(dense position, element) for each element that names a node not named before.
template <class F>
void each_selected(PyDiGraph& s, PyObject* nbunch, F&& f) {
  // Walks the iterable once and reports nodes in the order of their first mention. Elements that
  // name no node are skipped silently, while an unhashable one raises.
  py::Ref it = py::checked(PyObject_GetIter(nbunch));
  const auto& table = s.inner.node_table();
  std::vector<char> seen(table.live_count(), 0);
  while (py::Ref x = py::Ref::steal(PyIter_Next(it.get()))) {
    if (PyObject_Hash(x.get()) == -1) row_emitters::raise_invalid_nbunch_element(x.get());
    NodeKeyBuffer buf;
    auto idx = table.index_of(node_key_to_string_inline(x.get(), buf));
    // Repeats are found by dense position, so two different objects that name the same node count
    // as one, and the first is the one reported.
    if (!idx || *idx >= seen.size() || seen[*idx]) continue;
    seen[*idx] = 1;
    f(*idx, x.get());
  }
  // PyIter_Next returns null both at the end and on an error; only the pending exception tells
  // them apart.
  if (PyErr_Occurred()) py::throw_already_set();
}

// The edges of the selected nodes' rows: (element, successor, ...) or (predecessor, element, ...).
template <class Third>
py::Ref bunch_tuples(PyDiGraph& s, RowSide side, PyObject* nbunch, Third&& third, bool reads_attrs = true) {
  // The tuples carry the element as the caller wrote it, not the node's own object. Only one
  // side's rows are walked, so an arc a->b with both ends in the bunch appears once: at a for
  // out-edges, at b for in-edges.
  py::GcPause pause;
  py::Ref objs = s.node_objects_tuple();
  const SideRows r(s, side, reads_attrs);
  const bool succ = side == RowSide::Succ;
  py::Ref out = py::checked(PyList_New(0));
  each_selected(s, nbunch, [&](std::uint64_t p, PyObject* elem) {
    r.each(r.slot_at(p), [&](std::uint64_t, std::uint64_t md, std::size_t pos) {
      PyObject* member = item(objs.get(), md);
      PyObject* c = third(pos);
      py::Ref t = py::Ref::steal(succ ? make_tuple(elem, member, c) : make_tuple(member, elem, c));
      if (PyList_Append(out.get(), t.get()) < 0) py::throw_already_set();
    });
  });
  return out;
}

enum class BunchForm { NoData, Data, DataKey };

PyObject* bunch_method(PyObject* self, RowSide side, BunchForm form, PyObject* nbunch, PyObject* key, PyObject* deflt) {
  auto body = [&](PyDiGraph& s) -> PyObject* {
    // Members are taken from the node-object tuple here, which would be wrong for rows with
    // overrides. None reports that to the Python caller.
    if (side_has_overrides(s, side)) Py_RETURN_NONE;
    switch (form) {
      case BunchForm::NoData:
        return bunch_tuples(s, side, nbunch, no_third, false).release();
      case BunchForm::Data:
        s.edge_dicts.reserve(s.inner.edge_count());
        return bunch_tuples(s, side, nbunch, [&](std::size_t pos) {
                 // Only the edges actually handed out are marked, unlike the whole-graph form,
                 // which marks them all.
                 s.mark_edge_dirty_at(pos);
                 return s.materialize_edge_at(pos).release();
               }).release();
      case BunchForm::DataKey:
        break;
    }
    // The bunch is read completely before the engine starts, and the selection holds a reference
    // to each element, so elements made on the fly by a generator stay alive until their rows are
    // emitted.
    if (PyUnicode_Check(key)) {
      const std::optional<std::string_view> text = str_text(key, true);
      Selection sel;
      each_selected(s, nbunch, [&](std::uint64_t p, PyObject* elem) { sel.emplace_back(p, py::Ref::borrow(elem)); });
      return data_key_edge_tuples(s, side, &sel, *text, key, deflt).release();
    }
    // A key that is not text can be found only in live dicts; an edge without one gets the
    // default.
    return bunch_tuples(s, side, nbunch, [&](std::size_t pos) {
             return edge_value(s, pos, key, std::nullopt, deflt, LookupErrors::Raise, false).release();
           }).release();
  };
  // The bare form only reads rows, so a shared borrow will do. The other forms make dicts, mark
  // edges or exchange cache records and need the graph to themselves.
  if (form == BunchForm::NoData) return with_shared_as<PyDiGraph>(self, body);
  return with_exclusive_as<PyDiGraph>(self, body);
}

// ---- the DAG snapshot ----

PyObject* dag_topo_pred(PyDiGraph& s, PyObject* key, PyObject* deflt) {
  // Returns (nodes, groups), two parallel lists: nodes[i] is the i-th node in topological order
  // and groups[i] its (predecessor, value) pairs in row order.
  py::GcPause pause;
  const SideRows succ(s, RowSide::Succ), pred(s, RowSide::Pred, true);
  const std::uint64_t n = succ.count();
  // Counts incoming arcs by dense position. A self-loop raises its own node's count, which then
  // never reaches zero, so the loop is reported as a cycle.
  std::vector<std::uint64_t> indegree(n, 0);
  for (std::uint64_t p = 0; p < n; ++p)
    succ.each(succ.slot_at(p), [&](std::uint64_t, std::uint64_t md, std::size_t) { ++indegree[md]; });
  // First in, first out, seeded in node order, which makes the order repeatable. With arcs 0->2
  // and 1->2 the counts are 0, 0, 2; the queue starts as 0, 1, and node 2 joins when node 1 is
  // taken, giving 0, 1, 2.
  std::deque<std::uint64_t> queue;
  for (std::uint64_t p = 0; p < n; ++p)
    if (indegree[p] == 0) queue.push_back(p);
  std::vector<std::uint64_t> order;
  order.reserve(n);
  while (!queue.empty()) {
    const std::uint64_t p = queue.front();
    queue.pop_front();
    order.push_back(p);
    succ.each(succ.slot_at(p), [&](std::uint64_t, std::uint64_t md, std::size_t) {
      if (--indegree[md] == 0) queue.push_back(md);
    });
  }
  // Nodes on a cycle, or reachable only past one, never get to count zero and are absent from
  // `order`. The test stands before any list is made.
  if (order.size() < n)
    qvx::throw_error(qvx::ErrorKind::GraphUnfeasible, "Graph contains a cycle or graph changed during iteration");
  py::Ref objs = s.node_objects_tuple();
  const std::optional<std::string_view> text = str_text(key, false);
  const LookupErrors errors = text ? LookupErrors::Raise : LookupErrors::Discard;
  const bool overrides = !s.pred_py_keys.empty();
  py::Ref nodes = py::checked(PyList_New(static_cast<Py_ssize_t>(n)));
  py::Ref groups = py::checked(PyList_New(static_cast<Py_ssize_t>(n)));
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint64_t p = order[i];
    PyList_SET_ITEM(nodes.get(), static_cast<Py_ssize_t>(i), Py_NewRef(item(objs.get(), p)));
    py::Ref group = py::checked(PyList_New(0));
    const std::uint64_t slot = pred.slot_at(p);
    pred.each(slot, [&](std::uint64_t ms, std::uint64_t md, std::size_t pos) {
      py::Ref member = overrides ? s.pred_row_key_object(pred.name(slot), pred.name(ms))
                                 : py::Ref::borrow(item(objs.get(), md));
      // No live dict is made here: a stored value is converted for this call.
      py::Ref value = edge_value(s, pos, key, text, deflt, errors, false);
      // The value goes in as the second item, so make_tuple adds a reference and `value` releases
      // its own; the null third item makes this a pair.
      py::Ref held = py::Ref::steal(make_tuple(member.get(), value.get(), nullptr));
      if (PyList_Append(group.get(), held.get()) < 0) py::throw_already_set();
    });
    PyList_SET_ITEM(groups.get(), static_cast<Py_ssize_t>(i), group.release());
  }
  // PyTuple_Pack takes references of its own, so both lists are still released by their local
  // holders.
  return py::checked(PyTuple_Pack(2, nodes.get(), groups.get())).release();
}

}  // namespace

namespace digraph_methods {

QVX_DIGRAPH_NOARGS(native_edges_no_data) {
  return py::guarded_object([&] {
    return with_shared_as<PyDiGraph>(self, [](PyDiGraph& s) {
      return side_tuples(s, RowSide::Succ, false, no_third, false).release();
    });
  });
}

QVX_DIGRAPH_NOARGS(native_in_edges_no_data) {
  return py::guarded_object([&] {
    return with_shared_as<PyDiGraph>(self, [](PyDiGraph& s) {
      return side_tuples(s, RowSide::Pred, false, no_third, false).release();
    });
  });
}

// Walks the predecessor rows with the flip set, so each arc u->v is listed as (v, u), grouped by
// v.
QVX_DIGRAPH_NOARGS(native_reverse_edges_no_data) {
  return py::guarded_object([&] {
    return with_shared_as<PyDiGraph>(self, [](PyDiGraph& s) {
      return side_tuples(s, RowSide::Pred, true, no_third, false).release();
    });
  });
}

// Needs the exclusive borrow because even a cached answer marks edges dirty, and a miss makes live
// dicts and replaces the kept list.
QVX_DIGRAPH_NOARGS(native_edges_with_data) {
  return py::guarded_object([&] {
    return with_exclusive_as<PyDiGraph>(self, [](PyDiGraph& s) { return with_data_tuples(s, RowSide::Succ).release(); });
  });
}

QVX_DIGRAPH_NOARGS(native_in_edges_with_data) {
  return py::guarded_object([&] {
    return with_exclusive_as<PyDiGraph>(self, [](PyDiGraph& s) { return with_data_tuples(s, RowSide::Pred).release(); });
  });
}

const py::Signature kEdgesDataKeySig("DiGraph._native_edges_data_key", {{"key", true}, {"default", true}});
QVX_DIGRAPH_FASTCALL(native_edges_data_key) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kEdgesDataKeySig, args, nargs, kwnames, a);
    return with_exclusive_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      return data_key_tuples(s, RowSide::Succ, a[0], a[1]).release();
    });
  });
}

// Differs from the out-edge form in its handling of failed lookups and of a dirty mirror; both
// choices are made in data_key_tuples from the side passed here.
const py::Signature kInEdgesDataKeySig("DiGraph._native_in_edges_data_key", {{"key", true}, {"default", true}});
QVX_DIGRAPH_FASTCALL(native_in_edges_data_key) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kInEdgesDataKeySig, args, nargs, kwnames, a);
    return with_exclusive_as<PyDiGraph>(self, [&](PyDiGraph& s) {
      return data_key_tuples(s, RowSide::Pred, a[0], a[1]).release();
    });
  });
}

// Fits only the NoData and Data forms: key and default are passed as null, and bunch_method reads
// them for DataKey alone.
#define QVX_BUNCH_METHOD(fn, name, side, form)                                                   \
  const py::Signature k_##fn##_sig("DiGraph." name, {{"nbunch", true}});                          \
  QVX_DIGRAPH_FASTCALL(fn) {                                                                      \
    return py::guarded_object([&] {                                                               \
      py::Bound<1> a;                                                                             \
      py::bind(k_##fn##_sig, args, nargs, kwnames, a);                                            \
      return bunch_method(self, side, form, a[0], nullptr, nullptr);                              \
    });                                                                                           \
  }

QVX_BUNCH_METHOD(native_out_edges_nbunch_no_data, "_native_out_edges_nbunch_no_data", RowSide::Succ, BunchForm::NoData)
QVX_BUNCH_METHOD(native_in_edges_nbunch_no_data, "_native_in_edges_nbunch_no_data", RowSide::Pred, BunchForm::NoData)
QVX_BUNCH_METHOD(native_out_edges_nbunch_data, "_native_out_edges_nbunch_data", RowSide::Succ, BunchForm::Data)
QVX_BUNCH_METHOD(native_in_edges_nbunch_data, "_native_in_edges_nbunch_data", RowSide::Pred, BunchForm::Data)
#undef QVX_BUNCH_METHOD

const py::Signature kOutBunchKeySig("DiGraph._native_out_edges_nbunch_data_key",
                                    {{"nbunch", true}, {"data", true}, {"default", true}});
// The argument called `data` is the attribute key; it takes the key's place in bunch_method,
// followed by the default.
QVX_DIGRAPH_FASTCALL(native_out_edges_nbunch_data_key) {
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(kOutBunchKeySig, args, nargs, kwnames, a);
    return bunch_method(self, RowSide::Succ, BunchForm::DataKey, a[0], a[1], a[2]);
  });
}

const py::Signature kInBunchKeySig("DiGraph._native_in_edges_nbunch_data_key",
                                   {{"nbunch", true}, {"data", true}, {"default", true}});
QVX_DIGRAPH_FASTCALL(native_in_edges_nbunch_data_key) {
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(kInBunchKeySig, args, nargs, kwnames, a);
    return bunch_method(self, RowSide::Pred, BunchForm::DataKey, a[0], a[1], a[2]);
  });
}

const py::Signature kDagTopoSig("DiGraph._native_dag_topo_pred_data_key", {{"key", true}, {"default", true}});
// The snapshot makes no live dicts and keeps no record between calls, so it runs under a shared
// borrow.
QVX_DIGRAPH_FASTCALL(native_dag_topo_pred_data_key) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kDagTopoSig, args, nargs, kwnames, a);
    return with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) { return dag_topo_pred(s, a[0], a[1]); });
  });
}

}  // namespace digraph_methods

}  // namespace qvx::python
