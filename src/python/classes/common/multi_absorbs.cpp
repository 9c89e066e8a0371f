// The staging of a MultiDiGraph from a DiGraph or a Graph (multi_absorbs.hpp).

#include "python/classes/common/multi_absorbs.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/keyed_replay.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/node_table.hpp"
#include "python/classes/common/advised_vector.hpp"
#include "python/classes/common/bare_edge_sample.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/classes/common/row_position_walk.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multi_absorbs {

namespace {

using qvx::runtime::AttrMap;
using D = PyMultiDiGraph;

// The attributes a staged node or edge takes: the live dict's (authoritative) or the stored map's;
// false when the store would refuse them. `mirror` receives a plain dict of the live dict's items.
bool staged_attrs(PyObject* live, const AttrMap* stored, AttrMap& attrs, py::Ref& mirror) {
  if (live != nullptr) {
    if (PyDict_GET_SIZE(live) == 0) return true;
    auto [map, m] = py_dict_to_attr_map_with_mirror(live);
    attrs = std::move(map);
    mirror = std::move(m);
  } else if (stored != nullptr && !stored->empty()) {
    attrs = *stored;
  }
  return !attrs.has_reserved_key();
}

// One arc of the source: dense tail and head, the source edge's store position.
struct Arc {
  std::uint64_t u;
  std::uint64_t v;
  std::size_t pos;
};

// The target with the source's graph dict and display objects, and the maps of the source's nodes
// in node order with the mirrors of their live dicts (by dense index); false when refused.
template <class Src>
bool stage_node_maps(Src& src, D& out, std::vector<AttrMap>& maps, std::vector<std::pair<std::size_t, py::Ref>>& mirrors) {
  out.graph_attrs = plain_dict_copy(src.graph_attrs.get());
  out.node_key_map = src.node_key_map;
  out.lazy_int_node_stop = src.lazy_int_node_stop;
  const auto& table = src.inner.node_table();
  const std::vector<AttrMap>& node_maps = src.inner.node_attr_maps();
  maps.reserve(table.live_count());
  for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
    if (!table.is_live(slot)) continue;
    py::Ref live = src.node_dicts.empty() ? py::Ref() : src.node_dicts.get(slot);
    AttrMap& attrs = maps.emplace_back();
    py::Ref mirror;
    if (!staged_attrs(live.get(), &node_maps[slot], attrs, mirror)) return false;
    if (mirror) mirrors.emplace_back(maps.size() - 1, std::move(mirror));
  }
  return true;
}

// The staged nodes with their names, for a batch that looks each name up.
struct StagedNodes {
  std::vector<std::pair<std::string, AttrMap>> items;
  std::vector<std::pair<std::size_t, py::Ref>> mirrors;
};
// As stage_node_maps, each map with its node's name.
template <class Src>
bool stage_nodes(Src& src, D& out, StagedNodes& nodes) {
  std::vector<AttrMap> maps;
  if (!stage_node_maps(src, out, maps, nodes.mirrors)) return false;
  const std::vector<std::string_view> names = src.inner.nodes();
  nodes.items.reserve(maps.size());
  for (std::size_t i = 0; i < maps.size(); ++i) nodes.items.emplace_back(std::string(names[i]), std::move(maps[i]));
  return true;
}

// The target with the source's graph attributes and nodes (one batch, in slot order, with their
// display objects and dicts); null when a node's attributes would be refused.
template <class Src>
std::unique_ptr<D> staged_nodes(Src& src) {
  auto out = std::make_unique<D>(qvx::runtime::RuntimePolicy(src.inner.mode()));
  StagedNodes nodes;
  if (!stage_nodes(src, *out, nodes)) return nullptr;
  if (!nodes.items.empty()) out->inner.extend_nodes_with_attrs_unrecorded(std::move(nodes.items));
  for (const auto& [i, d] : nodes.mirrors) out->node_dicts.put(i, d.get());
  return out;
}

