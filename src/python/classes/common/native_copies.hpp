#pragma once
// The copies the package layer asks for by name, one body for every graph class: the deep copy of
// the verbatim copy, the constructor's copy of a graph into an existing object, and the induced
// subgraph copy over an order the caller has worked out. A class passes in what it alone knows: its
// verbatim structure, its full copy, its reset, and the row display overrides a subgraph keeps.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/edge_subgraph.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "python/py/iterate.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// The interpreter's copy.deepcopy.
py::Ref copy_deepcopy();
// What a deep copy of an edge dict is made from: a dict of the registered edge class carries its
// watch as an instance attribute, which is no part of the attributes, so such a dict gives a plain
// dict with its items; a plain dict is taken as it is.
py::Ref items_only(PyObject* d);

// The stored maps of a walk's edges (dense_edges_with_positions) into `edges` (u, v, map tuples),
// one item per walk entry in walk order, read in store order: the maps' bodies lie in that order, so
// the reads stay sequential where the walk's would jump. Complexity: O(edges).
template <class Store, class Walk, class Edges>
void copy_walk_maps(const Store& g, const Walk& walk, Edges& edges) {
  const auto& store = g.edge_store();
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::size_t> at(store.size(), kNone);
  for (std::size_t i = 0; i < walk.size(); ++i) at[walk[i].pos] = i;
  // The items written jump about: each is loaded some positions ahead, and so is each body.
  constexpr std::size_t kAhead = 8;
  for (std::size_t pos = 0; pos < store.size(); ++pos) {
    if (pos + kAhead < store.size()) {
      store.at_position(pos + kAhead).second.prefetch_body();
      if (at[pos + kAhead] != kNone) __builtin_prefetch(&edges[at[pos + kAhead]], 1);
    }
    const auto& m = store.at_position(pos).second;
    if (at[pos] != kNone && !m.empty()) std::get<2>(edges[at[pos]]) = m;
  }
}

namespace copies {

// The verbatim copy (`clone_structure(s)`: store, display objects, overrides, no mirror) with every
// node and edge dict deep-copied under one memo. The stored maps stay as cloned: the copies equal
// the source's dicts, so the store is as far behind them as the source's is; the source's write log
// is drained first, and a source whose store may lag gives a copy whose dicts all count as written.
template <class S, class Clone>
std::unique_ptr<S> deep_state_verbatim(S& s, Clone&& clone_structure, PyObject* deepcopy, PyObject* memo) {
  s.drain_edge_attr_watch();
  const bool stale = s.dirty_state() != S::DirtyState::Clean;
  std::unique_ptr<S> out = clone_structure(s);
  out->node_dicts.fill_from(s.node_dicts, [&](PyObject* d) { return deepcopy_attr_dict_exact(deepcopy, d, memo); });
  WatchCell& watch = out->edge_attr_watch;
  out->edge_dicts.fill_from(s.edge_dicts, [&](PyObject* d) {
    if (attr_dict_values_are_scalars(d, true)) return edge_attr_dict_from_dict(watch, d);
    py::Ref c = deepcopy_attr_dict_exact(deepcopy, items_only(d).get(), memo);
    return edge_attr_dict_from_dict(watch, c.get());
  });
  if (stale && !out->edge_dicts.empty()) out->mark_mirror_dirty();
  return out;
}

// `_native_deepcopy(memo=None)`: the deep verbatim copy as a new object of the class itself.
template <class S, class Clone>
PyObject* native_deepcopy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          Clone&& clone_structure) {
  static const py::Signature sig(qualified_name<S>("_native_deepcopy"), {{"memo"}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    auto state = with_shared_as<S>(self, [&](S& s) {
      py::Ref deepcopy = copy_deepcopy();
      py::Ref memo = a.has(0) && a[0] != Py_None ? py::Ref::borrow(a[0]) : py::checked(PyDict_New());
      return deep_state_verbatim(s, clone_structure, deepcopy.get(), memo.get());
    });
    return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state)).release();
  });
}

// `_qvx_absorb_copy(other)`: `self` takes the full copy (`copy_state`) of `other`, an instance of
// the class. The registration head stays (its switches only ever turn on), and `reset` moves the
// counters on from where they were, so no stamp taken before can match the new contents.
template <class S, class Copy, class Reset>
PyObject* absorb_copy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Copy&& copy_state,
                      Reset&& reset) {
  static const py::Signature sig(qualified_name<S>("_qvx_absorb_copy"), {{"other", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) {
      if (!is_binding<S>(a[0])) py::argument_error("other", py::cannot_convert(a[0], BindingClass<S>::name));
      auto* other = reinterpret_cast<BindingObject<S>*>(a[0]);
      std::unique_ptr<S> built;
      {
        py::SharedBorrow b(other->borrow);
        built = copy_state(*other->state);
      }
      reset(s, qvx::runtime::RuntimePolicy(built->inner.mode()));
      s.adopt_contents(*built);
    });
    Py_RETURN_NONE;
  });
}

