#pragma once
// Adjacency snapshots and row orders of the multigraph classes, written once over the state type.
// A state S provides `dict_of_dicts_cache` (a DictOfDictsCache pointer) and its row display objects:
// `adj_row_key_object` for unordered pairs, `succ_row_key_object` and `pred_row_key_object` for
// ordered ones, whose snapshots exist for either side and whose row orders are given per side.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/dict_of_dicts_cache.hpp"
#include "python/classes/common/keyed_rows.hpp"
#include "python/classes/common/multi_keydicts.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/node_order_slots.hpp"
#include "python/classes/common/private_protocol.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/iterate.hpp"
#include "python/views/multi_views.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multi_adjacency {

// ---- adjacency snapshots ----

// Which rows a snapshot shows: the successor rows (the only rows of unordered pairs) or the
// predecessor rows.
enum class SnapshotSide { Succ, Pred };

// (node object, {row object: plain key dictionary}) for every node in node order, neighbours in
// row order; the key dictionaries hold the live edge dicts. A predecessor row of v lists the pairs
// (p, v), each under the object v's predecessor row shows for p.
// `new_row` makes each row dict.
//
// One walk over the store's rows by slot: each entry's pair cell is found by its two slots and its
// keys and maps read from it in key order, the node objects taken from the by-slot table, so the
// build costs one cell lookup per pair and one record lookup per keyed edge, with no name lookup.
template <class S, class NewRow>
std::vector<std::pair<py::Ref, py::Ref>> snapshot_rows(S& s, SnapshotSide side, NewRow&& new_row) {
  const auto& table = s.inner.node_table();
  const bool pred = S::kOrderedPairs && side == SnapshotSide::Pred;
  const auto& side_rows = keyed_rows::side_rows(s, pred);
  // Without a row cell of its own, a row shows each member as its node's display object.
  const bool plain = keyed_rows::side_rows_plain(s, pred);
  const py::Ref by_slot = s.slot_objects_tuple();
  const auto slots = static_cast<std::uint64_t>(PyTuple_GET_SIZE(by_slot.get()));
  const std::vector<std::uint64_t> order = table_slots_in_node_order(table, table_slot_dense_map(table));
  auto shown = [&](std::uint64_t owner, std::uint64_t member) -> py::Ref {
    if (plain) return py::Ref::borrow(PyTuple_GET_ITEM(by_slot.get(), static_cast<Py_ssize_t>(member)));
    const std::optional<std::string_view> o = table.name_in_slot(owner), m = table.name_in_slot(member);
    if (!o || !m) qvx::internal_failure("row entries are valid node slots");
    if constexpr (S::kOrderedPairs)
      return pred ? s.pred_row_key_object(*o, *m) : s.succ_row_key_object(*o, *m);
    else
      return s.adj_row_key_object(*o, *m);
  };
  auto put = [](PyObject* d, PyObject* key, PyObject* value) {
    if (PyDict_SetItem(d, key, value) < 0) py::throw_already_set();
  };
  // The containers made here all stay alive as the result: the collector has nothing to find.
  py::GcPause pause;
  std::vector<std::pair<py::Ref, py::Ref>> rows;
  rows.reserve(order.size());
  for (std::uint64_t slot : order) {
    if (slot >= side_rows.size() || slot >= slots) qvx::internal_failure("a live node has a row");
    py::Ref row = new_row();
    for (const auto& entry : side_rows[slot]) {
      const std::uint64_t member = entry.first;
      if (member >= slots || !table.is_live(member)) qvx::internal_failure("row entries are valid node slots");
      // The pair as the edge store holds it: a predecessor entry p of v names the arcs p -> v.
      const std::uint64_t a = pred ? member : slot, b = pred ? slot : member;
      const auto* cell = keyed_rows::cell_between(s, a, b);
      if (cell == nullptr) qvx::internal_failure("a row entry has its pair's edges");
      py::Ref keydict = py::checked(PyDict_New());
      cell->for_each([&](std::uint64_t k, const qvx::runtime::AttrMap& attrs) {
        PyObject* live = s.materialize_edge_py_attrs_at(a, b, k, &attrs);
        put(keydict.get(), s.keys.display_key_slots(a, b, k).get(), live);
      });
      put(row.get(), shown(slot, member).get(), keydict.get());
    }
    rows.emplace_back(py::Ref::borrow(PyTuple_GET_ITEM(by_slot.get(), static_cast<Py_ssize_t>(slot))), std::move(row));
  }
  return rows;
}

// A new nested dict on every call; only the innermost attribute dicts are shared. The outer dict and
// the rows find a node by any object of its key, as the row views do (a row may show a neighbour by
// another object than the node's own).
template <class S>
py::Ref adjacency_snapshot(S& s, SnapshotSide side = SnapshotSide::Succ) {
  if (s.inner.edge_count() > 0) s.mark_mirror_dirty();
  py::Ref outer = views::new_adjacency_snapshot_dict();
  for (const auto& [node, row] : snapshot_rows(s, side, &views::new_adjacency_snapshot_dict))
    if (PyDict_SetItem(outer.get(), node.get(), row.get()) < 0) py::throw_already_set();
  return outer;
}

