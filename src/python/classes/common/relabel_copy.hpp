#pragma once
// The relabelled copy, one body for every graph class: a new graph of the class itself with the
// nodes renamed through a dict, built the way a copy is (stored maps cloned, dicts copied dict to
// dict). Mappings whose result depends on the order of merging nodes are declined (None), and so
// is a graph whose rows show objects of their own (`has_overrides(s)`, given by the class). The
// source's write log is drained first: a source whose store may lag gives a copy whose dicts all
// count as written. Included by the files that build the type tables.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/node_order.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"

namespace qvx::python::relabel {

namespace detail {

using qvx::runtime::AttrMap;

struct Renamed {
  std::vector<std::string> keys;  // by dense index
  std::vector<py::Ref> shown;
};

// The new key and display object of every node, or none when the mapping sends a node to None, to
// an unhashable value, or two nodes to one key (also a mapped node onto an unmapped one).
template <class S>
std::optional<Renamed> rename_walk(S& s, PyObject* mapping) {
  const std::vector<std::string_view> names = s.inner.nodes();
  Renamed r;
  r.keys.reserve(names.size());
  r.shown.reserve(names.size());
  std::vector<bool> mapped(names.size(), false);
  std::vector<std::size_t> mapped_at;
  for (std::size_t i = 0; i < names.size(); ++i) {
    py::Ref d = s.py_node_key(names[i]);
    py::Ref t = py::Ref::borrow(PyDict_GetItemWithError(mapping, d.get()));
    if (!t) {
      if (PyErr_Occurred()) py::throw_already_set();
      r.keys.emplace_back(names[i]);
      r.shown.push_back(std::move(d));
      continue;
    }
    if (t.get() == Py_None) return std::nullopt;
    if (PyObject_Hash(t.get()) == -1) {  // the caller's own path reports it
      PyErr_Clear();
      return std::nullopt;
    }
    r.keys.push_back(node_key_to_string(t.get()));
    r.shown.push_back(std::move(t));
    mapped[i] = true;
    mapped_at.push_back(i);
  }
  // Unmapped nodes keep distinct keys; a renamed one must meet neither another renamed one nor a
  // node that keeps its key.
  std::unordered_map<std::string_view, std::size_t> taken;
  taken.reserve(mapped_at.size());
  const auto& table = s.inner.node_table();
  for (std::size_t i : mapped_at) {
    if (!taken.emplace(r.keys[i], i).second) return std::nullopt;
    if (auto j = table.index_of(r.keys[i]); j && !mapped[*j]) return std::nullopt;
  }
  return r;
}

template <class S>
std::unique_ptr<S> relabel_state(S& s, Renamed&& r) {
  s.drain_edge_attr_watch();
  const bool stale = s.dirty_state() != S::DirtyState::Clean;
  auto out = std::make_unique<S>(s.inner.runtime_policy().clone());
  const std::size_t n = r.keys.size();
  // Node attributes from the live dict where there is one (it is what the node holds), else stored.
  std::vector<std::pair<std::string, AttrMap>> items;
  items.reserve(n);
  std::vector<std::pair<std::size_t, py::Ref>> node_cells;
  const auto& table = s.inner.node_table();
  const auto& maps = s.inner.node_attr_maps();
  std::size_t dense = 0;
  each_slot_in_node_order(table, [&](std::uint64_t slot) {
    if (PyObject* live = s.node_dicts.at(slot)) {
      items.emplace_back(std::move(r.keys[dense]), py_dict_to_attr_map(live));
      node_cells.emplace_back(dense, plain_dict_copy(live));
    } else {
      items.emplace_back(std::move(r.keys[dense]), maps[slot]);
    }
    ++dense;
  });
  // The new keys are distinct, so node i of the source is node i of the copy.
  out->inner.extend_nodes_with_attrs_unrecorded(std::move(items));
  for (auto& [i, d] : node_cells) out->node_dicts.put(i, d.get());

  const auto walk = s.inner.dense_edges_with_positions();
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
  edges.reserve(walk.size());
  std::vector<std::pair<std::size_t, py::Ref>> edge_cells;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const auto& e = walk[i];
    edges.emplace_back(e.u, e.v, AttrMap());
    if (PyObject* live = s.edge_dicts.at(e.pos))
      edge_cells.emplace_back(i, edge_attr_dict_from_dict(out->edge_attr_watch, live));
  }
  copy_walk_maps(s.inner, walk, edges);
  out->inner.extend_index_attr_edges_unrecorded(std::move(edges));
  for (auto& [i, d] : edge_cells) out->edge_dicts.put(i, d.get());

  const std::vector<std::string_view> names = out->inner.nodes();
  out->node_key_map.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out->node_key_map.emplace(names[i], std::move(r.shown[i]));
  out->graph_attrs = plain_dict_copy(s.graph_attrs.get());
  // The stored edge maps are the source's: as far behind the copied dicts as the source's are.
  if (stale && !out->edge_dicts.empty()) out->mark_mirror_dirty();
  return out;
}

}  // namespace detail

// `_native_relabel_copy(mapping)`: the relabelled copy, or None where it is declined.
template <class S, class HasOverrides>
PyObject* native_relabel_copy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                              HasOverrides&& has_overrides) {
  static const py::Signature sig(qualified_name<S>("_native_relabel_copy"), {{"mapping", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    auto state = with_shared_as<S>(self, [&](S& s) -> std::unique_ptr<S> {
      if (!PyDict_Check(a[0])) py::argument_error("mapping", py::cannot_convert(a[0], "PyDict"));
      if (has_overrides(s)) return nullptr;
      std::optional<detail::Renamed> r = detail::rename_walk(s, a[0]);
      if (!r) return nullptr;
      return detail::relabel_state(s, std::move(*r));
    });
    if (!state) Py_RETURN_NONE;
    return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state)).release();
  });
}

}  // namespace qvx::python::relabel
