// Graphs derived from a MultiGraph beside its copies: the directed conversions (`to_directed`,
// `_native_to_directed_deepcopy`) and the deep copy `_native_to_undirected_deepcopy`. Results are
// always of the base classes.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/detail/keyed_replay.hpp"
#include "classes/fail_closed.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/common/multi_derived_methods.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/multi_native_copies.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using S = PyMultiGraph;
using D = PyMultiDiGraph;

PyTypeObject* multidigraph_type() { return py::type_object(BindingClass<D>::id); }

// Whether `x` is exactly the int of internal key k: display_key makes that int for an arc that keeps
// no display key of its own, so such an arc of a new graph keeps none.
bool shows_its_own_int(PyObject* x, std::uint64_t k) noexcept {
  return PyLong_CheckExact(x) && public_edge_key_is_internal(x, k);
}

// Every arc of `out` (built by replay_multigraph_both_ways, which gave `pairs`) shows its source
// edge's display key: the source's own, else the int of the source's key. An arc whose shown key is
// the int of its new key keeps no entry (display_key makes it); the others' records are distinct
// (one per arc), in the order the arcs were added (an edge's first arc, then its reverse), so the
// map is filled in one pass.
void fill_both_ways_display_keys(S& s, D& out, const std::vector<qvx_classes::detail::BothWaysPair>& pairs,
                                 bool keys_kept) {
  using Rec = MultiEdgeRecord;
  // Every source key is its edge's new key and shows as its int: no arc keeps an entry, and nothing
  // is due for the flag rule.
  if (keys_kept && s.keys.edge_py_keys.empty()) return;
  std::vector<std::pair<Rec, py::Ref>> shown_keys;
  const auto& store = s.inner.edge_store();
  const bool source_keys = !s.keys.edge_py_keys.empty();
  for (const auto& p : pairs) {
    const auto& [pair, cell] = store.at_position(p.source);
    std::uint64_t key = 0;
    cell.for_each([&](std::uint64_t k, const qvx::runtime::AttrMap&) {
      PyObject* x = source_keys ? s.keys.find_slots(s.keys.edge_py_keys, pair.first, pair.second, k) : nullptr;
      const std::uint64_t q = key++;
      if (x == nullptr && k == q) return;
      py::Ref shown = x != nullptr ? py::Ref::borrow(x) : py::checked(PyLong_FromUnsignedLongLong(k));
      // Both arcs have the edge's new key: the flag rule asks once.
      out.keys.note_edge_key_display(q, shown.get());
      if (shows_its_own_int(shown.get(), q)) return;
      shown_keys.emplace_back(Rec{p.a, p.b, q}, shown);
      if (p.a != p.b) shown_keys.emplace_back(Rec{p.b, p.a, q}, std::move(shown));
    });
  }
  out.keys.edge_py_keys.assign_distinct(std::move(shown_keys));
}

}  // namespace

// `to_directed`: a store with a copy of the source's policy, nodes in node order with their
// attributes, and per keyed edge one directed edge per direction (one for a self-loop) under new
// keys per ordered pair, both directions sharing one live dict when the edge has one. The per-item
// form adds each node and arc in turn; the batch form replays the same adds by index.
std::unique_ptr<D> multigraph_directed_state_per_item(S& s) {
  py::GcPause pause;
  auto out = std::make_unique<D>(s.inner.runtime_policy().clone());
  out->graph_attrs = py::checked(PyDict_Copy(s.graph_attrs.get()));
  out->keys.has_remapped_int_key = s.keys.has_remapped_int_key;
  for (std::string_view n : s.inner.nodes_ordered()) multi_copies::add_source_node(s, *out, n);
  for (const auto& e : s.inner.edges_ordered()) {
    qvx::runtime::AttrMap attrs;
    py::Ref shared;
    if (PyObject* live = s.keys.find(s.keys.edge_py_attrs, e.u, e.v, e.key)) {
      // The live dict is what the edge holds: a name deleted from it is gone.
      auto [map, nd] = converted_edge_dict(*out, live);
      attrs = std::move(map);
      shared = std::move(nd);
    } else if (e.attrs != nullptr) {
      attrs = *e.attrs;
    }
    py::Ref shown = s.py_edge_key_object(e.u, e.v, e.key);
    auto one_way = [&](std::string_view a, std::string_view b) {
      const std::uint64_t q = out->store_add_keyed_edge(a, b, std::nullopt, attrs);
      if (shared) out->keys.edge_py_attrs.insert_or_assign(out->keys.owned(out->keys.record(a, b, q)), shared);
      out->keys.note_edge_key_display(q, shown.get());
      if (!shows_its_own_int(shown.get(), q)) out->keys.record_edge_py_key(a, b, q, shown.get());
    };
    one_way(e.u, e.v);
    if (e.u != e.v) one_way(e.v, e.u);
  }
  return out;
}