// Replaces the shared-row snapshot; a failing build leaves the previous one in place.
template <class S>
void rebuild_dict_of_dicts(S& s) {
  auto fresh = std::make_unique<DictOfDictsCache>();
  fresh->rows = snapshot_rows(s, SnapshotSide::Succ, [] { return py::checked(PyDict_New()); });
  fresh->nodes_seq = s.nodes_seq;
  fresh->edges_seq = s.edges_seq;
  std::unique_ptr<DictOfDictsCache> old = std::move(s.dict_of_dicts_cache);
  s.dict_of_dicts_cache = std::move(fresh);
}

template <class S>
py::Ref cached_dict_of_dicts(S& s) {
  if (s.inner.edge_count() > 0) s.mark_mirror_dirty();
  if (!s.dict_of_dicts_cache || !s.dict_of_dicts_cache->current(s.nodes_seq, s.edges_seq)) rebuild_dict_of_dicts(s);
  if (!s.dict_of_dicts_cache) qvx::runtime_error("dict_of_dicts cache missing after rebuild");
  return s.dict_of_dicts_cache->outer_dict();
}

template <class S>
PyObject* adjacency(PyObject* self, PyObject*) {
  return py::guarded_object(
      [&] { return with_exclusive_as<S>(self, [](S& s) { return adjacency_snapshot(s).release(); }); });
}

template <class S>
PyObject* get_adj(PyObject* self, void*) {
  return adjacency<S>(self, nullptr);
}

template <class S>
PyObject* get_pred(PyObject* self, void*) {
  return py::guarded_object([&] {
    return with_exclusive_as<S>(self, [](S& s) { return adjacency_snapshot(s, SnapshotSide::Pred).release(); });
  });
}

template <class S>
PyObject* adjacency_dict_cached(PyObject* self, PyObject*) {
  return py::guarded_object(
      [&] { return with_exclusive_as<S>(self, [](S& s) { return cached_dict_of_dicts(s).release(); }); });
}

template <class S>
PyObject* rebuild_adjacency_cache(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    with_exclusive_as<S>(self, [](S& s) { rebuild_dict_of_dicts(s); });
    Py_RETURN_NONE;
  });
}

// ---- row orders ----

// Rows may not be reordered once shared-row snapshots were handed out.
template <class S>
bool rows_handed_out(const S& s) {
  return s.dict_of_dicts_cache != nullptr;
}

template <class S>
void note_rows_reordered(S& s) {
  s.note_edge_mutation();
  multi_removal::drop_index_cache(s);
}

// (node text, [neighbour texts]) from an iterable of (node, iterable of nodes) 2-tuples; the
// neighbours are converted before their node.
inline std::vector<std::pair<std::string, std::vector<std::string>>> collect_row_orders(PyObject* rows) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  py::for_each_item(rows, [&](PyObject* item) {
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2)
      py::raise_type_error("each row order must be a (node, neighbours) tuple");
    std::vector<std::string> members;
    py::for_each_item(PyTuple_GET_ITEM(item, 1), [&](PyObject* m) { members.push_back(node_key_to_string(m)); });
    out.emplace_back(node_key_to_string(PyTuple_GET_ITEM(item, 0)), std::move(members));
  });
  return out;
}

// Unordered pairs take one list of rows; ordered pairs a successor and a predecessor list, both read
// before either is applied (the store applies the successor rows first).
template <class S>
void apply_row_orders(S& s, PyObject* rows, PyObject* pred_rows) {
  if constexpr (S::kOrderedPairs) {
    const auto succ = collect_row_orders(rows);
    const auto pred = collect_row_orders(pred_rows);
    s.inner.set_row_orders(succ, pred);
  } else {
    const auto texts = collect_row_orders(rows);
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> views;
    views.reserve(texts.size());
    for (const auto& [n, members] : texts)
      views.emplace_back(n, std::vector<std::string_view>(members.begin(), members.end()));
    s.inner.set_row_orders(views);
  }
}

template <class S>
PyObject* set_row_orders(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig = [] {
    if constexpr (S::kOrderedPairs)
      return py::Signature(qualified_name<S>("_qvx_set_row_orders"), {{"succ_rows", true}, {"pred_rows", true}});
    else
      return py::Signature(qualified_name<S>("_qvx_set_row_orders"), {{"rows", true}});
  }();
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) {
      if (rows_handed_out(s)) return shared_methods::bool_result(false);
      apply_row_orders(s, a[0], a[1]);
      note_rows_reordered(s);
      return shared_methods::bool_result(true);
    });
  });
}

// With ordered pairs, `swap` makes each side follow the source's other side.
template <class S>
PyObject* reorder_rows_like(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig = [] {
    if constexpr (S::kOrderedPairs)
      return py::Signature(qualified_name<S>("_qvx_reorder_rows_like"), {{"source", true}, {"swap", true}});
    else
      return py::Signature(qualified_name<S>("_qvx_reorder_rows_like"), {{"source", true}});
  }();
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) {
      BindingObject<S>* src = shared_methods::row_source_arg<S>(a[0], "source");
      py::SharedBorrow held(src->borrow);
      if constexpr (S::kOrderedPairs) {
        const bool swap = py::arg_bool(a[1], "swap");
        if (rows_handed_out(s)) return shared_methods::bool_result(false);
        s.inner.reorder_rows_like(src->state->inner, swap);
      } else {
        if (rows_handed_out(s)) return shared_methods::bool_result(false);
        s.inner.reorder_rows_like(src->state->inner);
      }
      note_rows_reordered(s);
      return shared_methods::bool_result(true);
    });
  });
}

}  // namespace qvx::python::multi_adjacency
