// `DiGraph.to_undirected` in one batch: the nodes and the pairs go into the new store whole, with
// the rows built beside them (undirected_pairing, Graph::add_fresh_nodes_and_linked_pairs_unrecorded),
// the merged maps written into it in place
// and the records that adding each node and then each arc in turn (add_node, add_edge, as
// digraph_undirected_state_per_item does) writes; the dicts are those the per-item path makes, made
// straight from the source's dicts and maps, the pairs found by dense index.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/digraph_undirected_pairing.hpp"
#include "python/classes/common/bare_edge_sample.hpp"
#include "python/classes/digraph/digraph_copy.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/dict_classes.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

std::unique_ptr<PyGraph> digraph_undirected_state(PyDiGraph& s) {
  using qvx::runtime::AttrMap;
  using qvx_classes::UndirectedPairing;
  // Past the arcs a pairing indexes, the arcs are added one by one (with the same result).
  if (s.inner.edge_store().size() > UndirectedPairing::kMaxArcs) return digraph_undirected_state_per_item(s);
  // Without a live dict or a stored map with a body every pair's map stays empty and no dict is
  // made (a registered dict class's update still runs for the reciprocal pairs): neither pass
  // below reads a map, and the walk need not say where each arc went.
  const bool update_runs_code = edge_attr_dict_class() != nullptr;
  const bool bare = !update_runs_code && edges_bare(s);
  // The pairs in walk order with the new store's rows; the walk that places each arc reads the
  // successor rows' positions, kept on the store for the conversions after this one.
  UndirectedPairing pairing =
      bare ? qvx_classes::undirected_pairing_unplaced(s.inner) : qvx_classes::undirected_pairing(s.inner, true);
  const auto& store = s.inner.edge_store();
  py::GcPause pause;  // every dict made here is kept by the result
  // The copy's ledger takes a record per node and per arc next. Where all of them allow, the
  // source's records their retention drops are never copied (a conversion that fails before they
  // are in throws its graph away).
  const qvx::runtime::RuntimePolicy& policy = s.inner.runtime_policy();
  const std::size_t records = s.inner.node_table().live_count() + store.size();
  const bool all_allow = policy.allows(0.0) && policy.allows(0.08) && policy.allows(0.22);
  auto out = std::make_unique<PyGraph>(
      all_allow ? qvx::runtime::RuntimePolicy(
                      policy.mode(), policy.allowlist(),
                      qvx::runtime::EvidenceLedger::copy_before_allow_run(policy.decision_log(), records),
                      policy.posterior(), policy.loss_matrix())
                : policy.clone_with_room(records));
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

  // The store goes in first, every pair's map empty: the passes below write each pair's map where
  // it lies in the store, with no list of the maps or of (pair, map) beside it. Every gate decision
  // there is the policy's alone: no map placed holds an incompatible key (such a map makes its
  // pair's dict instead, below).
  const std::size_t pair_count = pairing.pairs.size();
  out->inner.add_fresh_nodes_and_linked_pairs_unrecorded(std::move(names), std::move(attrs), pairing.pairs,
                                                         std::move(pairing.rows));
  qvx_classes::keep_pairs(pairing);
  // A pair of which neither arc has a live dict holds its arcs' maps merged, first arc first (as the
  // dict's update would merge them: a present key keeps its place), and makes its dict on first use
  // from them, as the dict made here would hold. A pair with a live dict, a map the gate would
  // refuse (the fresh build gates the maps it places), or a reciprocal arc whose merge would run a
  // registered dict class's update gets one dict now, made by its first arc, the reciprocal arc
  // merged in by the dict's own update; its store map stays empty until the mirror is pushed.
  // By source position: every arc's pair, kRepeat set for the second arc of a reciprocal pair.
  constexpr std::size_t kRepeat = UndirectedPairing::kRepeat;
  const std::vector<std::uint32_t>& pair_at = pairing.pair_at;
  // A pair is eager for what its second arc holds (decided here, over the few second arcs) or for
  // what its first arc holds (decided as the first arc's map is read, below: one pass over the maps).
  auto arc_is_eager = [&](std::size_t pos) {
    return s.edge_dicts.at(pos) != nullptr || store.at_position(pos).second.has_reserved_key();
  };
  // The new store's edge i is the i-th pair met: its map is written in place.
  auto pair_map = [&](std::size_t at) -> AttrMap& { return out->inner.placed_attrs_unchecked(at); };
  std::vector<bool> eager(bare ? 0 : pair_count, false);
  if (!bare)
    for (const auto& [pos, at] : pairing.repeats)
      if (update_runs_code || arc_is_eager(pos)) eager[at] = true;
  constexpr std::size_t kAhead = 8;
  // Owned references by pair, released together when a conversion fails halfway; the table is made
  // with the first dict (most conversions make none).
  struct Owned {
    std::vector<PyObject*> refs;
    ~Owned() {
      for (PyObject* o : refs) Py_XDECREF(o);
    }
  } dicts;
  bool any = false;
  for (std::size_t pos = 0; !bare && pos < store.size(); ++pos) {
    if (pos + kAhead < store.size()) {
      store.at_position(pos + kAhead).second.prefetch_body();
      if ((pair_at[pos + kAhead] & kRepeat) == 0) __builtin_prefetch(&pair_map(pair_at[pos + kAhead]), 1);
    }
    const std::size_t at = pair_at[pos];
    if ((at & kRepeat) != 0) continue;  // a repeat, or no arc of the walk
    const AttrMap& stored = store.at_position(pos).second;
    PyObject* live = s.edge_dicts.at(pos);
    if (!eager[at] && live == nullptr && !stored.has_reserved_key()) {
      pair_map(at) = stored;
      any = any || !stored.empty();
      continue;
    }
    eager[at] = true;
    py::Ref d = live != nullptr ? edge_attr_dict_from_dict(out->edge_attr_watch, live)
                                : attr_map_to_edge_attr_dict(out->edge_attr_watch, &stored, &s.attr_key_names);
    any = any || PyDict_GET_SIZE(d.get()) > 0;
    if (dicts.refs.empty()) dicts.refs.assign(pair_count, nullptr);
    dicts.refs[at] = d.release();
  }
  // The second arcs sit anywhere in the source's store and their pairs anywhere in the new one: both
  // are loaded some repeats ahead (the entry first, its map's body on a later turn).
  const auto& repeats = pairing.repeats;
  for (std::size_t k = 0; !bare && k < repeats.size(); ++k) {
    if (k + 2 * kAhead < repeats.size()) store.prefetch_position(repeats[k + 2 * kAhead].first);
    if (k + kAhead < repeats.size()) {
      store.at_position(repeats[k + kAhead].first).second.prefetch_body();
      __builtin_prefetch(&pair_map(repeats[k + kAhead].second), 1);
    }
    const auto [pos, at] = repeats[k];
    const AttrMap& stored = store.at_position(pos).second;
    if (!eager[at]) {
      if (stored.empty()) continue;
      any = true;
      // The first arc's map with the second's entries inserted in their order (a present key keeps
      // its place): one copy of the shared body, where a merge of two shared maps copied both, and
      // none where the merge yields the second map.
      AttrMap& merged = pair_map(at);
      if (qvx_classes::merge_yields_second(merged, stored)) {
        merged = stored;
      } else {
        for (const auto& e : stored) merged.insert(e.key(), e.value());
      }
      continue;
    }
    // An eager pair's first arc made its dict in the pass above.
    if (dicts.refs.empty() || dicts.refs[at] == nullptr) qvx::internal_failure("an eager pair has its dict");
    PyObject* live = s.edge_dicts.at(pos);
    py::Ref attrs_dict = live != nullptr ? py::Ref::borrow(live) : attr_map_to_py_dict(stored, &s.attr_key_names);
    any = any || PyDict_GET_SIZE(attrs_dict.get()) > 0;
    py::Ref r = py::checked(PyObject_CallMethod(dicts.refs[at], "update", "O", attrs_dict.get()));
  }
  // One add_edge record per arc in walk order, a repeat's (an existing pair, no attributes) alike a
  // new pair's but for the clock, so the records differ only where self-loops are: a run for each
  // stretch of arcs with the same loop flag (self-loops weigh more).
  static constexpr std::string_view kCreated[2] = {"left_autocreated", "right_autocreated"};
  for (const auto& [count, loop] : pairing.loop_runs) {
    out->inner.runtime_policy().record_decision_run(
        count, "add_edge", loop ? 0.22 : 0.08, 4, [loop](std::size_t, qvx::runtime::EvidenceTerms& ev) noexcept {
          qvx_classes::detail::write_add_edge_evidence(ev, loop, 0, kCreated, false, false);
        });
  }
  for (auto& [dense, d] : node_dicts) out->node_dicts.put(dense, d.get());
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
