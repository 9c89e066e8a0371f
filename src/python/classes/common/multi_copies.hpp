#pragma once
// The copies of the multigraph classes, written once over the keyed state: the full copy (the
// store cloned, the source's pending edits pushed into the clone, new live dicts with the same
// items) and the verbatim copy (the store and every mirror as they are, new dicts). The node side
// is the shared binding's (binding_copies.hpp); what is added here is the keyed edge side: live
// edge dicts and display keys by edge record. A class adds its own row display objects.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/classes/common/binding_copies.hpp"
#include "python/classes/common/multi_dirty.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python::multi_copies {

// The cells of `cells` whose pair is joined in `store`, in node order, then row order (`row_of(u)`
// gives u's row as names): the copy's cells, and the pickled cells in an order that is the same for
// equal graphs.
template <class Store, class RowOf>
std::vector<std::pair<KeyPair, py::Ref>> cells_in_row_order(const PairRefMap& cells, const Store& store,
                                                            RowOf&& row_of) {
  std::vector<std::pair<KeyPair, py::Ref>> out;
  if (cells.empty()) return out;
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, PyObject*>> by_owner;
  for (const auto& [cell, obj] : cells) by_owner[cell.first].emplace(cell.second, obj.get());
  auto names = [&] {
    if constexpr (requires { store.nodes_ordered(); })
      return store.nodes_ordered();
    else
      return store.nodes();
  }();
  for (std::string_view u : names) {
    auto owner = by_owner.find(u);
    if (owner == by_owner.end()) continue;
    for (std::string_view v : row_of(u)) {
      auto member = owner->second.find(v);
      if (member != owner->second.end()) out.emplace_back(KeyPair(u, v), py::Ref::borrow(member->second));
    }
  }
  return out;
}

// The same over the rows of an undirected store.
template <class Store>
std::vector<std::pair<KeyPair, py::Ref>> cells_in_row_order(const PairRefMap& cells, const Store& store) {
  return cells_in_row_order(cells, store, [&](std::string_view u) {
    std::vector<std::string_view> row;
    if constexpr (requires { store.neighbor_names(u); })
      row = store.neighbor_names(u);
    else if (auto r = store.neighbors(u))
      row = std::move(*r);
    return row;
  });
}

template <class Store>
PairRefMap collect_row_cells(const PairRefMap& cells, const Store& store) {
  PairRefMap out;
  for (auto& [cell, obj] : cells_in_row_order(cells, store)) out.emplace(std::move(cell), std::move(obj));
  return out;
}

// A directed store's successor (`succ`) or predecessor rows as names; empty for a node without one.
template <class Store>
auto directed_rows_of(const Store& store, bool succ) {
  return [&store, succ](std::string_view u) {
    auto r = succ ? store.successors(u) : store.predecessors(u);
    return r ? std::move(*r) : std::vector<std::string_view>{};
  };
}

template <class Store>
PairRefMap collect_directed_cells(const PairRefMap& cells, const Store& store, bool succ) {
  PairRefMap out;
  for (auto& [cell, obj] : cells_in_row_order(cells, store, directed_rows_of(store, succ)))
    out.emplace(std::move(cell), std::move(obj));
  return out;
}

// The row display objects of `s` whose cell `out` holds, on every row side of the class.
template <class S>
void carry_row_cells(const S& s, S& out) {
  if constexpr (S::kOrderedPairs) {
    if (!s.succ_py_keys.empty()) out.succ_py_keys = collect_directed_cells(s.succ_py_keys, out.inner, true);
    if (!s.pred_py_keys.empty()) out.pred_py_keys = collect_directed_cells(s.pred_py_keys, out.inner, false);
  } else if (!s.adj_py_keys.empty()) {
    out.adj_py_keys = collect_row_cells(s.adj_py_keys, out.inner);
  }
}

// Every row display object of `s`, as it is, into `out` (a verbatim copy).
template <class S>
void clone_row_cells(const S& s, S& out) {
  if constexpr (S::kOrderedPairs) {
    out.succ_py_keys = s.succ_py_keys;
    out.pred_py_keys = s.pred_py_keys;
  } else {
    out.adj_py_keys = s.adj_py_keys;
  }
}

// The caches stamped over a graph's old contents dropped and the graph emptied for a new store with
// `policy`, before it takes contents built apart.
template <class S>
void reset_keyed_for_state(S& s, qvx::runtime::RuntimePolicy policy) {
  s.dict_of_dicts_cache.reset();
  copies::reset_common_caches(s);
  s.replace_contents(std::move(policy));
}

// What one node of the source `s` brings to `out` (of either multigraph class): its display object,
// given to `out` here, and its attributes, from the live dict (with the plain dict of `out` that is
// to mirror them) or else from the store (no mirror).
template <class S, class T>
std::pair<qvx::runtime::AttrMap, py::Ref> source_node_attrs(S& s, T& out, std::string_view key) {
  out.node_key_map.emplace(std::string(key), s.py_node_key(key));
  if (py::Ref live = s.by_key(s.node_dicts, key)) return py_dict_to_attr_map_with_mirror(live.get());
  const qvx::runtime::AttrMap* stored = s.inner.node_attrs(key);
  return {stored ? *stored : qvx::runtime::AttrMap{}, py::Ref()};
}

