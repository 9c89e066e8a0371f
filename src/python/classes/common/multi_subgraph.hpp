#pragma once
// Graphs made of some of a multigraph's nodes and keyed edges, written once over the keyed state:
// `subgraph` (the graph induced by some nodes) and `edge_subgraph` (the graph of some keyed edges
// and their endpoints). The new graph is independent of its source: a store carrying a copy of the
// source's policy and ledger, its own live dicts, the source's display objects and display keys.
// Attributes come from the source's live dicts where it has them and from its store otherwise, so
// nothing held only natively is lost; a store refusal raises before any mirror entry is made.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "classes/detail/keyed_replay.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/fail_closed.hpp"
#include "python/classes/common/edge_subgraph.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/iterate.hpp"

namespace qvx::python::multi_subgraph {

// One keyed edge of the source into `out` under the same internal key, with its attributes from
// the live dict or else `stored` (the source's stored map of the edge, null for none) and its
// display key.
template <class S>
void add_source_edge(S& s, S& out, std::string_view u, std::string_view v, std::uint64_t k,
                     const qvx::runtime::AttrMap* stored) {
  PyObject* live = s.keys.find(s.keys.edge_py_attrs, u, v, k);
  if (live != nullptr) {
    auto [map, nd] = converted_edge_dict(out, live);
    out.store_add_keyed_edge(u, v, k, std::move(map));
    out.keys.edge_py_attrs.insert_or_assign(out.keys.owned(out.keys.record(u, v, k)), std::move(nd));
  } else {
    out.store_add_keyed_edge(u, v, k, stored ? *stored : qvx::runtime::AttrMap{});
  }
  multi_copies::copy_display_key(s, out, u, v, k);
}

template <class S>
std::unique_ptr<S> empty_keyed_like(S& s) {
  auto out = empty_like(s);
  out->keys.has_remapped_int_key = s.keys.has_remapped_int_key;
  return out;
}

// As empty_keyed_like, with the policy's ledger left empty: the caller puts the copy of the
// source's ledger in once it knows the records that follow it (most of them may go unread).
template <class S>
std::unique_ptr<S> empty_keyed_like_without_records(S& s) {
  const qvx::runtime::RuntimePolicy& p = s.inner.runtime_policy();
  auto out = std::make_unique<S>(
      qvx::runtime::RuntimePolicy(p.mode(), p.allowlist(), qvx::runtime::EvidenceLedger(), p.posterior(), p.loss_matrix()));
  out->graph_attrs = plain_dict_copy(s.graph_attrs.get());
  out->keys.has_remapped_int_key = s.keys.has_remapped_int_key;
  return out;
}

// The store's replay with its refusal raised as add_edge raises it.
template <class Store>
void replay_or_raise(Store& store, const std::vector<std::string_view>& names,
                     std::vector<qvx::runtime::AttrMap>&& node_maps,
                     std::vector<qvx_classes::detail::ReplayedKeyedEdge>&& edges) {
  try {
    if constexpr (std::is_void_v<decltype(store.replay_inserts(names, std::move(node_maps), std::move(edges)))>) {
      store.replay_inserts(names, std::move(node_maps), std::move(edges));
    } else if (auto refused = store.replay_inserts(names, std::move(node_maps), std::move(edges))) {
      qvx::throw_error(qvx::ErrorKind::GraphError, refused->display());
    }
  } catch (const qvx_classes::FailClosed& e) {
    qvx::throw_error(qvx::ErrorKind::GraphError, e.what());
  }
}

// The graph induced by the nodes of `nodes` the source holds, in the source's node order, with
// every keyed edge among them in the edge walk's order: what adding them one by one would build,
// replayed by the store by index. The items are read in that order, each edge's attributes
// converted before the next is read, and reading stops at an edge the store would refuse, so a
// failure is the one the adds would meet first. `carry_cells(out)` brings the source's row display
// objects over.
template <class S, class Cells>
std::unique_ptr<S> induced_state(S& s, PyObject* nodes, Cells&& carry_cells) {
  using qvx::runtime::AttrMap;
  const std::vector<std::uint64_t> order = copies::kept_in_node_order(s, nodes);
  py::GcPause pause;  // one new dict per live dict kept, none of them garbage
  auto out = empty_keyed_like_without_records(s);
  const std::vector<std::string_view> names = s.inner.nodes_ordered();
  std::vector<bool> kept(names.size(), false);
  std::vector<std::string_view> kept_names;
  std::vector<AttrMap> node_maps;
  std::vector<std::pair<std::uint64_t, py::Ref>> node_mirrors;  // by the slot the replay gives: the place
  kept_names.reserve(order.size());
  node_maps.reserve(order.size());
  // The source's lazy integer range shows the same integers for the nodes kept, so only the others
  // take a display entry, all put in one batch (the new map holds none yet, and the names are
  // distinct).
  out->lazy_int_node_stop = s.lazy_int_node_stop;
  std::vector<std::pair<std::string_view, py::Ref>> shown_nodes;
  for (std::uint64_t i : order) {
    kept[i] = true;
    const std::string_view key = names[i];
    auto shown = s.node_key_map.empty() ? s.node_key_map.end() : s.node_key_map.find(key);
    if (shown != s.node_key_map.end())
      shown_nodes.emplace_back(key, shown->second);
    else if (!s.is_lazy_int_key(key))
      shown_nodes.emplace_back(key, s.py_node_key(key));
    std::pair<AttrMap, py::Ref> attrs;
    if (py::Ref live = s.by_key(s.node_dicts, key)) {
      attrs = py_dict_to_attr_map_with_mirror(live.get());
    } else if (const AttrMap* stored = s.inner.node_attrs(key)) {
      attrs.first = *stored;
    }
    if (attrs.second) node_mirrors.emplace_back(kept_names.size(), std::move(attrs.second));
    kept_names.push_back(key);
    node_maps.push_back(std::move(attrs.first));
  }
  out->node_key_map.put_new_batch(
      shown_nodes.size(), [&](std::size_t j) { return shown_nodes[j].first; },
      [&](std::size_t j) noexcept { return std::move(shown_nodes[j].second); });
  std::vector<qvx_classes::detail::KeptKeyedEdge> walk;
  if (!order.empty()) walk = s.inner.kept_keyed_edges(kept);
  std::vector<qvx_classes::detail::ReplayedKeyedEdge> edges;
  edges.reserve(walk.size());
  std::vector<std::pair<std::size_t, py::Ref>> dicts;  // by walk index
  std::vector<std::pair<std::size_t, PyObject*>> shown;  // display keys, by walk index
  // The stored maps lie in store order, not walk order: each map's handle is loaded some edges
  // ahead, then through it the body its copy reads.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    if (i + 2 * kAhead < walk.size()) __builtin_prefetch(walk[i + 2 * kAhead].attrs);
    if (i + kAhead < walk.size()) walk[i + kAhead].attrs->prefetch_body();
    const auto& e = walk[i];
    AttrMap attrs;
    if (PyObject* live = s.keys.find_slots(s.keys.edge_py_attrs, e.su, e.sv, e.key)) {
      auto [map, nd] = converted_edge_dict(*out, live);
      attrs = std::move(map);
      dicts.emplace_back(i, std::move(nd));
    } else {
      attrs = *e.attrs;
    }
    if (PyObject* x = s.keys.find_slots(s.keys.edge_py_keys, e.su, e.sv, e.key)) shown.emplace_back(i, x);
    // Distinct kept indices name distinct nodes: the self-loop test needs no name comparison.
    const bool refused = qvx_classes::detail::edge_would_be_refused(out->inner.runtime_policy(), attrs, e.u == e.v);
    edges.push_back(qvx_classes::detail::ReplayedKeyedEdge{e.u, e.v, e.key, std::move(attrs)});
    if (refused) break;  // the replay raises here, as the adds would
  }
  {
    // The replay records each node, then each edge placed; when all of them allow, the source's
    // records their retention drops are never copied. A replay that stops short raises, and the
    // new graph goes with its ledger.
    qvx::runtime::RuntimePolicy& policy = out->inner.runtime_policy();
    qvx::runtime::EvidenceLedger& log = policy.decision_log();
    if (log.records().size() != 0 || log.retired_records() != 0)
      qvx::internal_failure("a new graph's ledger holds no records before its replay");
    const bool all_allow = policy.allows(0.0) && policy.allows(0.08) && policy.allows(0.22);
    const std::size_t run = all_allow ? kept_names.size() + edges.size() : 0;
    log = qvx::runtime::EvidenceLedger::copy_before_allow_run(s.inner.runtime_policy().decision_log(), run);
  }
  replay_or_raise(out->inner, kept_names, std::move(node_maps), std::move(edges));
  for (const auto& [slot, mirror] : node_mirrors) out->node_dicts.put(slot, mirror.get());
  for (auto& [i, nd] : dicts)
    out->keys.edge_py_attrs.insert_or_assign(out->keys.record_slots(walk[i].u, walk[i].v, walk[i].key), std::move(nd));
  for (const auto& [i, x] : shown) out->keys.record_edge_py_key_at(out->keys.record_slots(walk[i].u, walk[i].v, walk[i].key), x);
  carry_cells(*out);
  return out;
}

