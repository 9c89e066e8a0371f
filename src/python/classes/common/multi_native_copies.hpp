#pragma once
// The native copies of the multigraph classes, written once over the keyed state: the ordered copy
// (one node insert per node, every keyed edge in one unrecorded batch), the deep verbatim copy and
// the deep copy re-added edge by edge. Live dicts are authoritative wherever they exist: their
// converted contents go into the new store, so a copy never starts from stale stored maps.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "python/classes/common/edge_subgraph.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python::multi_copies {

// A new state of the source's class: a fresh policy for its mode (or `policy`), the source's
// key-display flag, every mirror empty.
template <class S>
std::unique_ptr<S> fresh_keyed_like(S& s, qvx::runtime::RuntimePolicy policy) {
  auto out = std::make_unique<S>(std::move(policy));
  out->keys.has_remapped_int_key = s.keys.has_remapped_int_key;
  return out;
}

// `_native_copy`: nodes in node order, each added with its attributes (the live dict's where there
// is one, mirrored by a plain dict of the copy), then every keyed edge of the edge walk in one
// unrecorded batch under its internal key. Rows take the order the batch reaches them.
template <class S>
std::unique_ptr<S> ordered_copy_state(S& s) {
  py::GcPause pause;
  s.drain_edge_attr_watch();
  auto out = fresh_keyed_like(s, qvx::runtime::RuntimePolicy(s.inner.mode()));
  out->graph_attrs = plain_dict_copy(s.graph_attrs.get());
  const std::vector<std::string_view> names = s.inner.nodes_ordered();
  out->node_key_map.reserve(names.size());
  for (std::string_view n : names) add_source_node(s, *out, n);
  using Item = typename decltype(out->inner)::KeyedEdgeItem;
  std::vector<Item> batch;
  const auto walk = s.inner.edges_ordered();
  batch.reserve(walk.size());
  for (const auto& e : walk) {
    qvx::runtime::AttrMap attrs;
    if (PyObject* live = s.keys.find(s.keys.edge_py_attrs, e.u, e.v, e.key)) {
      auto [map, nd] = converted_edge_dict(*out, live);
      attrs = std::move(map);
      out->keys.edge_py_attrs.emplace(out->keys.owned(out->keys.record(e.u, e.v, e.key)), std::move(nd));
    } else if (e.attrs != nullptr) {
      attrs = *e.attrs;
    }
    copy_display_key(s, *out, e.u, e.v, e.key);
    batch.push_back(Item{decltype(Item::u)(e.u), decltype(Item::v)(e.v), e.key, std::move(attrs)});
  }
  if (!batch.empty()) out->inner.extend_keyed_edges_with_attrs_unrecorded(std::move(batch));
  carry_row_cells(s, *out);
  return out;
}

// `_native_deepcopy`: the verbatim copy's structure with every node and edge dict deep-copied under
// one memo (dicts of scalars copied as they are).
template <class S>
std::unique_ptr<S> deep_keyed_state_verbatim(S& s, PyObject* deepcopy, PyObject* memo) {
  auto out = copies::deep_state_verbatim(
      s,
      [](S& src) {
        auto o = copies::clone_common_structure(src);
        clone_row_cells(src, *o);
        return o;
      },
      deepcopy, memo);
  const bool stale = s.dirty_state() != S::DirtyState::Clean;
  WatchCell& watch = out->edge_attr_watch;
  copy_keyed_mirrors(s, *out, [&](PyObject* d) {
    if (attr_dict_values_are_scalars(d, true)) return edge_attr_dict_from_dict(watch, d);
    py::Ref c = deepcopy_attr_dict_exact(deepcopy, items_only(d).get(), memo);
    return edge_attr_dict_from_dict(watch, c.get());
  });
  if (stale && !out->keys.edge_py_attrs.empty()) out->mark_mirror_dirty();
  return out;
}

// `_native_to_undirected_deepcopy`: a store with a copy of the source's policy, every node and
// keyed edge added one by one (each writing its record) with a deep copy of its attributes, every
// one of them mirrored by a live dict of the copy.
template <class S>
std::unique_ptr<S> deep_readded_state(S& s, PyObject* deepcopy) {
  py::GcPause pause;
  auto out = fresh_keyed_like(s, s.inner.runtime_policy().clone());
  out->graph_attrs = deepcopy_attr_dict(deepcopy, s.graph_attrs.get());
  for (std::string_view n : s.inner.nodes_ordered()) {
    py::Ref c;
    if (py::Ref live = s.by_key(s.node_dicts, n)) {
      c = deepcopy_attr_dict(deepcopy, live.get());
    } else {
      const qvx::runtime::AttrMap* stored = s.inner.node_attrs(n);
      c = stored && !stored->empty() ? attr_map_to_py_dict(*stored) : py::checked(PyDict_New());
    }
    out->inner.add_node(n, py_dict_to_attr_map(c.get()));
    out->node_key_map.emplace(std::string(n), s.py_node_key(n));
    if (auto slot = out->slot_of(n)) out->node_dicts.put(*slot, c.get());
  }
  for (const auto& e : s.inner.edges_ordered()) {
    py::Ref c;
    if (PyObject* live = s.keys.find(s.keys.edge_py_attrs, e.u, e.v, e.key))
      c = deepcopy_attr_dict(deepcopy, items_only(live).get());
    else
      c = e.attrs && !e.attrs->empty() ? attr_map_to_py_dict(*e.attrs) : py::checked(PyDict_New());
    out->store_add_keyed_edge(e.u, e.v, e.key, py_dict_to_attr_map(c.get()));
    out->keys.edge_py_attrs.insert_or_assign(out->keys.owned(out->keys.record(e.u, e.v, e.key)),
                                             edge_attr_dict_from_dict(out->edge_attr_watch, c.get()));
    out->keys.record_edge_py_key(e.u, e.v, e.key, s.py_edge_key_object(e.u, e.v, e.key).get());
  }
  return out;
}

}  // namespace qvx::python::multi_copies