// That node into `out`. Adding a node `out` holds already merges the attributes.
template <class S, class T>
void add_source_node(S& s, T& out, std::string_view key) {
  auto [map, mirror] = source_node_attrs(s, out, key);
  out.inner.add_node(key, std::move(map));
  if (!mirror) return;
  if (auto slot = out.slot_of(key)) out.node_dicts.put(*slot, mirror.get());
}

// The display key of a source edge recorded for the same edge of `out`. An edge without one shows
// the int of its internal key in both graphs, so nothing is recorded for it (and a copy of an
// all-integer graph holds no key entry at all).
template <class S>
void copy_display_key(const S& s, S& out, std::string_view u, std::string_view v, std::uint64_t k) {
  if (PyObject* x = s.keys.find(s.keys.edge_py_keys, u, v, k)) out.keys.record_edge_py_key(u, v, k, x);
}

// The converted contents of the live edge dicts the source's store lags behind, written into
// `target`, a clone of that store. Nothing of the source changes but its watch log, drained into
// its own dirty marks.
template <class S, class Store>
void push_pending_keyed_edits(S& s, Store& target) {
  if (s.store_has_edge_dicts) return;
  PreparedKeyedFlush p = prepare_keyed_flush(s);
  for (std::size_t i = 0; i < p.held.size(); ++i) {
    const MultiEdgeRecord& rec = p.held[i].first;
    // The target is a clone: the source's slots name its nodes too.
    target.replace_edge_attrs_slots(rec.a, rec.b, rec.key, std::move(p.maps[i]));
  }
}

// The live edge dicts and display keys of the source's edges, each dict made by `make`; `out`'s
// store is a clone of the source's, so the records carry over as they are.
template <class S, class Make>
void copy_keyed_mirrors(const S& s, S& out, Make&& make) {
  out.keys.has_remapped_int_key = s.keys.has_remapped_int_key;
  out.keys.edge_py_attrs.assign_mapped(s.keys.edge_py_attrs, [&](const py::Ref& d) { return make(d.get()); });
  out.keys.edge_py_keys.assign_mapped(s.keys.edge_py_keys, [](const py::Ref& x) { return x; });
}

// The store of a full copy: the source's cloned, a directed one's predecessor rows put back in walk
// order (pending edits touch no row, so they may follow).
template <class S>
auto full_copy_store(const S& s) {
  if constexpr (S::kOrderedPairs)
    return s.inner.clone_canonical();
  else
    return s.inner.clone();
}

// The full copy without row display objects: the source's store cloned (node order, rows, keys),
// its pending node and edge edits written into the clone, every node shown by an entry of its own,
// new live dicts with the same items (the edge dicts of the copy's own class and watch), a new
// graph attribute dict. The copy starts clean: its store says what its dicts say.
template <class S>
std::unique_ptr<S> copy_keyed_state(S& s) {
  py::GcPause pause;  // one dict per live dict, none of them garbage
  auto out = copies::copy_with_nodes(s, full_copy_store(s), [&](auto& store) { push_pending_keyed_edits(s, store); });
  WatchCell& watch = out->edge_attr_watch;
  copy_keyed_mirrors(s, *out, [&](PyObject* d) { return edge_attr_dict_from_dict(watch, d); });
  return out;
}

// The verbatim copy without row display objects: the same store and display entries, the source's
// own graph attribute dict, plain copies of the live node dicts and new edge dicts with the same
// items. A source whose store lags behind its dicts gives a copy marked dirty as a whole.
template <class S>
std::unique_ptr<S> clone_keyed_state(S& s) {
  auto out = copies::clone_common_structure(s);
  s.drain_edge_attr_watch();
  const bool stale = s.dirty_state() != S::DirtyState::Clean;
  {
    py::GcPause pause;
    out->node_dicts.fill_from(s.node_dicts, [](PyObject* d) { return plain_dict_copy(d); });
    WatchCell& watch = out->edge_attr_watch;
    copy_keyed_mirrors(s, *out, [&](PyObject* d) { return edge_attr_dict_from_dict(watch, d); });
  }
  if (stale) out->mark_mirror_dirty();
  return out;
}

// The full copy of either class with its row display objects. A directed copy has its predecessor
// rows put back in walk order, where every node shows its own display object, so only the successor
// side's objects are kept, unless `keep_pred` (`__deepcopy__`).
template <class S>
std::unique_ptr<S> full_copy_state(S& s, bool keep_pred) {
  auto out = copy_keyed_state(s);
  if constexpr (S::kOrderedPairs) {
    if (!s.succ_py_keys.empty()) out->succ_py_keys = collect_directed_cells(s.succ_py_keys, out->inner, true);
    if (keep_pred && !s.pred_py_keys.empty())
      out->pred_py_keys = collect_directed_cells(s.pred_py_keys, out->inner, false);
  } else {
    carry_row_cells(s, *out);
  }
  return out;
}

// The verbatim copy of either class with every row display object as it is.
template <class S>
std::unique_ptr<S> verbatim_copy_state(S& s) {
  auto out = clone_keyed_state(s);
  clone_row_cells(s, *out);
  return out;
}

}  // namespace qvx::python::multi_copies
