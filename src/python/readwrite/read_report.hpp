#pragma once
// A reader's report as a new Python graph: the hardened warnings issued first (a failing one makes
// no graph), then the store rebuilt under the canonical keys of its `str` nodes with a copy of the
// reader's policy, every node's display object and attribute dict, the edge dicts of the edges
// that carry attributes (the others are made from the store on first use) and the graph dict.
// One template over the binding state, for Graph and DiGraph alike. A staged report (the graph
// not yet in a store) is built in one batch; the per-item conversion, the reference, fills the
// report's store first.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "classes/fail_closed.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/generators/runtime_warnings.hpp"
#include "python/py/ref.hpp"
#include "python/py/types.hpp"
#include "readwrite/engine.hpp"
#include "readwrite/staged_graph.hpp"
#include "runtime/interrupt.hpp"

namespace qvx::python {

template <class S>
using ReportStoreOf = std::remove_cvref_t<decltype(std::declval<S&>().inner)>;

// add_edge with both endpoints known to be in the given slots of a store without holes (whose
// name hashes are then not read).
inline void add_edge_between_slots(qvx_classes::Graph& g, std::string_view u, std::uint64_t su, std::string_view v,
                                   std::uint64_t sv, qvx::runtime::AttrMap attrs) {
  g.add_edge_found(u, 0, su, v, 0, sv, std::move(attrs));
}
inline void add_edge_between_slots(qvx_classes::DiGraph& g, std::string_view u, std::uint64_t su, std::string_view v,
                                   std::uint64_t sv, qvx::runtime::AttrMap attrs) {
  g.add_edge_found(u, su, v, sv, std::move(attrs));
}

// The conversion one node and one edge at a time through add_node and add_edge.
template <class S>
py::Ref py_graph_from_read_report_per_item(qvx::io::ReadReport<ReportStoreOf<S>>&& report) {
  if (report.staged) qvx::io::fill_store_from_staged(report);
  auto& src = report.store;
  if (src.mode() == qvx::runtime::CompatibilityMode::hardened) emit_read_warnings(report.warnings);
  auto state = std::make_unique<S>(src.runtime_policy().clone());
  auto& out = state->inner;
  const std::vector<std::string_view> names = src.node_table().live_names();
  // Canonical keys by dense index: every text of a report is a distinct node, and the new store,
  // filled in that order, has node i in slot i.
  std::vector<std::string> keys;
  keys.reserve(names.size());
  state->node_key_map.reserve(names.size());
  state->node_dicts.reserve(names.size());
  // A pending signal ends the build: the new graph is dropped, nothing else has changed.
  qvx::runtime::InterruptTicker ticker;
  for (std::string_view name : names) {
    ticker.tick();
    py::Ref obj = py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    std::string key = str_node_key(name);
    const qvx::runtime::AttrMap* attrs = src.node_attrs(name);
    py::Ref d = attrs != nullptr ? attr_map_to_py_dict(*attrs, &state->attr_key_names) : py::checked(PyDict_New());
    out.add_node(key, attrs != nullptr ? *attrs : qvx::runtime::AttrMap());
    state->node_key_map.try_emplace(key, std::move(obj));
    state->node_dicts.put(keys.size(), d.get());
    keys.push_back(std::move(key));
  }
  for (const auto& e : src.dense_edges_with_attrs()) {
    ticker.tick();
    const std::size_t before = out.edge_count();
    // The report is consumed: its edge maps move into the new store instead of being copied.
    qvx::runtime::AttrMap attrs =
        e.attrs != nullptr ? std::move(*const_cast<qvx::runtime::AttrMap*>(e.attrs)) : qvx::runtime::AttrMap();
    try {
      add_edge_between_slots(out, keys[e.u], e.u, keys[e.v], e.v, std::move(attrs));
    } catch (const qvx_classes::FailClosed& f) {
      throw runtime_error_from_string(f);
    }
    if (out.edge_count() > before) {
      const qvx::runtime::AttrMap& stored = out.edge_store().at_position(before).second;
      if (stored.empty()) continue;
      py::Ref d = attr_map_to_edge_attr_dict(state->edge_attr_watch, &stored, &state->attr_key_names);
      state->edge_dicts.put(before, d.get());
    }
  }
  if (!report.graph_attrs.empty()) state->graph_attrs = attr_map_to_py_dict(report.graph_attrs);
  return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state));
}

