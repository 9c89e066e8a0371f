// Kernel stores back to Python as `Graph` objects.

#include "python/graph_ref/graph_results.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "algorithms/cores/cores.hpp"
#include "classes/digraph_store.hpp"
#include "classes/fail_closed.hpp"
#include "classes/graph_store.hpp"
#include "python/classes/common/node_order.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/dict_classes.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/decoded_display.hpp"
#include "python/graph_ref/live_display_fill.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

py::Ref new_dict_or_fail() { return py::made_or_panic(PyDict_New(), "a dict"); }

// Replaces what the map held under `key` (the old object goes after the map is consistent again).
void put(NodeDisplayMap& m, std::string_view key, py::Ref obj) {
  auto [it, inserted] = m.try_emplace(key, py::Ref());
  py::Ref old = std::exchange(it->second, std::move(obj));
}

// The object an operand shows for a node its own store holds (not a projection's).
py::Ref operand_display(const GraphRef& g, const GraphRef& h, std::string_view name) {
  if (g.has_node_key(name)) return g.node_display(name);
  if (h.has_node_key(name)) return h.node_display(name);
  return decoded_display_object(name);
}

// A kernel-made node as the new graph holds it: the key it is stored under and the object it shows.
struct ShownNode {
  std::string key;
  py::Ref shown;
};

// The nodes named `names` (node order), each stored under the key of the object it shows, so that
// the object finds it: a name such as "0,1,2" shows as that str, whose key is another text. A name
// whose object's key is taken by another node (the store's "7" beside "007", both showing as 7)
// shows as the str of its own text instead, made into 1-tuples while that key is taken too. Names
// already keyed as their objects keep them; the others claim keys in node order.
template <class Display>
std::vector<ShownNode> shown_nodes(const std::vector<std::string_view>& names, Display&& display) {
  std::vector<ShownNode> out;
  out.reserve(names.size());
  bool kept = true;
  for (std::string_view name : names) {
    py::Ref obj = display(name);
    std::string key = node_key_to_string(obj.get());
    kept = kept && key == name;
    out.push_back({std::move(key), std::move(obj)});
  }
  if (kept) return out;
  const std::unordered_set<std::string_view> taken(names.begin(), names.end());
  std::unordered_set<std::string> claimed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ShownNode& n = out[i];
    if (n.key == names[i]) continue;
    auto free = [&](const std::string& k) { return taken.count(k) == 0 && claimed.count(k) == 0; };
    if (!free(n.key)) {
      n.shown = py::made_or_panic(
          PyUnicode_FromStringAndSize(names[i].data(), static_cast<Py_ssize_t>(names[i].size())), "a str");
      n.key = node_key_to_string(n.shown.get());
      while (!free(n.key)) {
        n.shown = py::made_or_panic(PyTuple_Pack(1, n.shown.get()), "a tuple");
        n.key = node_key_to_string(n.shown.get());
      }
    }
    claimed.insert(n.key);
  }
  return out;
}

bool keys_kept(const std::vector<std::string_view>& names, const std::vector<ShownNode>& nodes) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (nodes[i].key != names[i]) return false;
  return true;
}

// `store` with its nodes renamed to `nodes` (by dense index): node and edge attributes and row
// orders as they are, a fresh policy for its mode (no records).
qvx_classes::Graph renamed_store(const qvx_classes::Graph& store, const std::vector<std::string_view>& names,
                                 const std::vector<ShownNode>& nodes) {
  qvx_classes::Graph out(store.mode());
  std::vector<std::pair<std::string, qvx::runtime::AttrMap>> items;
  items.reserve(nodes.size());
  const auto& maps = store.node_attr_maps();
  each_slot_in_node_order(store.node_table(), [&](std::uint64_t slot) {
    if (items.size() >= nodes.size()) qvx::internal_failure("index out of bounds");
    items.emplace_back(nodes[items.size()].key, maps[slot]);
  });
  out.extend_nodes_with_attrs_unrecorded(std::move(items));
  const auto walk = store.dense_edges_with_positions();
  std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>> edges;
  edges.reserve(walk.size());
  for (const auto& e : walk) edges.emplace_back(e.u, e.v, store.edge_store().at_position(e.pos).second);
  out.extend_index_attr_edges_unrecorded(std::move(edges));
  std::unordered_map<std::string_view, std::size_t> at;
  at.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) at.emplace(names[i], i);
  std::vector<std::pair<std::string, std::vector<std::string>>> orders;
  orders.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::vector<std::string> row;
    if (auto members = store.neighbors(names[i]))
      for (std::string_view m : *members) row.push_back(nodes[at.at(m)].key);
    orders.emplace_back(nodes[i].key, std::move(row));
  }
  out.apply_row_orders(orders);
  // The rebuild's batch records are not decisions of the new graph, whose log starts empty.
  out.set_runtime_policy(qvx::runtime::RuntimePolicy(store.mode()));
  return out;
}

}  // namespace

