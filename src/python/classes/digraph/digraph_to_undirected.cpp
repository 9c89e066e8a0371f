// `DiGraph.to_undirected` in one batch: the nodes and the merged pairs go into the new store whole
// (Graph::add_fresh_nodes_and_edges_unrecorded), with the records that adding each node and then each
// arc in turn (add_node, add_edge, as digraph_undirected_state_per_item does) writes; the dicts are those the
// per-item path makes, made straight from the source's dicts and maps, the pairs found by dense index.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "python/classes/digraph/digraph_copy.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/dict_classes.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python {

std::unique_ptr<PyGraph> digraph_undirected_state(PyDiGraph& s) {
  using qvx::runtime::AttrMap;
  // The walk reads the successor rows' positions, kept on the store for the conversions after
  // this one (without them every walk buckets the whole edge store by tail).
  s.inner.succ_row_positions();
  const auto walk = s.inner.dense_edges_with_positions();
  const auto& store = s.inner.edge_store();
  // The pair of each arc: the first arc's walk index for a reciprocal arc, else none. The walk lists
  // tails in node order, so of two opposite arcs the one of the smaller tail comes first.
  constexpr std::size_t kFirst = ~std::size_t{0};
  // The walk jumps about the store: writes indexed by position are loaded some arcs ahead.
  constexpr std::size_t kPairAhead = 16;
  std::vector<std::size_t> first_of(walk.size(), kFirst);
  std::vector<std::size_t> walk_at(store.size(), kFirst);
  for (std::size_t i = 0; i < walk.size(); ++i) {
    if (i + kPairAhead < walk.size()) __builtin_prefetch(&walk_at[walk[i + kPairAhead].pos], 1);
    walk_at[walk[i].pos] = i;
  }
  // Without holes a dense index is a slot, and v -> u exists exactly when v is among u's
  // predecessors: those are marked for u first, so that only reciprocal arcs probe the edge store.
  const auto& table0 = s.inner.node_table();
  const bool marks = !table0.has_holes();
  std::vector<std::uint64_t> mark(marks ? table0.slot_count() : 0, ~std::uint64_t{0});
  std::size_t repeats = 0;
  std::uint64_t marked_for = ~std::uint64_t{0};
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const auto& e = walk[i];
    if (e.u == e.v) continue;
    if (e.u < e.v) continue;
    if (marks) {
      if (marked_for != e.u) {
        for (const auto w : s.inner.pred_rows().rows()[e.u]) mark[w] = e.u;
        marked_for = e.u;
      }
      if (mark[e.v] != e.u) continue;
    }
    if (auto p = s.inner.edge_position_dense(e.v, e.u)) {
      first_of[i] = walk_at[*p];
      ++repeats;
    }
  }
  py::GcPause pause;  // every dict made here is kept by the result
  auto out = std::make_unique<PyGraph>(s.inner.runtime_policy().clone());
  out->node_key_map = s.node_key_map;
  out->lazy_int_node_stop = s.lazy_int_node_stop;
  const auto& table = s.inner.node_table();
  const std::vector<AttrMap>& maps = s.inner.node_attr_maps();
  std::vector<std::string> names;
  std::vector<AttrMap> attrs;
  std::vector<std::pair<std::uint64_t, py::Ref>> node_dicts;
  names.reserve(table.live_count());
  attrs.reserve(table.live_count());
  for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
    auto name = table.name_in_slot(slot);
    if (!name) continue;
    py::Ref live = s.node_dicts.empty() ? py::Ref() : s.node_dicts.get(slot);
    if (live) {
      py::Ref copy = py::checked(PyDict_Copy(live.get()));
      attrs.push_back(py_dict_to_attr_map(copy.get()));
      node_dicts.emplace_back(names.size(), std::move(copy));
    } else {
      attrs.push_back(maps[slot]);
    }
    names.emplace_back(*name);
  }

  // A pair of which neither arc has a live dict holds its arcs' maps merged, first arc first (as the
  // dict's update would merge them: a present key keeps its place), and makes its dict on first use
  // from them, as the dict made here would hold. A pair with a live dict, a map the gate would
  // refuse (the fresh build gates the maps it places), or a reciprocal arc whose merge would run a
  // registered dict class's update gets one dict now, made by its first arc, the reciprocal arc
  // merged in by the dict's own update; its store map stays empty until the mirror is pushed.
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
  edges.reserve(walk.size() - repeats);
  std::vector<std::size_t> pair_of(walk.size(), kFirst);
  // By source position: every arc's pair, kRepeat set for the second arc of a reciprocal pair (the
  // store-order passes below read these in sequence instead of the walk's arrays at random).
  constexpr std::size_t kRepeat = std::size_t{1} << 63;
  std::vector<std::size_t> pair_at(store.size(), kFirst);
  for (std::size_t i = 0; i < walk.size(); ++i) {
    if (first_of[i] != kFirst) continue;
    pair_of[i] = edges.size();
    edges.emplace_back(walk[i].u, walk[i].v, AttrMap());
  }
  const bool update_runs_code = edge_attr_dict_class() != nullptr;
  std::vector<bool> eager(edges.size(), false);
  for (std::size_t i = 0; i < walk.size(); ++i) {
    if (i + kPairAhead < walk.size()) __builtin_prefetch(&pair_at[walk[i + kPairAhead].pos], 1);
    const bool repeat = first_of[i] != kFirst;
    const std::size_t at = repeat ? pair_of[first_of[i]] : pair_of[i];
    pair_at[walk[i].pos] = repeat ? at | kRepeat : at;
    if (repeat && update_runs_code) eager[at] = true;
  }
  // In store order, where the maps lie in sequence.
  constexpr std::size_t kAhead = 8;
  for (std::size_t pos = 0; pos < store.size(); ++pos) {
    if (pos + kAhead < store.size()) store.at_position(pos + kAhead).second.prefetch_body();
    if (pair_at[pos] == kFirst) continue;
    if (s.edge_dicts.at(pos) != nullptr || qvx_classes::detail::has_incompatible_key(store.at_position(pos).second))
      eager[pair_at[pos] & ~kRepeat] = true;
  }
  // Owned references, released together when a conversion fails halfway.
  struct Owned {
    std::vector<PyObject*> refs;
    ~Owned() {
      for (PyObject* o : refs) Py_XDECREF(o);
    }
  } dicts{std::vector<PyObject*>(edges.size(), nullptr)};
  bool any = false;
  for (std::size_t pos = 0; pos < store.size(); ++pos) {
    if (pos + kAhead < store.size()) {
      store.at_position(pos + kAhead).second.prefetch_body();
      if ((pair_at[pos + kAhead] & kRepeat) == 0) __builtin_prefetch(&edges[pair_at[pos + kAhead]], 1);
    }
    const std::size_t at = pair_at[pos];
    if ((at & kRepeat) != 0) continue;  // a repeat, or no arc of the walk
    const AttrMap& stored = store.at_position(pos).second;
    if (!eager[at]) {
      std::get<2>(edges[at]) = stored;
      any = any || !stored.empty();
      continue;
    }
    PyObject* live = s.edge_dicts.at(pos);
    py::Ref d = live != nullptr ? edge_attr_dict_from_dict(out->edge_attr_watch, live)
                                : attr_map_to_edge_attr_dict(out->edge_attr_watch, &stored, &s.attr_key_names);
    any = any || PyDict_GET_SIZE(d.get()) > 0;
    dicts.refs[at] = d.release();
  }
  for (std::size_t i = 0; repeats != 0 && i < walk.size(); ++i) {
    if (first_of[i] == kFirst) continue;
    const std::size_t pos = walk[i].pos;
    const std::size_t at = pair_of[first_of[i]];
    const AttrMap& stored = store.at_position(pos).second;
    if (!eager[at]) {
      any = any || !stored.empty();
      qvx_classes::detail::merge_into(std::get<2>(edges[at]), AttrMap(stored));
      continue;
    }
    PyObject* live = s.edge_dicts.at(pos);
    py::Ref attrs_dict = live != nullptr ? py::Ref::borrow(live) : attr_map_to_py_dict(stored, &s.attr_key_names);
    any = any || PyDict_GET_SIZE(attrs_dict.get()) > 0;
    py::Ref r = py::checked(PyObject_CallMethod(dicts.refs[at], "update", "O", attrs_dict.get()));
  }
  out->inner.add_fresh_nodes_and_edges_unrecorded(std::move(names), std::move(attrs), edges);
  // One add_edge record per arc in walk order, a repeat's (an existing pair, no attributes) alike a
  // new pair's but for the clock, so the records differ only where self-loops are: a run for each
  // stretch of arcs with the same loop flag (self-loops weigh more).
  static constexpr std::string_view kCreated[2] = {"left_autocreated", "right_autocreated"};
  for (std::size_t start = 0; start < walk.size();) {
    const bool loop = walk[start].u == walk[start].v;
    std::size_t end = start + 1;
    while (end < walk.size() && (walk[end].u == walk[end].v) == loop) ++end;
    out->inner.runtime_policy().record_decision_run(
        end - start, "add_edge", loop ? 0.22 : 0.08, 4, [loop](std::size_t, qvx::runtime::EvidenceTerms& ev) noexcept {
          qvx_classes::detail::write_add_edge_evidence(ev, loop, 0, kCreated, false, false);
        });
    start = end;
  }
  for (auto& [dense, d] : node_dicts) out->node_dicts.put(dense, d.get());
  // The new store's edge i is the i-th pair met.
  for (std::size_t i = 0; i < dicts.refs.size(); ++i)
    if (dicts.refs[i] != nullptr) out->edge_dicts.put(i, dicts.refs[i]);
  // The edges with dicts made here carry no attributes in the store: the dicts are pushed before
  // any native read (the mirror counts as dirty whenever any pair has attributes, as the dicts of
  // every pair would make it).
  if (any) out->mark_mirror_dirty();
  out->graph_attrs = py::checked(PyDict_Copy(s.graph_attrs.get()));
  return out;
}

}  // namespace qvx::python
