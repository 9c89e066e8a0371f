// Copies of a Graph: the full copy (`copy`, `__deepcopy__`) and the verbatim copy (`__copy__`); the
// directed copies are in graph_to_directed.cpp. New objects are always of the base class; values
// inside attribute dicts are shared.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/classes/graph/graph_copy.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

std::vector<std::pair<KeyPair, py::Ref>> adj_cells_in_row_order(const PairRefMap& overrides,
                                                                const qvx_classes::Graph& target) {
  std::vector<std::pair<KeyPair, py::Ref>> out;
  if (overrides.empty()) return out;
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, PyObject*>> by_owner;
  for (const auto& [cell, obj] : overrides) by_owner[cell.first].emplace(cell.second, obj.get());
  for (std::string_view u : target.nodes()) {
    auto owner = by_owner.find(u);
    if (owner == by_owner.end()) continue;
    for (std::string_view v : target.neighbor_names(u)) {
      auto member = owner->second.find(v);
      if (member != owner->second.end()) out.emplace_back(KeyPair(u, v), py::Ref::borrow(member->second));
    }
  }
  return out;
}

PairRefMap collect_adj_py_keys(const PyGraph& src, const qvx_classes::Graph& target) {
  PairRefMap out;
  for (auto& [cell, obj] : adj_cells_in_row_order(src.adj_py_keys, target))
    out.emplace(std::move(cell), std::move(obj));
  return out;
}

void sync_before_copy(PyObject* self) {
  GraphObject* g = as_graph(self);
  // A reader holding the graph cannot be disturbed; the copy then pushes the pending edits into
  // its own store instead.
  if (!g->borrow.try_exclusive()) return;
  struct Release {
    GraphObject* g;
    ~Release() { g->borrow.release_exclusive(); }
  } release{g};
  g->state->flush_edge_attrs();
}

// The stored maps of a walk's edges into `edges` (one item per walk entry, in walk order), read
// in store order: the maps' bodies lie in that order, so the reads stay sequential.
void copy_walk_maps(const qvx_classes::Graph& g, const std::vector<qvx_classes::DenseEdge>& walk,
                    std::vector<IndexAttrEdge>& edges) {
  const auto& store = g.edge_store();
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::size_t> at(store.size(), kNone);
  for (std::size_t i = 0; i < walk.size(); ++i) at[walk[i].pos] = i;
  for (std::size_t pos = 0; pos < store.size(); ++pos) {
    const AttrMap& m = store.at_position(pos).second;
    if (at[pos] != kNone && !m.empty()) std::get<2>(edges[at[pos]]) = m;
  }
}

namespace {

// The live edge dicts written since the last sync, pushed into `target`; converted in full first.
void push_pending_edge_edits(PyGraph& s, qvx_classes::Graph& target) {
  s.drain_edge_attr_watch();
  if (s.dirty_state() == PyGraph::DirtyState::Clean) return;
  s.write_edge_dicts_into(target);  // a clone of the store: the same edges at the same positions
}

}  // namespace

std::unique_ptr<PyGraph> copy_state(PyGraph& s) {
  auto out = std::make_unique<PyGraph>(qvx::runtime::RuntimePolicy(s.inner.mode()));
  out->inner = s.inner.clone_canonical();
  push_pending_edge_edits(s, out->inner);
  out->adj_py_keys = collect_adj_py_keys(s, s.inner);
  out->graph_attrs = plain_dict_copy(s.graph_attrs.get());
  // Every node gets its display object as an entry: the source's entries as they are, then one
  // for each node shown without one (the lazy integers).
  out->node_key_map = s.node_key_map;
  if (out->node_key_map.size() != s.inner.node_count()) {
    out->node_key_map.reserve(s.inner.node_count());
    for (std::string_view key : s.inner.nodes())
      if (out->node_key_map.count(key) == 0) out->node_key_map.emplace(key, s.py_node_key(key));
  }
  for (const auto& [k, d] : s.keyed(s.node_dicts)) {
    out->inner.replace_node_attrs(k, py_dict_to_attr_map(d.get()));
    if (auto slot = out->slot_of(k)) out->node_dicts.put(*slot, plain_dict_copy(d.get()).get());
  }
  out->edge_dicts.fill_from(s.edge_dicts, [&](PyObject* d) {
    py::Ref nd = new_edge_attr_dict(out->edge_attr_watch);
    if (PyDict_Update(nd.get(), d) < 0) py::throw_already_set();
    return nd;
  });
  return out;
}

std::unique_ptr<PyGraph> clone_structure_verbatim(const PyGraph& s) {
  auto out = std::make_unique<PyGraph>(qvx::runtime::RuntimePolicy(s.inner.mode()));
  out->inner = s.inner.clone();
  out->node_key_map = s.node_key_map;
  out->adj_py_keys = s.adj_py_keys;
  out->lazy_int_node_stop = s.lazy_int_node_stop;
  out->graph_attrs = s.graph_attrs;
  return out;
}

std::unique_ptr<PyGraph> clone_state_verbatim(PyGraph& s) {
  auto out = clone_structure_verbatim(s);
  // The clone keeps the slots: the node dicts go to the same ones.
  out->node_dicts.fill_from(s.node_dicts, [](PyObject* d) { return plain_dict_copy(d); });
  out->edge_dicts.fill_from(s.edge_dicts, [](PyObject* d) { return plain_dict_copy(d); });
  s.drain_edge_attr_watch();
  // The copy's edge dicts are plain and unwatched: later writes to them are seen only when the whole
  // mirror counts as dirty.
  if (s.edges_dirty.load(std::memory_order_acquire) || !out->edge_dicts.empty())
    out->mark_mirror_dirty();
  else
    out->edges_dirty.store(false, std::memory_order_release);
  return out;
}

namespace graph_methods {

QVX_GRAPH_NOARGS(copy) {
  return copy_method(self, graph_type(), &copy_state);
}

const py::Signature kDeepcopySig("Graph.__deepcopy__", {{"_memo"}});
QVX_GRAPH_FASTCALL(deepcopy) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kDeepcopySig, args, nargs, kwnames, a);
    return synced_copy(self, graph_type(), &copy_state).release();
  });
}

QVX_GRAPH_NOARGS(shallow_copy) {
  return py::guarded_object([&] {
    auto state = with_shared(self, [](PyGraph& s) { return clone_state_verbatim(s); });
    return new_graph_object(graph_type(), std::move(state)).release();
  });
}

}  // namespace graph_methods

}  // namespace qvx::python