namespace {

// The deferred fill of a kernel's store whose names are their objects' keys: the decoded object of
// every live name below `stop`, made when the display map is first used.
void fill_decoded_displays(NodeDisplayMap& map, const qvx_classes::NodeTable& table, std::uint64_t stop) {
  with_live_names_below(table, stop, [&](std::size_t count, auto& name_at) {
    // Each object is made as its entry goes in (a failure leaves the map as it was).
    map.put_new_batch(count, name_at, [&](std::size_t i) { return decoded_display_object(name_at(i)); });
  });
}

// The one body of both conversions; `take()` gives the store to wrap (a copy, or the store moved),
// holding a fresh policy, when its names are kept.
template <class Take>
py::Ref graph_from_store(const qvx_classes::Graph& store, Take&& take) {
  // Until the object exists, the state owns everything made so far: a failure frees it whole.
  auto state = std::make_unique<PyGraph>(qvx::runtime::RuntimePolicy(store.mode()));
  // Names all in their own slots as the slots' decimal texts: the int range, no name read.
  if (store.node_table().all_identity()) {
    state->lazy_int_node_stop = static_cast<std::int64_t>(store.node_table().slot_count());
    state->inner = take();
    return new_graph_object(graph_type(), std::move(state));
  }
  // Both tests in one pass over the names, none listed (a named grid of 10^6 points listed 16 MB).
  // Names "0", "1", ... are their objects' keys too, so the second test waits for the first to fail.
  bool decimal = true, own = true;
  std::uint64_t live = 0;
  store.node_table().for_each_live_name([&](std::string_view name) {
    if (decimal) {
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, live);
      decimal = name == std::string_view(buf, static_cast<std::size_t>(r.ptr - buf));
    }
    if (!decimal && own) own = decodes_to_own_key(name);
    ++live;
  });
  if (decimal) {
    state->lazy_int_node_stop = static_cast<std::int64_t>(live);
    state->inner = take();
    return new_graph_object(graph_type(), std::move(state));
  }
  // Names that are their objects' keys keep them: the objects wait for the map's first use.
  if (own) {
    state->inner = take();
    state->node_key_map.defer_fill(&fill_decoded_displays, state->inner.node_table().slot_count());
    return new_graph_object(graph_type(), std::move(state));
  }
  const std::vector<std::string_view> names = store.nodes();
  std::vector<ShownNode> nodes = shown_nodes(names, [](std::string_view name) { return decoded_display_object(name); });
  state->inner = keys_kept(names, nodes) ? take() : renamed_store(store, names, nodes);
  // The keys are distinct: a store's names, or keys claimed once each by shown_nodes.
  state->node_key_map.put_new_batch(
      nodes.size(), [&](std::size_t i) -> std::string_view { return nodes[i].key; },
      [&](std::size_t i) noexcept { return std::move(nodes[i].shown); });
  return new_graph_object(graph_type(), std::move(state));
}

}  // namespace

py::Ref py_graph_from_native(const qvx_classes::Graph& store) {
  return graph_from_store(store, [&] { return store.clone(); });
}

py::Ref py_graph_from_native(qvx_classes::Graph&& store) {
  return graph_from_store(store, [&] {
    qvx_classes::Graph out = std::move(store);
    out.set_runtime_policy(qvx::runtime::RuntimePolicy(out.mode()));
    return out;
  });
}