// The same graph, records and revision as the per-item conversion, the undirected store built in one
// batch: names hashed up front, the edge index built in bulk, the records written as runs.
template <class S>
py::Ref py_graph_from_read_report_batch(qvx::io::ReadReport<qvx_classes::Graph>&& report) {
  auto& src = report.store;
  if (src.mode() == qvx::runtime::CompatibilityMode::hardened) emit_read_warnings(report.warnings);
  auto state = std::make_unique<S>(src.runtime_policy().clone());
  const std::vector<std::string_view> names = src.node_table().live_names();
  const std::size_t n = names.size();
  const bool dense_slots = !src.node_table().has_holes();
  std::vector<std::string> keys;
  keys.reserve(n);
  std::vector<qvx::runtime::AttrMap> node_attrs(n);
  std::vector<py::Ref> objs;
  objs.reserve(n);
  state->node_dicts.reserve(n);
  // A pending signal ends the build: the new graph is dropped, nothing else has changed.
  qvx::runtime::InterruptTicker ticker;
  for (std::size_t i = 0; i < n; ++i) {
    ticker.tick();
    const std::string_view name = names[i];
    objs.push_back(py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()))));
    keys.push_back(str_node_key(name));
    const qvx::runtime::AttrMap* attrs = dense_slots ? &src.node_attr_maps()[i] : src.node_attrs(name);
    py::Ref d;
    if (attrs != nullptr && !attrs->empty()) {
      d = attr_map_to_py_dict(*attrs, &state->attr_key_names);
      node_attrs[i] = *attrs;
    } else {
      d = py::checked(PyDict_New());
    }
    state->node_dicts.put(i, d.get());
  }
  std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>> edges;
  bool any_edge_attrs = false;
  for (std::size_t pos = 0; pos < src.edge_store().size() && !any_edge_attrs; ++pos)
    any_edge_attrs = !src.edge_store().at_position(pos).second.empty();
  if (!any_edge_attrs) {
    // No edge holds data: the walk needs no edge-store probe.
    auto walk = src.dense_edge_pairs();
    edges.reserve(walk.size());
    for (const auto& e : walk) {
      ticker.tick();
      edges.emplace_back(e.u, e.v, qvx::runtime::AttrMap());
    }
  } else {
    auto walk = src.dense_edges_with_attrs();
    edges.reserve(walk.size());
    for (const auto& e : walk) {
      ticker.tick();
      // The report is consumed: its edge maps move into the new store instead of being copied.
      edges.emplace_back(e.u, e.v,
                         e.attrs != nullptr ? std::move(*const_cast<qvx::runtime::AttrMap*>(e.attrs))
                                            : qvx::runtime::AttrMap());
    }
  }
  state->node_key_map.put_batch(
      n, [&](std::size_t i) { return std::string_view(keys[i]); }, [&](std::size_t i) { return std::move(objs[i]); });
  auto& out = state->inner;
  try {
    out.add_fresh_nodes_and_edges(std::move(keys), std::move(node_attrs), std::move(edges));
  } catch (const qvx_classes::FailClosed& f) {
    throw runtime_error_from_string(f);
  }
  // A fresh store holds the edges in the order given: position i is the walk's i-th edge.
  const auto& store = out.edge_store();
  for (std::size_t pos = 0; pos < store.size(); ++pos) {
    ticker.tick();
    const qvx::runtime::AttrMap& stored = store.at_position(pos).second;
    if (stored.empty()) continue;
    py::Ref d = attr_map_to_edge_attr_dict(state->edge_attr_watch, &stored, &state->attr_key_names);
    state->edge_dicts.put(pos, d.get());
  }
  if (!report.graph_attrs.empty()) state->graph_attrs = attr_map_to_py_dict(report.graph_attrs);
  return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state));
}

