// Kernel stores back to Python as `Graph` objects.

#include "python/graph_ref/graph_results.hpp"

#include <memory>
#include <string>
#include <utility>

#include "classes/graph_store.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/graph_ref/decoded_display.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/errors.hpp"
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

}  // namespace

py::Ref py_graph_from_native(const qvx_classes::Graph& store) {
  // Until the object exists, the state owns everything made so far: a failure frees it whole.
  auto state = std::make_unique<PyGraph>(qvx::runtime::RuntimePolicy(store.mode()));
  state->inner = store.clone();
  const std::vector<std::string_view> names = state->inner.nodes();
  state->node_key_map.reserve(names.size());
  for (std::string_view name : names) put(state->node_key_map, name, decoded_display_object(name));
  return new_graph_object(graph_type(), std::move(state));
}

py::Ref py_graph_from_native_with_operands(const qvx_classes::Graph& result, GraphRef& g, GraphRef& h) {
  auto state = std::make_unique<PyGraph>(g.undirected().runtime_policy().clone());
  const std::vector<std::string_view> names = result.nodes();
  state->node_key_map.reserve(names.size());
  state->node_dicts.reserve(names.size());
  for (std::string_view name : names) {
    put(state->node_key_map, name, operand_display(g, h, name));
    state->inner.add_node(name, {});
    py::Ref d = new_dict_or_fail();
    if (auto slot = state->slot_of(name)) state->node_dicts.put(*slot, d.get());
  }
  const std::vector<qvx_classes::EdgeTriple> edges = result.edges_ordered();
  state->edge_dicts.reserve(edges.size());
  for (const qvx_classes::EdgeTriple& e : edges) {
    // Nodes are all in and every map is empty, so only a policy whose losses refuse every edge can
    // say no; that refusal is raised rather than leaving an attribute dict for an absent edge.
    state->inner.add_edge(e.u, e.v, {});
    auto pos = state->inner.edge_position(e.u, e.v);
    if (!pos) qvx::internal_failure("an added edge is in the store");
    py::Ref d = new_edge_attr_dict(state->edge_attr_watch);
    py::Ref old = state->edge_dicts.put(*pos, d.get());
  }
  return new_graph_object(graph_type(), std::move(state));
}

}  // namespace qvx::python