// Display objects of the kept nodes, then the live dicts of the kept nodes and edges: converted
// into the new store (it holds what the source's store held) and mirrored by dicts of its own.
template <class S>
void adopt_live_dicts(S& s, S& out) {
  const std::vector<std::string_view> names = out.inner.nodes();
  // The source's lazy integer range shows the same integers for the nodes kept; every other node
  // gets the source's display object as an entry.
  out.lazy_int_node_stop = s.lazy_int_node_stop;
  for (std::string_view key : names) {
    if (auto it = s.node_key_map.find(key); it != s.node_key_map.end())
      out.node_key_map.emplace(key, it->second);
    else if (!s.is_lazy_int_key(key))
      out.node_key_map.emplace(key, s.py_node_key(key));
  }
  if (!s.node_dicts.empty()) {
    for (std::string_view key : names) {
      py::Ref live = s.by_key(s.node_dicts, key);
      if (!live) continue;
      auto [map, mirror] = py_dict_to_attr_map_with_mirror(live.get());
      out.inner.replace_node_attrs(key, std::move(map));
      if (auto slot = out.slot_of(key)) out.node_dicts.put(*slot, mirror.get());
    }
  }
  // An empty dict over an empty stored map is left out: the new graph makes the same one on first
  // use (a pass over an attribute-free graph that hands out the edge dicts leaves one per edge).
  // An edge with an endpoint left out is passed over by its endpoints' slots before its dict is
  // read: the dicts lie scattered, and most of them belong to edges the new graph lacks.
  const auto& stored = s.inner.edge_store();
  std::vector<bool> kept_slot(s.inner.node_table().slot_count(), false);
  for (std::string_view key : names)
    if (auto slot = s.slot_of(key)) kept_slot[*slot] = true;
  const auto leaves = [&](std::size_t pos) {
    if (pos >= stored.size()) return false;
    const auto [a, b] = stored.key_at_position(pos);
    return a >= kept_slot.size() || b >= kept_slot.size() || !kept_slot[a] || !kept_slot[b];
  };
  std::vector<std::size_t> within;
  s.edge_dicts.for_each([&](std::size_t pos, PyObject*) {
    if (!leaves(pos)) within.push_back(pos);
  });
  constexpr std::size_t kAhead = 16;
  std::vector<std::pair<std::size_t, py::Ref>> kept;
  for (std::size_t i = 0; i < within.size(); ++i) {
    if (i + kAhead < within.size()) __builtin_prefetch(s.edge_dicts.at(within[i + kAhead]));
    const std::size_t pos = within[i];
    PyObject* d = s.edge_dicts.at(pos);
    if (PyDict_GET_SIZE(d) == 0 && pos < stored.size() && stored.at_position(pos).second.empty()) continue;
    kept.emplace_back(pos, py::Ref::borrow(d));
  }
  for (const auto& [pos, d] : kept) {
    auto [u, v] = s.inner.edge_names_at(pos);
    auto at = out.inner.edge_position(u, v);
    if (!at) continue;
    auto [map, nd] = converted_edge_dict(out, d.get());
    out.inner.replace_edge_attrs_at(*at, std::move(map));
    out.edge_dicts.put(*at, nd.get());
  }
}

// The store induced on `order` (distinct dense indices) in one piece, with the kept live dicts;
// `finish(s, out)` carries the overrides the class keeps.
template <class S, class Finish>
std::unique_ptr<S> induced_state(S& s, const std::vector<std::uint64_t>& order, Finish&& finish) {
  auto out = empty_like(s);
  out->inner = s.inner.induced_subgraph_copy(order, s.inner.runtime_policy().clone());
  adopt_live_dicts(s, *out);
  finish(s, *out);
  return out;
}

// The dense indices of the nodes of the graph that `nodes` names, in the graph's node order; items
// that name no node are passed over.
template <class S>
std::vector<std::uint64_t> kept_in_node_order(S& s, PyObject* nodes) {
  const auto& table = s.inner.node_table();
  std::vector<bool> kept(table.live_count(), false);
  py::for_each_item(nodes, [&](PyObject* n) {
    NodeKeyBuffer buf;
    if (auto i = table.index_of(node_key_to_string_inline(n, buf))) kept[*i] = true;
  });
  std::vector<std::uint64_t> order;
  for (std::uint64_t i = 0; i < kept.size(); ++i)
    if (kept[i]) order.push_back(i);
  return order;
}

// The dense indices of the nodes `order` names, each once at its first place; ValueError for a node
// the graph lacks.
template <class S>
std::vector<std::uint64_t> induced_order(S& s, PyObject* order) {
  const auto& table = s.inner.node_table();
  std::vector<bool> placed(table.live_count(), false);
  std::vector<std::uint64_t> out;
  py::for_each_item(order, [&](PyObject* n) {
    NodeKeyBuffer buf;
    auto i = table.index_of(node_key_to_string_inline(n, buf));
    if (!i) qvx::value_error("induced subgraph order contains a node absent from the graph");
    if (placed[*i]) return;
    placed[*i] = true;
    out.push_back(*i);
  });
  return out;
}

// `_native_induced_subgraph_copy(order)`: the induced copy as a new object of the class itself.
template <class S, class Finish>
PyObject* native_induced_subgraph_copy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                                       Finish&& finish) {
  static const py::Signature sig(qualified_name<S>("_native_induced_subgraph_copy"), {{"order", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    auto state = with_shared_as<S>(self, [&](S& s) { return induced_state(s, induced_order(s, a[0]), finish); });
    return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state)).release();
  });
}

}  // namespace copies

}  // namespace qvx::python