// The same graph, records and revision as the per-item conversion, built in one batch from a staged
// report (Graph and DiGraph alike): each name made once as a Python object, its key and dict, the
// store filled by add_fresh_nodes_and_edges; the edge dicts are left to be made on first use.
template <class S>
py::Ref py_graph_from_staged_report(qvx::io::ReadReport<ReportStoreOf<S>>&& report) {
  auto& src = report.store;
  qvx::io::StagedGraph& g = *report.staged;
  if (src.mode() == qvx::runtime::CompatibilityMode::hardened) emit_read_warnings(report.warnings);
  auto state = std::make_unique<S>(src.runtime_policy().clone());
  const std::size_t n = g.names.size();
  std::vector<qvx::runtime::AttrMap> node_attrs = std::move(g.node_attrs);
  node_attrs.resize(n);
  std::vector<std::string> keys;
  keys.reserve(n);
  std::vector<py::Ref> objs;
  objs.reserve(n);
  state->node_dicts.reserve(n);
  // A pending signal ends the build: the new graph is dropped, nothing else has changed.
  qvx::runtime::InterruptTicker ticker;
  for (std::size_t i = 0; i < n; ++i) {
    ticker.tick();
    const std::string_view name = g.names[i];
    objs.push_back(py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()))));
    keys.push_back(str_node_key(name));
    py::Ref d = node_attrs[i].empty() ? py::checked(PyDict_New())
                                      : attr_map_to_py_dict(node_attrs[i], &state->attr_key_names);
    state->node_dicts.put(i, d.get());
  }
  state->node_key_map.put_batch(
      n, [&](std::size_t i) { return std::string_view(keys[i]); }, [&](std::size_t i) { return std::move(objs[i]); });
  auto& out = state->inner;
  try {
    if constexpr (std::is_same_v<ReportStoreOf<S>, qvx_classes::Graph>) {
      // What the reader learnt of the maps while it made them spares the build a read of each.
      out.add_fresh_nodes_and_edges(std::move(keys), std::move(node_attrs), std::move(g.edges),
                                    {g.edge_maps_checked, g.edge_map_counts});
    } else {
      out.add_fresh_nodes_and_edges(std::move(keys), std::move(node_attrs), std::move(g.edges));
    }
  } catch (const qvx_classes::FailClosed& f) {
    throw runtime_error_from_string(f);
  }
  // No edge dict is made here: each is made from its stored map on first use, as a copy's are.
  if (!report.graph_attrs.empty()) state->graph_attrs = attr_map_to_py_dict(report.graph_attrs);
  return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state));
}

// A DiGraph report filled the usual way, staged from its store: names borrowed from it, the maps
// moved out, the edges in its source-major walk.
inline void stage_from_store(qvx::io::ReadReport<qvx_classes::DiGraph>& report) {
  auto& src = report.store;
  qvx::io::StagedGraph& g = report.staged.emplace();
  g.names = src.node_table().live_names();
  g.node_attrs.reserve(g.names.size());
  for (std::string_view name : g.names) {
    const qvx::runtime::AttrMap* attrs = src.node_attrs(name);
    g.node_attrs.push_back(attrs != nullptr ? *attrs : qvx::runtime::AttrMap());
  }
  const auto walk = src.dense_edges_with_attrs();
  g.edges.reserve(walk.size());
  for (const auto& e : walk)
    g.edges.emplace_back(e.u, e.v,
                         e.attrs != nullptr ? std::move(*const_cast<qvx::runtime::AttrMap*>(e.attrs))
                                            : qvx::runtime::AttrMap());
}

template <class S>
py::Ref py_graph_from_read_report(qvx::io::ReadReport<ReportStoreOf<S>>&& report) {
  if (report.staged) return py_graph_from_staged_report<S>(std::move(report));
  if constexpr (std::is_same_v<ReportStoreOf<S>, qvx_classes::Graph>) {
    return py_graph_from_read_report_batch<S>(std::move(report));
  } else {
    stage_from_store(report);
    return py_graph_from_staged_report<S>(std::move(report));
  }
}

}  // namespace qvx::python