std::unique_ptr<D> multigraph_directed_state(S& s) {
  py::GcPause pause;
  // Without live edge dicts the store walk below appends a record per node, then one per arc (an
  // edge's two, a self-loop's one), every one of them `allow` where the policy allows those
  // observations: the source's records their retention drops are never copied then. The count
  // given is a floor (an arc per edge) where that already fills the ledger, the exact one below it.
  // A walk that declines leaves the ledger a plain copy again; any other stop raises, and the new
  // graph goes with its ledger.
  const qvx::runtime::RuntimePolicy& policy = s.inner.runtime_policy();
  const bool walked = s.keys.edge_py_attrs.empty() && policy.allows(0.0) && policy.allows(0.08) && policy.allows(0.22);
  const auto walk_records = [&] {
    const std::uint64_t keys = s.inner.key_total();
    std::uint64_t records = s.inner.node_table().live_count() + keys;
    if (records < policy.decision_log().retained_capacity()) records += keys - s.inner.number_of_selfloops();
    return static_cast<std::size_t>(records);
  };
  auto out = std::make_unique<D>(
      walked ? qvx::runtime::RuntimePolicy(
                   policy.mode(), policy.allowlist(),
                   qvx::runtime::EvidenceLedger::copy_before_allow_run(policy.decision_log(), walk_records()),
                   policy.posterior(), policy.loss_matrix())
             : policy.clone());
  out->graph_attrs = py::checked(PyDict_Copy(s.graph_attrs.get()));
  out->keys.has_remapped_int_key = s.keys.has_remapped_int_key;
  const std::vector<std::string_view> names = s.inner.nodes_ordered();
  // Every node shows as in the source: its display objects go over whole (the lazy ints as lazy
  // ints), where one entry a node made an object and a string per node.
  out->node_key_map = s.node_key_map;
  out->lazy_int_node_stop = s.lazy_int_node_stop;
  std::vector<qvx::runtime::AttrMap> node_maps;
  node_maps.reserve(names.size());
  std::vector<std::pair<std::size_t, py::Ref>> node_mirrors;
  // The table's order lists the nodes' slots in node order (slots freed by removals are taken
  // again by later nodes): the i-th holds names[i], its live dict and its stored map, found without
  // a lookup by name.
  const qvx_classes::MultiNodeTable& table = s.inner.node_table();
  const std::vector<qvx::runtime::AttrMap>& stored = s.inner.node_attr_maps();
  for (const std::uint64_t slot : table.order()) {
    if (slot == qvx_classes::kNoSlot) continue;
    if (slot >= stored.size() || !table.is_live(slot)) qvx::internal_failure("node order lists live slots");
    const std::size_t i = node_maps.size();
    if (i >= names.size()) qvx::internal_failure("the live slots are the nodes");
    if (py::Ref live = s.node_dicts.empty() ? py::Ref() : s.node_dicts.get(slot)) {
      auto [map, mirror] = py_dict_to_attr_map_with_mirror(live.get());
      node_maps.push_back(std::move(map));
      if (mirror) node_mirrors.emplace_back(i, std::move(mirror));
    } else {
      node_maps.push_back(stored[slot]);
    }
  }
  if (node_maps.size() != names.size()) qvx::internal_failure("the live slots are the nodes");
  using Rec = MultiEdgeRecord;
  // Without live edge dicts every arc takes its edge's stored map: the store is written from the
  // source's rows and store alone, and then the display keys from its pairs.
  if (s.keys.edge_py_attrs.empty()) {
    std::vector<qvx_classes::detail::BothWaysPair> pairs;
    bool keys_kept = false;
    // A declined build consumes nothing: the replay below writes the refusal.
    // The display keys read the source's pairs only where the source shows keys of its own.
    const bool sources_needed = !s.keys.edge_py_keys.empty();
    if (out->inner.replay_multigraph_both_ways(names, std::move(node_maps), s.inner, pairs, keys_kept,
                                               sources_needed)) {
      for (const auto& [i, d] : node_mirrors) out->node_dicts.put(i, d.get());
      fill_both_ways_display_keys(s, *out, pairs, keys_kept);
      return out;
    }
    if (walked) out->inner.runtime_policy().decision_log() = policy.decision_log();
  }
  // The edges in the order of edges_ordered(), each by its endpoints' places in node order (the new
  // store's slots) and its slots in the source; a pair's keys come one after another, so the new keys
  // of its arcs count up from 0 along the run.
  const std::vector<bool> keep(names.size(), true);
  const std::vector<qvx_classes::detail::KeptKeyedEdge> edges = s.inner.kept_keyed_edges(keep);
  // An edge with a live dict takes the map converted from it; the others, their stored maps.
  std::vector<std::pair<std::size_t, qvx::runtime::AttrMap>> converted;
  struct ArcDicts {
    std::size_t edge;
    py::Ref shared;
  };
  std::vector<ArcDicts> shared;
  std::vector<std::uint64_t> new_key(edges.size());
  std::vector<std::uint8_t> flipped(edges.size());  // whether the arc v -> u goes in first
  const bool live_dicts = !s.keys.edge_py_attrs.empty();
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto& e = edges[i];
    const bool run_goes_on = i > 0 && edges[i - 1].u == e.u && edges[i - 1].v == e.v;
    new_key[i] = run_goes_on ? new_key[i - 1] + 1 : 0;
    if (PyObject* live = live_dicts ? s.keys.find_slots(s.keys.edge_py_attrs, e.su, e.sv, e.key) : nullptr) {
      // The live dict is what the edge holds: a name deleted from it is gone.
      auto [map, nd] = converted_edge_dict(*out, live);
      converted.emplace_back(i, std::move(map));
      shared.push_back({i, std::move(nd)});
    }
    // edges_ordered() names the lesser name first: that arc goes in first (one comparison a pair).
    flipped[i] = run_goes_on ? flipped[i - 1] : names[e.v] < names[e.u];
  }
  try {
    // The rows come straight from the source's; only an edge the gate refuses takes the replay
    // arc by arc, which writes the refusal.
    // A declined replay consumes nothing: the maps are still there for the replay arc by arc.
    if (!out->inner.replay_both_ways(names, std::move(node_maps), s.inner, edges, flipped, std::move(converted))) {
      std::vector<qvx_classes::detail::ReplayedKeyedEdge> arcs;
      arcs.reserve(2 * edges.size());
      std::size_t r = 0;
      for (std::size_t i = 0; i < edges.size(); ++i) {
        const auto& e = edges[i];
        const bool own = r < converted.size() && converted[r].first == i;
        qvx::runtime::AttrMap attrs = own ? std::move(converted[r++].second) : *e.attrs;
        const std::uint64_t a = flipped[i] ? e.v : e.u, b = flipped[i] ? e.u : e.v;
        arcs.push_back({a, b, new_key[i], attrs});
        if (a != b) arcs.push_back({b, a, new_key[i], std::move(attrs)});
      }
      out->inner.replay_inserts(names, std::move(node_maps), std::move(arcs));
    }
  } catch (const qvx_classes::FailClosed& e) {
    qvx::throw_error(qvx::ErrorKind::GraphError, e.what());
  }
  for (const auto& [i, d] : node_mirrors) out->node_dicts.put(i, d.get());
  // The new store's slot of a node is its place in node order.
  const auto first_arc = [&](std::size_t i) {
    const auto& e = edges[i];
    return flipped[i] ? std::pair{e.v, e.u} : std::pair{e.u, e.v};
  };
  for (const auto& [i, d] : shared) {
    const auto [a, b] = first_arc(i);
    out->keys.edge_py_attrs.insert_or_assign(Rec{a, b, new_key[i]}, d);
    if (a != b) out->keys.edge_py_attrs.insert_or_assign(Rec{b, a, new_key[i]}, d);
  }
  // Every arc shows its edge's display key; an arc whose shown key is the int of its new key keeps
  // no entry, the others' records are distinct (one per arc), so the map is filled in one pass. The
  // source's record is loaded some edges ahead.
  std::vector<std::pair<Rec, py::Ref>> shown_keys;
  constexpr std::size_t kKeysAhead = 8;
  const bool source_keys = !s.keys.edge_py_keys.empty();
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto& e = edges[i];
    if (source_keys && i + kKeysAhead < edges.size()) {
      const auto& f = edges[i + kKeysAhead];
      s.keys.edge_py_keys.prefetch(s.keys.record_slots(f.su, f.sv, f.key));
    }
    const auto [a, b] = first_arc(i);
    PyObject* x = source_keys ? s.keys.find_slots(s.keys.edge_py_keys, e.su, e.sv, e.key) : nullptr;
    if (x == nullptr && e.key == new_key[i]) continue;
    py::Ref shown = x != nullptr ? py::Ref::borrow(x) : py::checked(PyLong_FromUnsignedLongLong(e.key));
    // Both arcs have the edge's new key: the flag rule asks once.
    out->keys.note_edge_key_display(new_key[i], shown.get());
    if (shows_its_own_int(shown.get(), new_key[i])) continue;
    shown_keys.emplace_back(Rec{a, b, new_key[i]}, shown);
    if (a != b) shown_keys.emplace_back(Rec{b, a, new_key[i]}, std::move(shown));
  }
  out->keys.edge_py_keys.assign_distinct(std::move(shown_keys));
  return out;
}

