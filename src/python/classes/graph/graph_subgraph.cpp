// `subgraph` and `edge_subgraph`: new, independent graphs holding part of the source, in a store
// that carries the source's ledger: the induced store taken whole, or the kept edges inserted.

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/classes/common/edge_subgraph.hpp"
#include "python/classes/graph/graph_copy.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/iterate.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Display objects of the kept nodes, then the live dicts of the kept nodes and edges: converted
// into the new store (it holds what the source's store held) and mirrored by dicts of its own.
void adopt_live_dicts(PyGraph& s, PyGraph& out) {
  const std::vector<std::string_view> names = out.inner.nodes();
  out.node_key_map.reserve(names.size());
  for (std::string_view key : names) out.node_key_map.emplace(key, s.py_node_key(key));
  if (!s.node_dicts.empty()) {
    for (std::string_view key : names) {
      py::Ref live = s.by_key(s.node_dicts, key);
      if (!live) continue;
      auto [map, mirror] = py_dict_to_attr_map_with_mirror(live.get());
      out.inner.replace_node_attrs(key, std::move(map));
      if (auto slot = out.slot_of(key)) out.node_dicts.put(*slot, mirror.get());
    }
  }
  for (const auto& [pos, d] : s.edge_dicts.held()) {
    auto [u, v] = s.inner.edge_names_at(pos);
    auto at = out.inner.edge_position(u, v);
    if (!at) continue;
    auto [map, nd] = converted_edge_dict(out, d.get());
    out.inner.replace_edge_attrs_at(*at, std::move(map));
    out.edge_dicts.put(*at, nd.get());
  }
}

void finish_overrides(PyGraph& s, PyGraph& out) {
  if (!s.adj_py_keys.empty()) out.adj_py_keys = collect_adj_py_keys(s, out.inner);
}

// The store in one piece, nodes in `order` (distinct dense indices); `replayed`: the ledger also
// gets the records of inserting them one by one.
std::unique_ptr<PyGraph> induced_state(PyGraph& s, const std::vector<std::uint64_t>& order, bool replayed) {
  auto out = empty_like(s);
  out->inner = s.inner.induced_subgraph_copy(order, s.inner.runtime_policy().clone());
  adopt_live_dicts(s, *out);
  if (replayed) out->inner.record_replayed_inserts();
  finish_overrides(s, *out);
  return out;
}

}  // namespace

namespace graph_methods {

const py::Signature kSubgraphSig("Graph.subgraph", {{"nodes", true}});
QVX_GRAPH_FASTCALL(subgraph) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kSubgraphSig, args, nargs, kwnames, a);
    auto state = with_shared(self, [&](PyGraph& s) {
      const auto& table = s.inner.node_table();
      std::vector<bool> kept(table.live_count(), false);
      py::for_each_item(a[0], [&](PyObject* n) {
        NodeKeyBuffer buf;
        if (auto i = table.index_of(node_key_to_string_inline(n, buf))) kept[*i] = true;
      });
      std::vector<std::uint64_t> order;
      for (std::uint64_t i = 0; i < kept.size(); ++i)
        if (kept[i]) order.push_back(i);
      // The kept nodes in the source's node order and the edges between them in its edge order,
      // which is what inserting them one by one would give.
      return induced_state(s, order, true);
    });
    return new_graph_object(graph_type(), std::move(state)).release();
  });
}

const py::Signature kInducedCopySig("Graph._native_induced_subgraph_copy", {{"order", true}});
QVX_GRAPH_FASTCALL(native_induced_subgraph_copy) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kInducedCopySig, args, nargs, kwnames, a);
    auto state = with_shared(self, [&](PyGraph& s) {
      const auto& table = s.inner.node_table();
      // A node named again keeps its first place.
      std::vector<bool> placed(table.live_count(), false);
      std::vector<std::uint64_t> order;
      py::for_each_item(a[0], [&](PyObject* n) {
        NodeKeyBuffer buf;
        auto i = table.index_of(node_key_to_string_inline(n, buf));
        if (!i) qvx::value_error("induced subgraph order contains a node absent from the graph");
        if (placed[*i]) return;
        placed[*i] = true;
        order.push_back(*i);
      });
      return induced_state(s, order, false);
    });
    return new_graph_object(graph_type(), std::move(state)).release();
  });
}

QVX_GRAPH_FASTCALL(edge_subgraph) {
  return edge_subgraph_method<PyGraph>(self, args, nargs, kwnames, undirected_edge_key, finish_overrides);
}

}  // namespace graph_methods

}  // namespace qvx::python
