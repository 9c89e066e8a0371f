// Directed copies of a Graph: `to_directed` and `_native_to_directed_deepcopy`. Every edge becomes
// the arcs (u, v) and (v, u), a self-loop one arc. The directed store is built whole from the
// source's (DiGraph::from_undirected); only nodes and edges with live dicts cost Python work, the
// others carry their stored maps. Rows show what the source's rows show: its row display overrides
// go to both row sides of the copy.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/fail_closed.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_copy.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using qvx_classes::DiGraph;
using Arc = DiGraph::UndirectedArc;

// What the copy's store takes instead of the source's stored maps, and the copy's mirrors.
struct DirectedParts {
  std::vector<std::pair<std::uint64_t, AttrMap>> node_attrs;  // by the source's slot
  std::vector<std::pair<std::uint64_t, py::Ref>> node_dicts;  // by the source's slot
  std::vector<std::pair<std::size_t, AttrMap>> arc_attrs;     // by arc index
  std::vector<std::pair<std::size_t, py::Ref>> arc_dicts;     // by arc index, the arc's store position
};

// Fills `out` (made beforehand, so that the arc dicts could report to its watch): the store, the
// source's display entries, the mirrors and the row display overrides. A refused arc raises
// the graph error with the store's text, before anything of `out` is handed out.
// `arcs`: those listed for the arc dicts, or none (the store then walks the arcs of `order`).
std::unique_ptr<PyDiGraph> assemble(PyGraph& s, std::unique_ptr<PyDiGraph> out, const DiGraph::UndirectedArcList* arcs,
                                    DiGraph::ArcOrder order, DirectedParts&& parts,
                                    qvx::runtime::RuntimePolicy policy, DiGraph::ArcRecords records) {
  try {
    out->inner = arcs != nullptr ? DiGraph::from_undirected(s.inner, *arcs, std::move(parts.node_attrs),
                                                            std::move(parts.arc_attrs), std::move(policy), records)
                                 : DiGraph::from_undirected(s.inner, order, std::move(parts.node_attrs),
                                                            std::move(parts.arc_attrs), std::move(policy), records);
  } catch (const qvx_classes::FailClosed& e) {
    qvx::throw_error(qvx::ErrorKind::GraphError, e.what());
  }
  const auto& table = s.inner.node_table();
  // The copy has no holes: a node's slot there is its dense index here.
  std::vector<std::uint64_t> new_slot(table.slot_count(), qvx_classes::kNoSlot);
  // Every node shows as in the source: its display objects go over whole (the lazy ints as lazy
  // ints), where one entry a node made an object and a string per node.
  out->node_key_map = s.node_key_map;
  out->lazy_int_node_stop = s.lazy_int_node_stop;
  std::uint64_t next = 0;
  for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot)
    if (table.is_live(slot)) new_slot[slot] = next++;
  for (const auto& [slot, d] : parts.node_dicts) out->node_dicts.put(new_slot[slot], d.get());
  for (const auto& [i, d] : parts.arc_dicts) out->edge_dicts.put(i, d.get());
  // The source's cell (a, b) shows o for b in a's row; a's successor and predecessor rows both list b.
  for (const auto& [cell, obj] : adj_cells_in_row_order(s.adj_py_keys, s.inner)) {
    out->succ_py_keys.emplace(cell, obj);
    out->pred_py_keys.emplace(cell, obj);
  }
  return out;
}

// The live node dicts of live nodes, in slot order.
std::vector<std::pair<std::size_t, py::Ref>> live_node_dicts(const PyGraph& s) {
  std::vector<std::pair<std::size_t, py::Ref>> held = s.node_dicts.held();
  std::erase_if(held, [&](const auto& e) { return !s.inner.node_table().is_live(e.first); });
  return held;
}

// The records `to_directed` adds to the copy's ledger: one per node and one per arc. The self-loops
// (one arc each) are counted only where the ring would not reach the capacity anyway.
std::size_t records_to_come(const qvx_classes::Graph& g) {
  const auto& store = g.edge_store();
  const auto& log = g.runtime_policy().decision_log();
  std::size_t records = g.node_table().live_count() + 2 * store.size();
  if (log.records().size() + records < log.retained_capacity())
    for (std::size_t i = 0; i < store.size(); ++i) {
      const auto [u, v] = store.key_at_position(i);
      if (u == v) --records;
    }
  return records;
}