// Every arc becomes (u, v, 0), in the given order (each node's arcs in row order, nodes in node
// order). The nodes go in as one batch, then the edges as one batch by dense index; the stored maps
// are read in store order, where they lie in sequence (the arcs visit them out of order).
template <class Src>
std::unique_ptr<D> stage(Src& src, const std::vector<Arc>& arcs) {
  py::GcPause pause;
  std::unique_ptr<D> out = staged_nodes(src);
  if (!out) return nullptr;
  const std::vector<std::string_view> names = src.inner.nodes();
  const auto& store = src.inner.edge_store();
  constexpr std::size_t kNone = ~std::size_t{0};
  // The arcs of each store position (two for an undirected edge between two nodes).
  std::vector<std::size_t> first = advised_vector<std::size_t>(store.size(), kNone);
  std::vector<std::size_t> second = advised_vector<std::size_t>(store.size(), kNone);
  for (std::size_t i = 0; i < arcs.size(); ++i) (arcs[i].u <= arcs[i].v ? first : second)[arcs[i].pos] = i;
  auto edges = advised_vector<qvx_classes::MultiDiGraph::IndexKeyedEdgeItem>(arcs.size());
  std::vector<py::Ref> arc_mirrors;
  bool any_live = false;
  constexpr std::size_t kAhead = 8;
  for (std::size_t pos = 0; pos < store.size(); ++pos) {
    if (pos + kAhead < store.size()) {
      if (first[pos + kAhead] != kNone) __builtin_prefetch(&edges[first[pos + kAhead]], 1);
      if (second[pos + kAhead] != kNone) __builtin_prefetch(&edges[second[pos + kAhead]], 1);
    }
    PyObject* live = src.edge_dicts.at(pos);
    const AttrMap& stored = store.at_position(pos).second;
    for (std::size_t i : {first[pos], second[pos]}) {
      if (i == kNone) continue;
      py::Ref mirror;
      if (!staged_attrs(live, &stored, edges[i].attrs, mirror)) return nullptr;
      if (mirror) {
        if (arc_mirrors.empty()) arc_mirrors.resize(arcs.size());
        arc_mirrors[i] = edge_attr_dict_from_dict(out->edge_attr_watch, mirror.get());
        any_live = true;
      }
    }
  }
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    edges[i].u = arcs[i].u;
    edges[i].v = arcs[i].v;
    edges[i].key = 0;
  }
  if (!edges.empty()) {
    std::vector<std::uint64_t> keys;
    out->inner.extend_keyed_edges_by_index_unrecorded({}, std::move(edges), keys);
  }
  // Recorded once the store holds the edges (records name them by slot).
  for (std::size_t i = 0; any_live && i < arcs.size(); ++i)
    if (arc_mirrors[i])
      out->keys.edge_py_attrs.insert_or_assign(
          out->keys.owned(out->keys.record(names[arcs[i].u], names[arcs[i].v], 0)), std::move(arc_mirrors[i]));
  return out;
}

// The dense index of each slot of a table (slots without a node: none).
std::vector<std::uint64_t> dense_of_slots(const qvx_classes::NodeTable& table) {
  std::vector<std::uint64_t> out(table.slot_count(), ~std::uint64_t{0});
  std::uint64_t next = 0;
  for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot)
    if (table.is_live(slot)) out[slot] = next++;
  return out;
}

}  // namespace