py::Ref py_graph_from_fresh_build(qvx::runtime::RuntimePolicy&& policy, std::vector<std::string>&& keys,
                                  std::vector<py::Ref>&& shown, FreshEdges&& edges) {
  const std::size_t n = keys.size();
  if (shown.size() != n) qvx::internal_failure("one display object per node");
  auto state = std::make_unique<PyGraph>(std::move(policy));
  {
    // A refused edge throws as add_edge throws; the state is dropped whole.
    py::ReleaseGil nogil;
    state->inner.add_fresh_nodes_and_edges(std::move(keys), std::vector<qvx::runtime::AttrMap>(n), std::move(edges));
  }
  // A fresh store holds node i in slot i; its names are distinct.
  state->node_key_map.put_new_batch(
      n, [&](std::size_t i) { return *state->inner.node_table().name_in_slot(i); },
      [&](std::size_t i) noexcept { return std::move(shown[i]); });
  // Node and edge dicts are made empty on first access, as the rebuild made them eagerly; a
  // registered edge-dict class is constructed for every edge now, in edge order, so that a failing
  // constructor fails this call as it failed the rebuild.
  if (edge_attr_dict_class() != nullptr) {
    for (std::size_t pos = 0; pos < state->inner.edge_count(); ++pos) {
      py::Ref d = new_edge_attr_dict(state->edge_attr_watch);
      py::Ref old = state->edge_dicts.put(pos, d.get());
    }
  }
  return new_graph_object(graph_type(), std::move(state));
}

py::Ref py_graph_from_native_with_operands(const qvx_classes::Graph& result, GraphRef& g, GraphRef& h) {
  const std::vector<std::string_view> names = result.nodes();
  std::vector<ShownNode> nodes = shown_nodes(names, [&](std::string_view name) { return operand_display(g, h, name); });
  std::vector<std::string> keys;
  std::vector<py::Ref> shown;
  keys.reserve(nodes.size());
  shown.reserve(nodes.size());
  for (ShownNode& n : nodes) {
    keys.push_back(std::move(n.key));
    shown.push_back(std::move(n.shown));
  }
  // The result's canonical walk by dense index: the edges in the order the rebuild added them,
  // each once (the result is a simple store).
  FreshEdges edges;
  edges.reserve(result.edge_count());
  for (const auto& e : result.dense_edge_pairs()) edges.emplace_back(e.u, e.v, qvx::runtime::AttrMap());
  return py_graph_from_fresh_build(g.undirected().runtime_policy().clone(), std::move(keys), std::move(shown),
                                   std::move(edges));
}

py::Ref py_graph_from_native_with_operands_per_item(const qvx_classes::Graph& result, GraphRef& g, GraphRef& h) {
  auto state = std::make_unique<PyGraph>(g.undirected().runtime_policy().clone());
  const std::vector<std::string_view> names = result.nodes();
  std::vector<ShownNode> nodes = shown_nodes(names, [&](std::string_view name) { return operand_display(g, h, name); });
  std::unordered_map<std::string_view, std::string_view> key_of;
  key_of.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) key_of.emplace(names[i], nodes[i].key);
  state->node_key_map.reserve(names.size());
  state->node_dicts.reserve(names.size());
  for (ShownNode& n : nodes) {
    const std::string& key = n.key;
    put(state->node_key_map, key, std::move(n.shown));
    state->inner.add_node(key, {});
    py::Ref d = new_dict_or_fail();
    if (auto slot = state->slot_of(key)) state->node_dicts.put(*slot, d.get());
  }
  const std::vector<qvx_classes::EdgeTriple> edges = result.edges_ordered();
  state->edge_dicts.reserve(edges.size());
  for (const qvx_classes::EdgeTriple& e : edges) {
    const std::string_view u = key_of.at(e.u), v = key_of.at(e.v);
    // Nodes are all in and every map is empty, so only a policy whose losses refuse every edge can
    // say no; that refusal is raised rather than leaving an attribute dict for an absent edge.
    state->inner.add_edge(u, v, {});
    auto pos = state->inner.edge_position(u, v);
    if (!pos) qvx::internal_failure("an added edge is in the store");
    py::Ref d = new_edge_attr_dict(state->edge_attr_watch);
    py::Ref old = state->edge_dicts.put(*pos, d.get());
  }
  return new_graph_object(graph_type(), std::move(state));
}

