// The stagings of class_conversions.hpp.

#include "python/classes/common/class_conversions.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/digraph_undirected_pairing.hpp"
#include "classes/multigraph_store.hpp"
#include "python/classes/common/advised_vector.hpp"
#include "python/classes/common/bare_edge_sample.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/classes/common/row_position_walk.hpp"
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
  std::vector<AttrMap> maps;                             // with `want_items` and `names_apart`: the maps alone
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
// no attributes whatever its stored map holds. `names_apart`: the caller takes the names from the
// source's table, and the maps come alone.
template <class Src>
StagedNodes stage_nodes(Src& src, bool store_current, NodeDicts which, bool want_items, bool names_apart = false) {
  StagedNodes out;
  const auto& table = src.inner.node_table();
  const std::vector<AttrMap>& maps = src.inner.node_attr_maps();
  if (want_items && names_apart)
    out.maps.reserve(table.live_count());
  else if (want_items)
    out.items.reserve(table.live_count());
  std::uint64_t dense = 0;
  for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
    if (!table.is_live(slot)) continue;
    py::Ref live = src.node_dicts.empty() ? py::Ref() : src.node_dicts.get(slot);
    AttrMap map;
    if (live) {
      const bool filled = PyDict_GET_SIZE(live.get()) != 0;
      if (filled) {
        map = live_map(live.get(), maps[slot], store_current);
        if (map.has_reserved_key()) {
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
    if (want_items && names_apart)
      out.maps.push_back(std::move(map));
    else if (want_items)
      out.items.emplace_back(std::string(*table.name_in_slot(slot)), std::move(map));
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
  return !out.has_reserved_key();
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

// The former staging, the arcs walked by tail with their maps copied in walk order (the pairing
// indexes at most kMaxArcs arcs).
std::unique_ptr<PyGraph> undirected_from_digraph_walk(PyDiGraph& src, bool store_current) {
  py::GcPause pause;
  auto out = start<PyDiGraph, PyGraph>(src);
  StagedNodes nodes = stage_nodes(src, store_current, NodeDicts::NotPlain, true);
  if (nodes.refused) return nullptr;

  // The walk reads the successor rows' positions, kept on the store for the conversions after
  // this one (without them every walk buckets the whole edge store by tail).
  src.inner.succ_row_positions();
  const auto walk = src.inner.dense_edges_with_positions();
  const auto& store = src.inner.edge_store();
  // Every arc with its stored map, then those kept compacted to the front in walk order.
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
  edges.reserve(walk.size());
  for (const auto& e : walk) edges.emplace_back(e.u, e.v, AttrMap());
  copy_walk_maps(src.inner, walk, edges);
  std::size_t kept = 0;
  // The pairs whose edge needs a dict of the target's, by (first arc's tail, head): its dict.
  std::unordered_map<IndexPair, py::Ref, IndexPairHash> dicts;
  std::vector<IndexPair> dict_order;
  // Which arcs u -> v with u > v are the second arc of their pair. Without holes a dense index is a
  // slot: the walk lists each tail's arcs together, and v -> u exists exactly when v is among u's
  // predecessors, marked for u beforehand (no probe of the edge store per arc).
  std::vector<bool> second(walk.size(), false);
  const auto& table = src.inner.node_table();
  if (!table.has_holes()) {
    const auto& pred = src.inner.pred_rows().rows();
    std::vector<std::uint64_t> mark(table.slot_count(), ~std::uint64_t{0});
    for (std::size_t i = 0; i < walk.size();) {
      const std::uint64_t u = walk[i].u;
      for (const auto w : pred[u]) mark[w] = u;
      for (; i < walk.size() && walk[i].u == u; ++i) second[i] = walk[i].v < u && mark[walk[i].v] == u;
    }
  } else {
    for (std::size_t i = 0; i < walk.size(); ++i)
      second[i] = walk[i].u > walk[i].v && src.inner.edge_position_dense(walk[i].v, walk[i].u).has_value();
  }
  // The second arc of a pair folds its map into the first arc's entry (kept at kept_at of the first
  // arc's walk index), as the batch would merge the repeated pair: the kept pairs are distinct.
  // The store-position map is made only when a pair needs it (a scatter over every arc otherwise).
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::size_t> walk_at, kept_at(walk.size(), kNone);
  auto walk_index = [&](std::size_t pos) {
    if (walk_at.empty()) {
      walk_at.assign(store.size(), kNone);
      for (std::size_t i = 0; i < walk.size(); ++i) walk_at[walk[i].pos] = i;
    }
    return walk_at[pos];
  };
  bool merged = false;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const auto& e = walk[i];
    PyObject* live = src.edge_dicts.at(e.pos);
    AttrMap& map = std::get<2>(edges[i]);
    if (live != nullptr) {
      const AttrMap& stored = store.at_position(e.pos).second;
      map = AttrMap();
      if (!edge_map(live, stored, store_current, map)) return nullptr;
    }
    const bool not_plain = live != nullptr && PyDict_GET_SIZE(live) != 0 && !is_plain_scalar_attr_dict(live);
    // The walk meets the arc of the smaller tail first: u -> v with u > v is the second arc of its
    // pair when v -> u exists.
    if (!second[i]) {
      if (not_plain) {
        py::Ref d = new_edge_attr_dict(out->edge_attr_watch);
        update(d.get(), live);
        dicts.emplace(IndexPair{e.u, e.v}, std::move(d));
        dict_order.push_back({e.u, e.v});
      }
      if (kept != i) edges[kept] = std::move(edges[i]);
      kept_at[i] = kept++;
      continue;
    }
    // A second arc without attributes changes nothing.
    if (map.empty()) continue;
    const IndexPair first{e.v, e.u};
    const std::optional<std::size_t> first_pos = src.inner.edge_position_dense(e.v, e.u);
    const std::size_t first_at = first_pos ? walk_index(*first_pos) : kNone;
    if (first_at == kNone || kept_at[first_at] == kNone) qvx::internal_failure("the first arc of a pair is in the store");
    auto it = dicts.find(first);
    if (it == dicts.end() && not_plain) {
      // Seeded with the first arc's attributes, then merged like the store merges the maps.
      py::Ref d = new_edge_attr_dict(out->edge_attr_watch);
      update_from(d.get(), src.edge_dicts.at(*first_pos), store.at_position(*first_pos).second, &src.attr_key_names);
      it = dicts.emplace(first, std::move(d)).first;
      dict_order.push_back(first);
    }
    if (it != dicts.end()) update_from(it->second.get(), live, map, &src.attr_key_names);
    if (qvx_classes::detail::merge_into(std::get<2>(edges[kept_at[first_at]]), std::move(map))) merged = true;
  }
  edges.resize(kept);
  if (!nodes.items.empty()) out->inner.extend_nodes_with_attrs_unrecorded(std::move(nodes.items));
  if (!edges.empty()) out->inner.extend_distinct_index_attr_edges_unrecorded(std::move(edges), merged);
  put_node_dicts(*out, nodes);
  for (const IndexPair& p : dict_order)
    if (auto pos = out->inner.edge_position_dense(p.first, p.second)) out->edge_dicts.put(*pos, dicts[p].get());
  return out;
}

}  // namespace

std::unique_ptr<PyGraph> undirected_from_digraph(PyDiGraph& src, bool store_current, bool former) {
  using qvx_classes::UndirectedPairing;
  if (!src.row_overrides_empty()) return nullptr;
  if (former || src.inner.edge_store().size() > UndirectedPairing::kMaxArcs)
    return undirected_from_digraph_walk(src, store_current);
  py::GcPause pause;
  auto out = start<PyDiGraph, PyGraph>(src);
  StagedNodes nodes = stage_nodes(src, store_current, NodeDicts::NotPlain, true);
  if (nodes.refused) return nullptr;

  // The pairs in walk order, each arc's pair by store position, with the new store's rows; the walk
  // reads the successor rows' positions, kept on the store for the conversions after this one.
  UndirectedPairing pairing = qvx_classes::undirected_pairing(src.inner, true);
  const auto& store = src.inner.edge_store();
  // The pairs go in first, each with an empty map, and the maps are written where they lie (a
  // refusal drops the whole staging): no list of the maps beside the store.
  if (!nodes.items.empty()) out->inner.extend_nodes_with_attrs_unrecorded(std::move(nodes.items));
  const std::size_t count = pairing.pairs.size();
  if (count != 0) out->inner.extend_distinct_index_pairs_with_rows_unrecorded(pairing.pairs, std::move(pairing.rows));
  auto map_at = [&](std::size_t at) -> AttrMap& { return out->inner.placed_attrs_unchecked(at); };
  // The target's dicts by pair, for the pairs whose live dicts hold more than plain scalars.
  std::vector<py::Ref> dicts;
  auto dict_of = [&](std::size_t at) -> py::Ref& {
    if (dicts.empty()) dicts.resize(count);
    return dicts[at];
  };
  // The first arcs' maps, read along the store (the pairs' cells lie scattered, the maps' bodies in
  // store order: both loaded some arcs ahead). A second arc's map is folded in after them, as the
  // batch merges the repeated pair into its first: a pair has one first arc, met before its second.
  constexpr std::uint32_t kRepeat = UndirectedPairing::kRepeat;
  const std::vector<std::uint32_t>& pair_at = pairing.pair_at;
  constexpr std::size_t kAhead = 8;
  for (std::size_t pos = 0; pos < store.size(); ++pos) {
    if (pos + kAhead < store.size()) {
      store.at_position(pos + kAhead).second.prefetch_body();
      if ((pair_at[pos + kAhead] & kRepeat) == 0) __builtin_prefetch(&map_at(pair_at[pos + kAhead]), 1);
    }
    const std::uint32_t at = pair_at[pos];
    if ((at & kRepeat) != 0) continue;  // a second arc, or no arc of the walk
    PyObject* live = src.edge_dicts.at(pos);
    AttrMap& map = map_at(at);
    if (live == nullptr) {
      map = store.at_position(pos).second;
      continue;
    }
    if (!edge_map(live, store.at_position(pos).second, store_current, map)) return nullptr;
    if (PyDict_GET_SIZE(live) != 0 && !is_plain_scalar_attr_dict(live)) {
      py::Ref d = new_edge_attr_dict(out->edge_attr_watch);
      update(d.get(), live);
      dict_of(at) = std::move(d);
    }
  }
  bool merged = false;
  // The second arcs and their pairs lie scattered: both are loaded some repeats ahead (a store
  // entry first, its map's body on a later turn).
  const auto& repeats = pairing.repeats;
  for (std::size_t k = 0; k < repeats.size(); ++k) {
    if (k + 2 * kAhead < repeats.size()) store.prefetch_position(repeats[k + 2 * kAhead].first);
    if (k + kAhead < repeats.size()) {
      store.at_position(repeats[k + kAhead].first).second.prefetch_body();
      __builtin_prefetch(&map_at(repeats[k + kAhead].second), 1);
    }
    const auto [pos, at] = repeats[k];
    PyObject* live = src.edge_dicts.at(pos);
    const AttrMap& stored = store.at_position(pos).second;
    AttrMap map;
    if (live == nullptr)
      map = stored;
    else if (!edge_map(live, stored, store_current, map))
      return nullptr;
    // A second arc without attributes changes nothing.
    if (map.empty()) continue;
    const bool not_plain = live != nullptr && PyDict_GET_SIZE(live) != 0 && !is_plain_scalar_attr_dict(live);
    if ((dicts.empty() || !dicts[at]) && not_plain) {
      // Seeded with the first arc's attributes, then merged like the store merges the maps.
      const auto& p = pairing.pairs[at];
      const std::optional<std::size_t> first_pos = src.inner.edge_position_dense(p.u, p.v);
      if (!first_pos) qvx::internal_failure("the first arc of a pair is in the store");
      py::Ref d = new_edge_attr_dict(out->edge_attr_watch);
      update_from(d.get(), src.edge_dicts.at(*first_pos), store.at_position(*first_pos).second, &src.attr_key_names);
      dict_of(at) = std::move(d);
    }
    if (!dicts.empty() && dicts[at]) update_from(dicts[at].get(), live, map, &src.attr_key_names);
    AttrMap& target = map_at(at);
    if (qvx_classes::merge_yields_second(target, map)) {
      // The merge's outcome without its copies (whether a value changed is read first).
      merged = merged || qvx_classes::detail::merge_changes(target, map);
      target = std::move(map);
    } else if (qvx_classes::detail::merge_into(target, std::move(map))) {
      merged = true;
    }
  }
  if (merged) out->inner.fold_changed_a_map();
  put_node_dicts(*out, nodes);
  // The new store's edge i is the i-th pair met.
  for (std::size_t i = 0; i < dicts.size(); ++i)
    if (dicts[i]) out->edge_dicts.put(i, dicts[i].get());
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
  constexpr auto kOrder = DiGraph::ArcOrder::RowMajor;
  // The arcs are listed only for the live dicts: the store walks them itself otherwise.
  const DiGraph::UndirectedArcList arcs =
      src.edge_dicts.empty() ? DiGraph::UndirectedArcList() : DiGraph::undirected_arcs(src.inner, kOrder);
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
  auto policy = qvx::runtime::RuntimePolicy(src.inner.mode());
  constexpr auto kRecords = DiGraph::ArcRecords::NodeBatch;
  out->inner = src.edge_dicts.empty()
                   ? DiGraph::from_undirected(src.inner, kOrder, std::move(nodes.given), {}, std::move(policy), kRecords)
                   : DiGraph::from_undirected(src.inner, arcs, std::move(nodes.given), std::move(arc_attrs),
                                              std::move(policy), kRecords);
  put_node_dicts(*out, nodes);
  // Arc i sits at edge-store position i.
  for (const auto& [i, d] : arc_dicts) out->edge_dicts.put(i, d.get());
  return out;
}

namespace {

// The target's node table made from the source's names, distinct by construction, in one run.
void adopt_source_names(PyGraph& src, PyMultiGraph& out, StagedNodes& nodes) {
  const std::vector<std::string_view> names = src.inner.nodes();
  out.inner.adopt_node_run(qvx_classes::MultiNodeTable::from_name_run(names.size(), [&](std::size_t i) { return names[i]; }),
                           std::move(nodes.maps));
}

// A source without maps to carry over: the nodes adopted and the cells written straight from its
// rows. False, the nodes adopted all the same, where the pairs are to be listed first. Kept out of
// line: the walk with maps is laid out as it was.
[[gnu::noinline]] bool keyed_from_bare_rows(PyGraph& src, PyMultiGraph& out, StagedNodes& nodes) {
  adopt_source_names(src, out, nodes);
  if (!out.inner.place_graph_rows_bare(src.inner)) return false;
  put_node_dicts(out, nodes);
  return true;
}

}  // namespace

std::unique_ptr<PyMultiGraph> keyed_from_graph(PyGraph& src, bool store_current, bool by_item) {
  if (!src.adj_py_keys.empty()) return nullptr;
  // The target makes every edge dict from its store, which gives back plain scalars only.
  for (const auto& [pos, d] : src.edge_dicts.held())
    if (PyDict_GET_SIZE(d.get()) != 0 && !is_plain_scalar_attr_dict(d.get())) return nullptr;
  py::GcPause pause;
  auto out = start<PyGraph, PyMultiGraph>(src);
  const auto& store = src.inner.edge_store();
  // Whether the rows' entries have positions (a store within 32-bit positions has them): the walks
  // below read them, and the nodes then go in as one run of the source's names.
  const bool positioned = !by_item && store.size() < std::numeric_limits<std::uint32_t>::max();
  StagedNodes nodes = stage_nodes(src, store_current, NodeDicts::NonEmpty, true, positioned);
  if (nodes.refused) return nullptr;
  if (!positioned) {
    // Each edge in turn, as add_edge under key 0 places it (the new store has no holes: a dense
    // index is a slot).
    const auto walk = src.inner.dense_edges_with_positions();
    std::vector<qvx_classes::detail::ReplayedKeyedEdge> edges(walk.size());
    for (std::size_t i = 0; i < walk.size(); ++i) {
      if (!edge_map(src.edge_dicts.at(walk[i].pos), store.at_position(walk[i].pos).second, store_current,
                    edges[i].attrs))
        return nullptr;
      edges[i].u = walk[i].u;
      edges[i].v = walk[i].v;
      edges[i].key = 0;
    }
    if (!nodes.items.empty()) out->inner.extend_nodes_with_attrs_unrecorded(std::move(nodes.items));
    if (by_item) {
      for (auto& e : edges) {
        const auto r = out->inner.add_edge(*out->inner.node_at(e.u), *out->inner.node_at(e.v), 0, std::move(e.attrs));
        if (std::holds_alternative<qvx_classes::Refusal>(r)) return nullptr;
      }
    } else if (!edges.empty() && out->inner.replay_edges(std::move(edges))) {
      return nullptr;
    }
    put_node_dicts(*out, nodes);
    return out;
  }
  // The walk of G.edges() through the kept positions; the maps are then read in store order. Edges
  // without attributes need no places: their cells start as they should end.
  const bool bare = edges_bare(src);
  if (bare && keyed_from_bare_rows(src, *out, nodes)) return out;
  // The positions, kept on the source for the conversions after this one; a bare source written
  // straight from its rows never needs them.
  const qvx_classes::RowPositions* at = src.inner.row_positions();
  if (at == nullptr) qvx::internal_failure("a store within 32-bit positions has row positions");
  const PositionWalk walk =
      bare ? walk_by_row_positions<false>(src.inner.node_table(), src.inner.adj_indices(), *at, store.size(), true)
           : walk_by_row_positions(src.inner.node_table(), src.inner.adj_indices(), *at, store.size(), true);
  const std::vector<qvx_classes::detail::SimplePair>& pairs = walk.pairs;
  const std::vector<std::uint32_t>& walk_at = walk.place;
  // Each pair's map, read in store order and written where `map_of(place)` keeps it; false when refused.
  const auto read_maps = [&](auto&& map_of) {
    // The places lie scattered, the maps' bodies along the source's store: both are loaded some
    // edges ahead. An edge without a live dict or a stored map leaves its place as it starts,
    // without attributes: where the source has such edges, they are not visited
    // (bare_edge_sample.hpp).
    const auto unwritten = [&](std::size_t pos) {
      return store.at_position(pos).second.begin() == nullptr && src.edge_dicts.at(pos) == nullptr;
    };
    constexpr std::size_t kAhead = 16;
    if (sample_finds_unwritten(store.size(), unwritten)) {
      for (std::size_t pos = 0; pos < store.size(); ++pos) {
        if (pos + kAhead < store.size() && !unwritten(pos + kAhead)) {
          __builtin_prefetch(&map_of(walk_at[pos + kAhead]), 1);
          store.at_position(pos + kAhead).second.prefetch_body();
        }
        if (unwritten(pos)) continue;
        PyObject* live = src.edge_dicts.at(pos);
        AttrMap& map = map_of(walk_at[pos]);
        if (!edge_map(live, store.at_position(pos).second, store_current, map)) return false;
        // A stored map the gate would refuse: the general path gives the refusal.
        if (live == nullptr && map.has_reserved_key()) return false;
      }
      return true;
    }
    // Every edge is written: the loop without the test.
    for (std::size_t pos = 0; pos < store.size(); ++pos) {
      if (pos + kAhead < store.size()) {
        __builtin_prefetch(&map_of(walk_at[pos + kAhead]), 1);
        store.at_position(pos + kAhead).second.prefetch_body();
      }
      PyObject* live = src.edge_dicts.at(pos);
      AttrMap& map = map_of(walk_at[pos]);
      if (!edge_map(live, store.at_position(pos).second, store_current, map)) return false;
      if (live == nullptr && map.has_reserved_key()) return false;
    }
    return true;
  };
  // The source's names are distinct: the target's table is made from them in one run.
  if (!bare) adopt_source_names(src, *out, nodes);
  // The maps go straight into the placed cells (a refusal drops the whole staging); where the rows
  // cannot be written whole, they are gathered in pair order for the general placement.
  if (pairs.empty() || out->inner.place_graph_pairs_bare(src.inner, pairs)) {
    if (!bare && !read_maps([&](std::size_t i) -> AttrMap& { return out->inner.placed_attrs_unchecked(i); }))
      return nullptr;
  } else {
    std::vector<AttrMap> attrs(pairs.size());
    if (!bare && !read_maps([&](std::size_t i) -> AttrMap& { return attrs[i]; })) return nullptr;
    if (out->inner.place_graph_pairs(src.inner, pairs, std::move(attrs))) return nullptr;
  }
  put_node_dicts(*out, nodes);
  return out;
}

}  // namespace qvx::python::class_conversions
