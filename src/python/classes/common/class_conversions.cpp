// The stagings of class_conversions.hpp.

#include "python/classes/common/class_conversions.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/digraph_undirected_pairing.hpp"
#include "classes/graph_store.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/multigraph_store.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python::class_conversions {

namespace {

using qvx::runtime::AttrMap;

// Which live node dicts of the source the target mirrors by a dict of its own.
enum class NodeDicts { NotPlain, Every, NonEmpty };

struct StagedNodes {
  std::vector<std::pair<std::string, AttrMap>> items;    // with `want_items`: name and map, in node order
  std::vector<std::pair<std::uint64_t, AttrMap>> given;  // without: maps from live dicts, by source slot
  std::vector<std::pair<std::uint64_t, py::Ref>> dicts;  // the target's node dicts by dense index
  bool refused = false;
};

void update(PyObject* d, PyObject* from) {
  if (PyDict_Update(d, from) < 0) py::throw_already_set();
}

// The map of a non-empty live dict: the store's when it holds what the dict says, else converted.
AttrMap live_map(PyObject* live, const AttrMap& stored, bool store_current) {
  return store_current ? stored : py_dict_to_attr_map(live);
}

// Every live node of `src` in node order. A live dict is authoritative: an empty one gives the node
// no attributes whatever its stored map holds.
template <class Src>
StagedNodes stage_nodes(Src& src, bool store_current, NodeDicts which, bool want_items) {
  StagedNodes out;
  const auto& table = src.inner.node_table();
  const std::vector<AttrMap>& maps = src.inner.node_attr_maps();
  if (want_items) out.items.reserve(table.live_count());
  std::uint64_t dense = 0;
  for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
    if (!table.is_live(slot)) continue;
    py::Ref live = src.node_dicts.empty() ? py::Ref() : src.node_dicts.get(slot);
    AttrMap map;
    if (live) {
      const bool filled = PyDict_GET_SIZE(live.get()) != 0;
      if (filled) {
        map = live_map(live.get(), maps[slot], store_current);
        if (has_incompatible_attr_key(map)) {
          out.refused = true;
          return out;
        }
      }
      const bool mirrored = which == NodeDicts::Every || (filled && (which == NodeDicts::NonEmpty ||
                                                                      !is_plain_scalar_attr_dict(live.get())));
      if (mirrored) out.dicts.emplace_back(dense, plain_dict_copy(live.get()));
      if (!want_items && !store_current) out.given.emplace_back(slot, map);
    } else if (want_items) {
      map = maps[slot];
    }
    if (want_items) out.items.emplace_back(std::string(*table.name_in_slot(slot)), std::move(map));
    ++dense;
  }
  return out;
}

// The target's display objects are the source's: its entries and its lazy integer range (the target
// holds the same nodes under the same keys).
template <class Src, class Out>
void share_display(const Src& src, Out& out) {
  out.node_key_map = src.node_key_map;
  out.lazy_int_node_stop = src.lazy_int_node_stop;
}

template <class Src, class Out>
std::unique_ptr<Out> start(Src& src) {
  auto out = Out::new_state_for_mode(src.inner.mode());
  out->graph_attrs = plain_dict_copy(src.graph_attrs.get());
  share_display(src, *out);
  return out;
}

template <class Out>
void put_node_dicts(Out& out, const StagedNodes& nodes) {
  // A store built whole holds no holes: a node's slot is its dense index.
  for (const auto& [dense, d] : nodes.dicts) out.node_dicts.put(dense, d.get());
}

// The attributes of an arc or edge of the source: its live dict's (empty for an empty dict, checked
// for the incompatible prefix), else its stored map's. False when refused.
bool edge_map(PyObject* live, const AttrMap& stored, bool store_current, AttrMap& out) {
  if (live == nullptr) {
    out = stored;
    return true;
  }
  if (PyDict_GET_SIZE(live) == 0) return true;
  out = live_map(live, stored, store_current);
  return !has_incompatible_attr_key(out);
}

// A dict with the items of the source's live dict when there is one, else of the map.
void update_from(PyObject* target, PyObject* live, const AttrMap& map, KeyNameCache* keys) {
  if (live != nullptr) {
    update(target, live);
    return;
  }
  py::Ref d = attr_map_to_py_dict(map, keys);
  update(target, d.get());
}

}  // namespace