namespace {

// The one body of the shown-store results of both classes: built whole before the object exists.
template <class State, class Store>
py::Ref shown_store_result(PyTypeObject* cls, Store&& store, std::vector<py::Ref>&& shown, ResultLedger ledger,
                           NodeDicts dicts = NodeDicts::Empty) {
  if (ledger == ResultLedger::Fresh) store.set_runtime_policy(qvx::runtime::RuntimePolicy(store.mode()));
  auto state = std::make_unique<State>(qvx::runtime::RuntimePolicy(store.mode()));
  state->inner = std::move(store);  // the state keeps its own listener
  const std::vector<std::string_view> names = state->inner.node_table().live_names();
  if (names.size() != shown.size()) qvx::internal_failure("one display object per node");
  py::GcPause pause;  // one dict per node, none of them garbage
  // The names are the store's live names, each once: one batch, as putting them in turn.
  state->node_key_map.put_batch(
      names.size(), [&](std::size_t i) { return names[i]; }, [&](std::size_t i) noexcept { return std::move(shown[i]); });
  if (dicts == NodeDicts::Empty) {
    state->node_dicts.reserve(names.size());
    const bool dense_slots = !state->inner.node_table().has_holes();
    for (std::size_t i = 0; i < names.size(); ++i) {
      py::Ref d = new_dict_or_fail();
      if (dense_slots) {
        state->node_dicts.put(i, d.get());
      } else if (auto slot = state->slot_of(names[i])) {
        state->node_dicts.put(*slot, d.get());
      }
    }
  }
  return new_binding_object(cls, std::move(state));
}

}  // namespace

namespace {

template <class State, class Store>
py::Ref decoded_store_result(PyTypeObject* cls, Store&& store, ResultLedger ledger) {
  if (ledger == ResultLedger::Fresh) store.set_runtime_policy(qvx::runtime::RuntimePolicy(store.mode()));
  auto state = std::make_unique<State>(qvx::runtime::RuntimePolicy(store.mode()));
  state->inner = std::move(store);  // the state keeps its own listener
  state->node_key_map.defer_fill(&fill_decoded_displays, state->inner.node_table().slot_count());
  return new_binding_object(cls, std::move(state));
}

}  // namespace

py::Ref py_graph_from_decoded_store(qvx_classes::Graph&& store, ResultLedger ledger) {
  return decoded_store_result<PyGraph>(graph_type(), std::move(store), ledger);
}

py::Ref py_digraph_from_decoded_store(qvx_classes::DiGraph&& store, ResultLedger ledger) {
  return decoded_store_result<PyDiGraph>(digraph_type(), std::move(store), ledger);
}

py::Ref py_graph_from_shown_store(qvx_classes::Graph&& store, std::vector<py::Ref>&& shown, ResultLedger ledger,
                                  NodeDicts dicts) {
  return shown_store_result<PyGraph>(graph_type(), std::move(store), std::move(shown), ledger, dicts);
}

py::Ref py_digraph_from_shown_store(qvx_classes::DiGraph&& store, std::vector<py::Ref>&& shown,
                                    ResultLedger ledger, NodeDicts dicts) {
  return shown_store_result<PyDiGraph>(digraph_type(), std::move(store), std::move(shown), ledger, dicts);
}

py::Ref py_digraph_from_native(qvx_classes::DiGraph&& store, const GraphRef& source) {
  const std::vector<std::string_view> names = store.node_table().live_names();
  std::vector<py::Ref> shown;
  shown.reserve(names.size());
  for (std::string_view name : names) {
    if (!source.has_node_key(name)) qvx::internal_failure("a result node is a node of its source");
    shown.push_back(source.node_display(name));
  }
  return py_digraph_from_shown_store(std::move(store), std::move(shown));
}

py::Ref py_graph_from_subgraph_selection(const GraphRef& g, const qvx_classes::Graph& read,
                                         const qvx::runtime::RuntimePolicy& policy,
                                         const qvx::algo::SubgraphSelection& selection) {
  auto state = std::make_unique<PyGraph>(policy.clone());
  const auto& table = read.node_table();
  const std::vector<std::string_view> names = table.live_names();
  const auto& maps = read.node_attr_maps();
  state->node_key_map.reserve(selection.nodes.size());
  for (const std::uint64_t i : selection.nodes) {
    if (i >= names.size()) qvx::internal_failure("index out of bounds");
    const std::string_view key = names[i];
    const auto slot = table.slot_of(key);
    state->inner.add_node(key, slot ? maps[*slot] : qvx::runtime::AttrMap{});
    put(state->node_key_map, key, g.node_display(key));
  }
  for (const auto& [a, b] : selection.edges) {
    if (a >= names.size() || b >= names.size()) qvx::internal_failure("index out of bounds");
    const qvx::runtime::AttrMap* attrs = read.edge_attrs(names[a], names[b]);
    try {
      state->inner.add_edge(names[a], names[b], attrs != nullptr ? *attrs : qvx::runtime::AttrMap{});
    } catch (const qvx_classes::FailClosed&) {
      // A refused edge is left out; the records of this construction go with the policy below.
    }
  }
  state->inner.set_runtime_policy(policy.clone());
  return new_graph_object(graph_type(), std::move(state));
}

}  // namespace qvx::python