// One item of edge_subgraph's argument: the pair's texts and, for a keyed item, the key it names
// (none when it names no edge of the pair).
struct EdgeItem {
  std::string u, v;
  bool keyed = false;
  std::optional<std::uint64_t> key;
};

// The graph of the keyed edges `edges` names: (u, v) items name every edge of the pair, (u, v, key)
// items the one edge under that key, or none when no edge of the pair has it. Items are all read
// before anything is built; pairs the source lacks are skipped. Nodes come in the order they first
// appear as endpoints, then take their attributes in that order.
template <class S, class Cells>
std::unique_ptr<S> edge_subgraph_state(S& s, PyObject* edges, Cells&& carry_cells) {
  std::vector<EdgeItem> items;
  py::for_each_item(edges, [&](PyObject* e) {
    if (!PyTuple_Check(e)) qvx::type_error("each edge must be a tuple");
    py::Ref ru = py::checked(PySequence_GetItem(e, 0));
    py::Ref rv = py::checked(PySequence_GetItem(e, 1));
    ensure_hashable_unless_scalar(ru.get());
    ensure_hashable_unless_scalar(rv.get());
    EdgeItem item{node_key_to_string(ru.get()), node_key_to_string(rv.get()), false, std::nullopt};
    if (PyTuple_GET_SIZE(e) >= 3) {
      item.keyed = true;
      item.key = resolve_edge_key(s, item.u, item.v, PyTuple_GET_ITEM(e, 2));
    }
    items.push_back(std::move(item));
  });
  auto out = empty_keyed_like(s);
  std::vector<std::string> endpoints;
  std::unordered_set<std::string> seen;
  auto note = [&](const std::string& n) {
    if (seen.insert(n).second) endpoints.push_back(n);
  };
  for (const EdgeItem& item : items) {
    if (item.keyed && !item.key) continue;
    for (std::uint64_t k : s.inner.edge_keys_or_empty(item.u, item.v)) {
      if (item.key && *item.key != k) continue;
      note(item.u);
      note(item.v);
      add_source_edge(s, *out, item.u, item.v, k, s.inner.edge_attrs(item.u, item.v, k));
    }
  }
  for (const std::string& n : endpoints) multi_copies::add_source_node(s, *out, n);
  carry_cells(*out);
  return out;
}

}  // namespace qvx::python::multi_subgraph