std::unique_ptr<PyGraph> undirected_from_digraph(PyDiGraph& src, bool store_current) {
  if (!src.row_overrides_empty()) return nullptr;
  py::GcPause pause;
  auto out = start<PyDiGraph, PyGraph>(src);
  StagedNodes nodes = stage_nodes(src, store_current, NodeDicts::NotPlain, true);
  if (nodes.refused) return nullptr;

  // The pairs of the walk with the new store's rows; the walk reads the successor rows' positions,
  // kept on the store for the conversions after this one.
  using qvx_classes::UndirectedPairing;
  UndirectedPairing pairing = qvx_classes::undirected_pairing(src.inner, true, true);
  const auto& store = src.inner.edge_store();
  const std::vector<std::uint64_t>& pair_at = pairing.pair_at;
  constexpr std::uint64_t kRepeat = UndirectedPairing::kRepeat;
  // One item per pair in walk order; the first arcs' stored maps are copied in store order, where
  // they lie in sequence.
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
  edges.reserve(pairing.pairs.size());
  for (const auto& p : pairing.pairs) edges.emplace_back(p.u, p.v, AttrMap());
  {
    constexpr std::size_t kAhead = 8;
    for (std::size_t pos = 0; pos < store.size(); ++pos) {
      if (pos + kAhead < store.size()) {
        store.at_position(pos + kAhead).second.prefetch_body();
        if ((pair_at[pos + kAhead] & kRepeat) == 0) __builtin_prefetch(&edges[pair_at[pos + kAhead]], 1);
      }
      const auto& m = store.at_position(pos).second;
      if ((pair_at[pos] & kRepeat) == 0 && !m.empty()) std::get<2>(edges[pair_at[pos]]) = m;
    }
  }
  // The pairs whose edge needs a dict of the target's, by pair: its dict.
  std::unordered_map<std::size_t, py::Ref> dicts;
  std::vector<std::size_t> dict_order;
  // In walk order: the second arc of a pair (the reverse arc came first) folds its map into the
  // pair's item, as the batch would merge the repeated pair.
  bool merged = false;
  for (const std::uint64_t pos : pairing.walk) {
    const bool second = (pair_at[pos] & kRepeat) != 0;
    const std::size_t at = pair_at[pos] & ~kRepeat;
    PyObject* live = src.edge_dicts.at(pos);
    AttrMap second_map;
    AttrMap& map = second ? second_map : std::get<2>(edges[at]);
    if (second && live == nullptr) map = store.at_position(pos).second;
    if (live != nullptr) {
      const AttrMap& stored = store.at_position(pos).second;
      map = AttrMap();
      if (!edge_map(live, stored, store_current, map)) return nullptr;
    }
    const bool not_plain = live != nullptr && PyDict_GET_SIZE(live) != 0 && !is_plain_scalar_attr_dict(live);
    if (!second) {
      if (not_plain) {
        py::Ref d = new_edge_attr_dict(out->edge_attr_watch);
        update(d.get(), live);
        dicts.emplace(at, std::move(d));
        dict_order.push_back(at);
      }
      continue;
    }
    // A second arc without attributes changes nothing.
    if (map.empty()) continue;
    auto it = dicts.find(at);
    if (it == dicts.end() && not_plain) {
      // Seeded with the first arc's attributes, then merged like the store merges the maps.
      const auto& p = pairing.pairs[at];
      const std::optional<std::size_t> first_pos = src.inner.edge_position_dense(p.u, p.v);
      if (!first_pos) qvx::internal_failure("the first arc of a pair is in the store");
      py::Ref d = new_edge_attr_dict(out->edge_attr_watch);
      update_from(d.get(), src.edge_dicts.at(*first_pos), store.at_position(*first_pos).second, &src.attr_key_names);
      it = dicts.emplace(at, std::move(d)).first;
      dict_order.push_back(at);
    }
    if (it != dicts.end()) update_from(it->second.get(), live, map, &src.attr_key_names);
    if (qvx_classes::detail::merge_into(std::get<2>(edges[at]), std::move(map))) merged = true;
  }
  if (!nodes.items.empty()) out->inner.extend_nodes_with_attrs_unrecorded(std::move(nodes.items));
  if (!edges.empty())
    out->inner.extend_distinct_index_attr_edges_with_rows_unrecorded(std::move(edges), merged, std::move(pairing.rows));
  put_node_dicts(*out, nodes);
  // The new store's edge i is pair i.
  for (const std::size_t at : dict_order) out->edge_dicts.put(at, dicts[at].get());
  return out;
}