std::unique_ptr<D> keyed_from_digraph(PyDiGraph& src, bool former) {
  if (!src.row_overrides_empty()) return nullptr;
  // Arcs without attributes need no places (their cells start as they should end) and no walk: the
  // store reads them off the source's rows itself, so the rows' positions are not made for them.
  const bool bare = !former && edges_bare(src);
  // The positions of the successor rows' entries, kept on the source for the conversions after this one.
  const qvx_classes::RowPositions* at = former || bare ? nullptr : src.inner.succ_row_positions();
  if (at == nullptr && !bare) {
    std::vector<Arc> arcs;
    for (const auto& e : src.inner.dense_edges_with_positions()) arcs.push_back({e.u, e.v, e.pos});
    return stage(src, arcs);
  }
  py::GcPause pause;
  auto out = std::make_unique<D>(qvx::runtime::RuntimePolicy(src.inner.mode()));
  std::vector<AttrMap> node_maps;
  std::vector<std::pair<std::size_t, py::Ref>> node_mirrors;
  if (!stage_node_maps(src, *out, node_maps, node_mirrors)) return nullptr;
  // The source's names are distinct: the target's table is made from them in one run.
  const std::vector<std::string_view> names = src.inner.nodes();
  out->inner.adopt_node_run(
      qvx_classes::NodeTable::from_name_run(names.size(), [&](std::size_t i) { return names[i]; }, true).value(),
      std::move(node_maps));
  for (const auto& [i, d] : node_mirrors) out->node_dicts.put(i, d.get());
  // The arcs in row order through the kept positions; the maps are then read in store order and go
  // straight into the placed cells (a refusal drops the whole staging), where gathering them in arc
  // order first would move every map once more.
  const auto& store = src.inner.edge_store();
  if (bare) {
    out->inner.place_digraph_rows_bare(src.inner);
    return out;
  }
  // The kept positions list the live rows' entries in slot order, so where no removed node keeps a
  // row they are the arcs' store positions in arc order: the cells are then placed straight from the
  // rows, as for a bare source, and each position's arc is its place in that list. Otherwise the
  // walk lists the arcs and their places.
  std::vector<std::uint32_t> arc_at;
  if (at->positions.size() == store.size()) {
    if (out->inner.place_digraph_rows_bare(src.inner) != store.size())
      qvx::internal_failure("the rows hold every arc once");
    arc_at = advised_vector<std::uint32_t>(store.size());
    const std::uint32_t* const arc_pos = at->positions.data();
    for (std::uint32_t i = 0; i < store.size(); ++i) arc_at[arc_pos[i]] = i;
  } else {
    PositionWalk walk = walk_by_row_positions(src.inner.node_table(), src.inner.succ_rows().rows(), *at, store.size(),
                                              false);
    out->inner.place_digraph_arcs_bare(src.inner, walk.pairs);
    arc_at = std::move(walk.place);
  }
  std::vector<std::pair<std::size_t, py::Ref>> arc_mirrors;
  // An arc without a live dict or a stored map leaves its cell as placed, without attributes:
  // where the source has such arcs, they are not visited (bare_edge_sample.hpp).
  const auto unwritten = [&](std::size_t pos) {
    return store.at_position(pos).second.begin() == nullptr && src.edge_dicts.at(pos) == nullptr;
  };
  constexpr std::size_t kAhead = 16;
  // Where every arc is written, the loop runs without the test.
  const auto write_maps = [&]<bool kSkip>() -> bool {
    for (std::size_t pos = 0; pos < store.size(); ++pos) {
      if (pos + kAhead < store.size() && !(kSkip && unwritten(pos + kAhead))) {
        __builtin_prefetch(&out->inner.placed_attrs_unchecked(arc_at[pos + kAhead]), 1);
        store.at_position(pos + kAhead).second.prefetch_body();
      }
      if (kSkip && unwritten(pos)) continue;
      py::Ref mirror;
      const std::size_t i = arc_at[pos];
      if (!staged_attrs(src.edge_dicts.at(pos), &store.at_position(pos).second, out->inner.placed_attrs_unchecked(i),
                        mirror))
        return false;
      if (mirror) arc_mirrors.emplace_back(i, edge_attr_dict_from_dict(out->edge_attr_watch, mirror.get()));
    }
    return true;
  };
  const bool written = sample_finds_unwritten(store.size(), unwritten) ? write_maps.template operator()<true>()
                                                                        : write_maps.template operator()<false>();
  if (!written) return nullptr;
  // Recorded once the store holds the edges (records name them by slot), in arc order.
  if (!arc_mirrors.empty()) {
    std::sort(arc_mirrors.begin(), arc_mirrors.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [i, d] : arc_mirrors) {
      // The target's slots are the source's dense indices.
      const auto [u, v] = out->inner.edge_store().at_position(i).first;
      out->keys.edge_py_attrs.insert_or_assign(out->keys.owned(out->keys.record(names[u], names[v], 0)), std::move(d));
    }
  }
  return out;
}

