#pragma once
// Attribute sync, adjacency snapshots and row orders of the multigraph classes, written once over the
// state type.
//
// The keyed mirrors keep live edge dicts by record, not by edge-store position, so the dirty
// protocol's watch drain and flush are their own here, with the shared rule for when the graph may
// count as clean again: every live dict reports its writes to this graph's watch, and no key
// dictionary is registered (its dicts can be replaced or edited without the graph noticing).

#include <Python.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/dict_of_dicts_cache.hpp"
#include "python/classes/common/multi_edge_data.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/private_protocol.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/iterate.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multi_sync {

// Marks the graph dirty when the watch noted a write into one of its live edge dicts.
template <class S>
void drain_watch(S& s) {
  if (s.edge_attr_watch.get() == nullptr) return;
  const std::unordered_set<std::uintptr_t> noted = s.edge_attr_watch.take_locked_slot();
  if (noted.empty()) return;
  for (const auto& [_, d] : s.keys.edge_py_attrs)
    if (noted.count(reinterpret_cast<std::uintptr_t>(d.get())) != 0) {
      s.mark_mirror_dirty();
      return;
    }
}

// Pushes every live edge dict into the store while the graph is dirty: all of them are converted
// before the first write, so a failing one leaves the store as it was (and the graph dirty).
template <class S>
void flush(S& s) {
  s.keys.clear_stale_edge_mirrors();
  drain_watch(s);
  if (!s.edges_dirty.load(std::memory_order_acquire)) return;
  std::vector<std::pair<MultiEdgeRecord, py::Ref>> held;
  held.reserve(s.keys.edge_py_attrs.size());
  for (const auto& [r, d] : s.keys.edge_py_attrs) held.emplace_back(r, d);
  std::vector<qvx::runtime::AttrMap> maps;
  maps.reserve(held.size());
  for (const auto& [r, d] : held) maps.push_back(py_dict_to_attr_map(d.get()));
  for (std::size_t i = 0; i < held.size(); ++i) {
    const MultiEdgeRecord& r = held[i].first;
    // Converting ran Python code; a dict that left its record meanwhile is not written.
    if (s.keys.find(s.keys.edge_py_attrs, r.a, r.b, r.key) != held[i].second.get()) continue;
    s.inner.replace_edge_attrs(r.a, r.b, r.key, std::move(maps[i]));
  }
  ++s.edge_flush_count;
  if (!live_keydicts_empty(s.keydicts)) return;
  if (every_dict_reports_to(s.edge_attr_watch.get(), held)) s.edges_dirty.store(false, std::memory_order_release);
}

template <class S>
PyObject* sync_attrs_to_inner(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    with_exclusive_as<S>(self, [](S& s) {
      s.sync_node_attrs();
      s.flush_edge_attrs();
    });
    Py_RETURN_NONE;
  });
}

// ---- adjacency snapshots ----

// (node object, {row object: plain key dictionary}) for every node in node order, neighbours in
// row order; the key dictionaries hold the live edge dicts.
template <class S>
std::vector<std::pair<py::Ref, py::Ref>> snapshot_rows(S& s) {
  std::vector<std::pair<py::Ref, py::Ref>> rows;
  const std::vector<std::string_view> names = s.inner.nodes_ordered();
  rows.reserve(names.size());
  for (std::string_view u : names) {
    py::Ref row = py::checked(PyDict_New());
    for (std::string_view v : s.inner.neighbors(u).value_or(std::vector<std::string_view>())) {
      py::Ref shown = s.adj_row_key_object(u, v);
      py::Ref kd = multi_edge_data::plain_keydict_for_pair(s, u, v);
      if (PyDict_SetItem(row.get(), shown.get(), kd.get()) < 0) py::throw_already_set();
    }
    rows.emplace_back(s.py_node_key(u), std::move(row));
  }
  return rows;
}

// A new nested dict on every call; only the innermost attribute dicts are shared.
template <class S>
py::Ref adjacency_snapshot(S& s) {
  if (s.inner.edge_count() > 0) s.mark_mirror_dirty();
  py::Ref outer = py::checked(PyDict_New());
  for (const auto& [node, row] : snapshot_rows(s))
    if (PyDict_SetItem(outer.get(), node.get(), row.get()) < 0) py::throw_already_set();
  return outer;
}

// Replaces the shared-row snapshot; a failing build leaves the previous one in place.
template <class S>
void rebuild_dict_of_dicts(S& s) {
  auto fresh = std::make_unique<DictOfDictsCache>();
  fresh->rows = snapshot_rows(s);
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
  s.edge_slot_cache.clear();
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

template <class S>
PyObject* set_row_orders(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_qvx_set_row_orders"), {{"rows", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) {
      if (rows_handed_out(s)) return shared_methods::bool_result(false);
      const auto texts = collect_row_orders(a[0]);
      std::vector<std::pair<std::string_view, std::vector<std::string_view>>> rows;
      rows.reserve(texts.size());
      for (const auto& [n, members] : texts)
        rows.emplace_back(n, std::vector<std::string_view>(members.begin(), members.end()));
      s.inner.set_row_orders(rows);
      note_rows_reordered(s);
      return shared_methods::bool_result(true);
    });
  });
}

template <class S>
PyObject* reorder_rows_like(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_qvx_reorder_rows_like"), {{"source", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) {
      BindingObject<S>* src = shared_methods::row_source_arg<S>(a[0], "source");
      py::SharedBorrow held(src->borrow);
      if (rows_handed_out(s)) return shared_methods::bool_result(false);
      s.inner.reorder_rows_like(src->state->inner);
      note_rows_reordered(s);
      return shared_methods::bool_result(true);
    });
  });
}

}  // namespace qvx::python::multi_sync