namespace {

// `_native_to_directed_deepcopy`: a store with a fresh policy, the nodes in one batch, then for every
// node, neighbour in row order and key in key order the directed edge under the same key, in one
// batch; each direction with a deep copy of its own.
std::unique_ptr<D> deep_directed_state(S& s, PyObject* deepcopy) {
  py::GcPause pause;
  auto out = std::make_unique<D>(qvx::runtime::RuntimePolicy(s.inner.mode()));
  out->graph_attrs = deepcopy_attr_dict(deepcopy, s.graph_attrs.get());
  out->keys.has_remapped_int_key = s.keys.has_remapped_int_key;
  const std::vector<std::string_view> names = s.inner.nodes_ordered();
  std::vector<std::pair<std::string, qvx::runtime::AttrMap>> nodes;
  std::vector<py::Ref> node_mirrors;
  nodes.reserve(names.size());
  for (std::string_view n : names) {
    out->node_key_map.emplace(std::string(n), s.py_node_key(n));
    py::Ref mirror;
    qvx::runtime::AttrMap attrs;
    if (py::Ref live = s.by_key(s.node_dicts, n)) {
      auto [map, m] = deepcopy_attr_dict_to_map(deepcopy, live.get());
      attrs = std::move(map);
      mirror = std::move(m);
    } else if (const qvx::runtime::AttrMap* stored = s.inner.node_attrs(n)) {
      attrs = *stored;
    }
    nodes.emplace_back(std::string(n), std::move(attrs));
    node_mirrors.push_back(std::move(mirror));
  }
  out->inner.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  for (std::size_t i = 0; i < names.size(); ++i)
    if (node_mirrors[i])
      if (auto slot = out->slot_of(names[i])) out->node_dicts.put(*slot, node_mirrors[i].get());
  std::vector<qvx_classes::MultiDiGraph::KeyedEdgeItem> batch;
  for (std::string_view u : names) {
    const auto row = s.inner.neighbors(u);
    if (!row) continue;
    for (std::string_view v : *row) {
      for (std::uint64_t k : s.inner.edge_keys_or_empty(u, v)) {
        qvx::runtime::AttrMap attrs;
        if (PyObject* live = s.keys.find(s.keys.edge_py_attrs, u, v, k)) {
          auto [map, m] = deepcopy_attr_dict_to_map(deepcopy, items_only(live).get());
          attrs = std::move(map);
          out->keys.edge_py_attrs.insert_or_assign(out->keys.owned(out->keys.record(u, v, k)),
                                                   edge_attr_dict_from_dict(out->edge_attr_watch, m.get()));
        } else if (const qvx::runtime::AttrMap* stored = s.inner.edge_attrs(u, v, k)) {
          attrs = *stored;
        }
        out->keys.record_edge_py_key(u, v, k, s.py_edge_key_object(u, v, k).get());
        batch.push_back({std::string(u), std::string(v), k, std::move(attrs)});
      }
    }
  }
  if (!batch.empty()) out->inner.extend_keyed_edges_with_attrs_unrecorded(std::move(batch));
  return out;
}

}  // namespace

namespace multigraph_methods {

PyObject* to_directed(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    auto state = with_shared_as<S>(self, [](S& s) { return multigraph_directed_state(s); });
    return new_binding_object(multidigraph_type(), std::move(state)).release();
  });
}

PyObject* native_to_directed_deepcopy(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    auto state = with_shared_as<S>(self, [](S& s) {
      py::Ref deepcopy = copy_deepcopy();
      return deep_directed_state(s, deepcopy.get());
    });
    return new_binding_object(multidigraph_type(), std::move(state)).release();
  });
}

PyObject* native_to_undirected_deepcopy(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return multi_derived_methods::build_own<S>(self, [](S& s) {
      py::Ref deepcopy = copy_deepcopy();
      return multi_copies::deep_readded_state(s, deepcopy.get());
    });
  });
}

}  // namespace multigraph_methods

}  // namespace qvx::python