std::unique_ptr<D> bidirected_from_graph(PyGraph& src) {
  if (!src.adj_py_keys.empty()) return nullptr;
  py::GcPause pause;
  std::unique_ptr<D> out = staged_nodes(src);
  if (!out) return nullptr;
  // An edge with a live dict takes the map converted from it, and each of its arcs a dict of its
  // own, made while the converted items are at hand; the store writes the other edges straight
  // from the source's store and rows.
  struct ArcDicts {
    py::Ref first, second;  // second: none for a self-loop
  };
  std::vector<std::pair<std::size_t, AttrMap>> given;
  std::vector<std::pair<std::size_t, ArcDicts>> dicts;  // by store position
  const auto& store = src.inner.edge_store();
  for (std::size_t pos = 0; !src.edge_dicts.empty() && pos < store.size(); ++pos) {
    PyObject* live = src.edge_dicts.at(pos);
    if (live == nullptr) continue;
    AttrMap attrs;
    py::Ref mirror;
    if (!staged_attrs(live, nullptr, attrs, mirror)) return nullptr;
    given.emplace_back(pos, std::move(attrs));
    if (!mirror) continue;
    const auto [a, b] = store.at_position(pos).first;
    ArcDicts made{edge_attr_dict_from_dict(out->edge_attr_watch, mirror.get()), py::Ref()};
    if (a != b) made.second = edge_attr_dict_from_dict(out->edge_attr_watch, mirror.get());
    dicts.emplace_back(pos, std::move(made));
  }
  if (!out->inner.absorb_graph_both_ways_unrecorded(src.inner, std::move(given))) return nullptr;
  if (dicts.empty()) return out;
  // The dicts are recorded in arc order (row-major), arc i at the new store's position i.
  const auto walk = qvx_classes::DiGraph::undirected_arcs(src.inner, qvx_classes::DiGraph::ArcOrder::RowMajor);
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::size_t> dicts_of(store.size(), kNone);
  for (std::size_t j = 0; j < dicts.size(); ++j) dicts_of[dicts[j].first] = j;
  const std::vector<std::string_view> names = src.inner.nodes();
  const std::vector<std::uint64_t> dense = dense_of_slots(src.inner.node_table());
  for (const auto& a : walk) {
    const std::size_t j = dicts_of[a.edge];
    if (j == kNone) continue;
    ArcDicts& made = dicts[j].second;
    py::Ref d = made.first ? std::move(made.first) : std::move(made.second);
    if (!d) qvx::internal_failure("an edge has one dict per arc");
    out->keys.edge_py_attrs.insert_or_assign(out->keys.owned(out->keys.record(names[dense[a.tail]], names[dense[a.head]], 0)),
                                             std::move(d));
  }
  return out;
}

std::unique_ptr<D> bidirected_from_graph_batched(PyGraph& src) {
  if (!src.adj_py_keys.empty()) return nullptr;
  // Every row entry in row order: an edge from both of its rows, a self-loop once.
  const auto walk = qvx_classes::DiGraph::undirected_arcs(src.inner, qvx_classes::DiGraph::ArcOrder::RowMajor);
  const std::vector<std::uint64_t> dense = dense_of_slots(src.inner.node_table());
  std::vector<Arc> arcs;
  arcs.reserve(walk.size());
  for (const auto& a : walk) arcs.push_back({dense[a.tail], dense[a.head], a.edge});
  return stage(src, arcs);
}

}  // namespace qvx::python::multi_absorbs