std::unique_ptr<PyDiGraph> bidirected_from_graph(PyGraph& src, bool store_current) {
  using qvx_classes::DiGraph;
  if (!src.adj_py_keys.empty()) return nullptr;
  py::GcPause pause;
  auto out = start<PyGraph, PyDiGraph>(src);
  StagedNodes nodes = stage_nodes(src, store_current, NodeDicts::Every, false);
  if (nodes.refused) return nullptr;

  // Both arcs of an edge, each in its owner's row order: the successor rows follow the source's
  // rows, and every predecessor row lists its members in node order.
  const DiGraph::UndirectedArcList arcs = DiGraph::undirected_arcs(src.inner, DiGraph::ArcOrder::RowMajor);
  const auto& store = src.inner.edge_store();
  std::vector<std::pair<std::size_t, AttrMap>> arc_attrs;
  std::vector<std::pair<std::size_t, py::Ref>> arc_dicts;
  if (!src.edge_dicts.empty()) {
    for (std::size_t i = 0; i < arcs.size(); ++i) {
      PyObject* live = src.edge_dicts.at(arcs[i].edge);
      if (live == nullptr) continue;
      AttrMap map;
      if (!edge_map(live, store.at_position(arcs[i].edge).second, store_current, map)) return nullptr;
      if (PyDict_GET_SIZE(live) != 0 && !is_plain_scalar_attr_dict(live)) {
        // One dict per arc: a write to one arc must not show on the other.
        py::Ref d = new_edge_attr_dict(out->edge_attr_watch);
        update(d.get(), live);
        arc_dicts.emplace_back(i, std::move(d));
      }
      if (!store_current) arc_attrs.emplace_back(i, std::move(map));
    }
  }
  out->inner = DiGraph::from_undirected(src.inner, arcs, std::move(nodes.given), std::move(arc_attrs),
                                        qvx::runtime::RuntimePolicy(src.inner.mode()), DiGraph::ArcRecords::NodeBatch);
  put_node_dicts(*out, nodes);
  // Arc i sits at edge-store position i.
  for (const auto& [i, d] : arc_dicts) out->edge_dicts.put(i, d.get());
  return out;
}

std::unique_ptr<PyMultiGraph> keyed_from_graph(PyGraph& src, bool store_current) {
  if (!src.adj_py_keys.empty()) return nullptr;
  // The target makes every edge dict from its store, which gives back plain scalars only.
  for (const auto& [pos, d] : src.edge_dicts.held())
    if (PyDict_GET_SIZE(d.get()) != 0 && !is_plain_scalar_attr_dict(d.get())) return nullptr;
  py::GcPause pause;
  auto out = start<PyGraph, PyMultiGraph>(src);
  StagedNodes nodes = stage_nodes(src, store_current, NodeDicts::NonEmpty, true);
  if (nodes.refused) return nullptr;
  const auto walk = src.inner.dense_edges_with_positions();
  const auto& store = src.inner.edge_store();
  // The maps are read in store order, where they lie in sequence (the walk jumps).
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::size_t> walk_at(store.size(), kNone);
  for (std::size_t i = 0; i < walk.size(); ++i) walk_at[walk[i].pos] = i;
  std::vector<qvx_classes::detail::ReplayedKeyedEdge> edges(walk.size());
  constexpr std::size_t kAhead = 8;
  for (std::size_t pos = 0; pos < store.size(); ++pos) {
    if (pos + kAhead < store.size() && walk_at[pos + kAhead] != kNone)
      __builtin_prefetch(&edges[walk_at[pos + kAhead]], 1);
    const std::size_t i = walk_at[pos];
    if (i == kNone) continue;
    if (!edge_map(src.edge_dicts.at(pos), store.at_position(pos).second, store_current, edges[i].attrs)) return nullptr;
  }
  for (std::size_t i = 0; i < walk.size(); ++i) {
    edges[i].u = walk[i].u;
    edges[i].v = walk[i].v;
    edges[i].key = 0;
  }
  if (!nodes.items.empty()) out->inner.extend_nodes_with_attrs_unrecorded(std::move(nodes.items));
  // As add_edge_found of each edge in turn under key 0 (the new store has no holes: a dense index is a slot).
  if (!edges.empty() && out->inner.replay_edges(std::move(edges))) return nullptr;
  put_node_dicts(*out, nodes);
  return out;
}

}  // namespace qvx::python::class_conversions