// `to_directed`: for each arc of an edge with a live dict, a new dict with its items; one plain
// dict per live node dict. Values are shared with the source. The two arcs of an edge never share
// a dict: whether the source had handed its dict out must not decide whether a write to one arc
// shows on the other (arcs without a live dict get dicts of their own on first use anyway). The
// decision ledger is the source's, then one record per node and per arc.
std::unique_ptr<PyDiGraph> directed_state(PyGraph& s) {
  auto out = PyDiGraph::new_state_for_mode(s.inner.mode());
  // While the source's store may lag behind its dicts, the arcs take their maps from the dicts.
  s.drain_edge_attr_watch();
  const bool stale = s.dirty_state() != PyGraph::DirtyState::Clean;
  DirectedParts parts;
  for (const auto& [slot, d] : live_node_dicts(s)) {
    auto [map, mirror] = py_dict_to_attr_map_with_mirror(d.get());
    parts.node_attrs.emplace_back(slot, std::move(map));
    parts.node_dicts.emplace_back(slot, std::move(mirror));
  }
  constexpr auto kOrder = DiGraph::ArcOrder::EdgeMajor;
  // The arcs are listed only for the dicts: the store walks them itself otherwise.
  const DiGraph::UndirectedArcList arcs =
      s.edge_dicts.empty() ? DiGraph::UndirectedArcList() : DiGraph::undirected_arcs(s.inner, kOrder);
  if (!s.edge_dicts.empty()) {
    py::GcPause pause;  // two dicts per edge, all kept by the result
    for (std::size_t i = 0; i < arcs.size(); ++i) {
      py::Ref src = s.edge_dicts.get(arcs[i].edge);
      if (!src) continue;
      // The second arc of an edge (next to the first in this order) is filled from the first one's
      // new dict, which no other code can reach: the two hold the same items, one map serves both.
      const bool second = i > 0 && arcs[i - 1].edge == arcs[i].edge && !parts.arc_dicts.empty() &&
                          parts.arc_dicts.back().first == i - 1;
      py::Ref d = new_edge_attr_dict(out->edge_attr_watch);
      if (PyDict_Update(d.get(), second ? parts.arc_dicts.back().second.get() : src.get()) < 0) py::throw_already_set();
      if (stale) {
        AttrMap map = second ? parts.arc_attrs.back().second : py_dict_to_attr_map(d.get());
        parts.arc_attrs.emplace_back(i, std::move(map));
      }
      parts.arc_dicts.emplace_back(i, std::move(d));
    }
  }
  out->graph_attrs = plain_dict_copy(s.graph_attrs.get());
  return assemble(s, std::move(out), s.edge_dicts.empty() ? nullptr : &arcs, kOrder, std::move(parts),
                  s.inner.runtime_policy().clone_with_room(records_to_come(s.inner)), DiGraph::ArcRecords::EachItem);
}

// `_native_to_directed_deepcopy`: every node and arc dict deep-copied on its own (no memo shared,
// so the two arcs of an edge hold distinct copies), the graph dict too; a node whose attributes
// are only stored gets a dict made from them. Arcs in row order; a fresh ledger holding the two
// batch records.
std::unique_ptr<PyDiGraph> deep_directed_state(PyGraph& s, PyObject* deepcopy) {
  auto out = PyDiGraph::new_state_for_mode(s.inner.mode());
  out->graph_attrs = deepcopy_attr_dict(deepcopy, s.graph_attrs.get());
  DirectedParts parts;
  const auto& table = s.inner.node_table();
  const auto& stored = s.inner.node_attr_maps();
  for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
    if (!table.is_live(slot)) continue;
    if (py::Ref d = s.node_dicts.get(slot)) {
      auto [map, mirror] = deepcopy_attr_dict_to_map(deepcopy, d.get());
      parts.node_attrs.emplace_back(slot, std::move(map));
      parts.node_dicts.emplace_back(slot, std::move(mirror));
    } else if (!stored[slot].empty()) {
      parts.node_dicts.emplace_back(slot, attr_map_to_py_dict(stored[slot], &out->attr_key_names));
    }
  }
  const DiGraph::UndirectedArcList arcs = DiGraph::undirected_arcs(s.inner, DiGraph::ArcOrder::RowMajor);
  if (!s.edge_dicts.empty()) {
    py::GcPause pause;  // dicts kept by the result; the deep copies' garbage waits for the end
    for (std::size_t i = 0; i < arcs.size(); ++i) {
      py::Ref src = s.edge_dicts.get(arcs[i].edge);
      if (!src) continue;
      if (attr_dict_values_are_scalars(src.get(), false)) {
        // The deep copy of plain scalars is a dict with the same items: made once, straight away.
        parts.arc_attrs.emplace_back(i, py_dict_to_attr_map(src.get()));
        parts.arc_dicts.emplace_back(i, edge_attr_dict_from_dict(out->edge_attr_watch, src.get()));
        continue;
      }
      auto [map, c] = deepcopy_attr_dict_to_map(deepcopy, items_only(src.get()).get());
      parts.arc_attrs.emplace_back(i, std::move(map));
      parts.arc_dicts.emplace_back(i, edge_attr_dict_from_dict(out->edge_attr_watch, c.get()));
    }
  }
  return assemble(s, std::move(out), &arcs, arcs.order, std::move(parts), qvx::runtime::RuntimePolicy(s.inner.mode()),
                  DiGraph::ArcRecords::Batches);
}

}  // namespace

namespace graph_methods {

QVX_GRAPH_NOARGS(to_directed) { return copy_method(self, digraph_type(), &directed_state); }

QVX_GRAPH_NOARGS(native_to_directed_deepcopy) {
  return copy_method(self, digraph_type(), [](PyGraph& s) { return deep_directed_state(s, copy_deepcopy().get()); });
}

}  // namespace graph_methods

}  // namespace qvx::python
