// `subgraph` and `edge_subgraph`: new, independent graphs holding part of the source, in a store
// that carries the source's ledger: the induced store taken whole, or the kept edges inserted.

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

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

using KeySet = std::unordered_set<std::string>;

std::unique_ptr<PyGraph> empty_like(PyGraph& s) {
  auto out = std::make_unique<PyGraph>(s.inner.runtime_policy().clone());
  out->graph_attrs = plain_dict_copy(s.graph_attrs.get());
  return out;
}

// The kept nodes in the source's node order (not hash order, so results are reproducible); attributes
// that live only in the store come along.
void add_kept_nodes(PyGraph& s, PyGraph& out, const KeySet& kept) {
  for (std::string_view key : s.inner.nodes()) {
    std::string k(key);
    if (kept.count(k) == 0) continue;
    out.node_key_map.emplace(k, s.py_node_key(key));
    if (py::Ref live = s.by_key(s.node_dicts, k)) {
      auto [map, mirror] = py_dict_to_attr_map_with_mirror(live.get());
      out.inner.add_node(key, std::move(map));
      if (auto slot = out.slot_of(key)) out.node_dicts.put(*slot, mirror.get());
    } else {
      const qvx::runtime::AttrMap* stored = s.inner.node_attrs(key);
      out.inner.add_node(key, stored ? *stored : qvx::runtime::AttrMap{});
    }
  }
}

// The map of a source's live edge dict, and a dict of the new graph's own with its items.
std::pair<qvx::runtime::AttrMap, py::Ref> converted_edge_dict(PyGraph& out, PyObject* live) {
  auto [map, mirror] = py_dict_to_attr_map_with_mirror(live);
  py::Ref nd = new_edge_attr_dict(out.edge_attr_watch);
  if (PyDict_Update(nd.get(), mirror.get()) < 0) py::throw_already_set();
  return {std::move(map), std::move(nd)};
}

// One edge into the new store: from the live dict when the source has one, else from the stored
// attributes. A refusal by the store raises, so the mirror never holds a dict for a missing edge.
void add_kept_edge(PyGraph& s, PyGraph& out, const std::string& u, const std::string& v) {
  auto pos = s.inner.edge_position(u, v);
  if (!pos) qvx::internal_failure("a kept edge is an edge of the source");
  if (PyObject* live = s.edge_dicts.at(*pos)) {
    auto [map, nd] = converted_edge_dict(out, live);
    out.inner.add_edge(u, v, std::move(map));
    auto at = out.inner.edge_position(u, v);
    if (!at) qvx::internal_failure("a kept edge is in the subgraph");
    out.edge_dicts.put(*at, nd.get());
    return;
  }
  out.inner.add_edge(u, v, s.inner.edge_store().at_position(*pos).second);
}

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

const py::Signature kEdgeSubgraphSig("Graph.edge_subgraph", {{"edges", true}});
QVX_GRAPH_FASTCALL(edge_subgraph) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kEdgeSubgraphSig, args, nargs, kwnames, a);
    auto state = with_shared(self, [&](PyGraph& s) {
      std::vector<KeyPair> edges;
      KeySet kept;
      py::for_each_item(a[0], [&](PyObject* e) {
        if (!PyTuple_Check(e)) qvx::type_error("each edge must be a (u, v) tuple");
        py::Ref u = py::checked(PySequence_GetItem(e, 0));
        py::Ref v = py::checked(PySequence_GetItem(e, 1));
        std::string ku = node_key_to_string(u.get());
        std::string kv = node_key_to_string(v.get());
        if (!s.has_key(ku) || !s.has_key(kv) || !s.inner.has_edge(ku, kv)) return;
        kept.insert(ku);
        kept.insert(kv);
        edges.push_back(undirected_edge_key(ku, kv));
      });
      auto out = empty_like(s);
      add_kept_nodes(s, *out, kept);
      for (const auto& [u, v] : edges) add_kept_edge(s, *out, u, v);
      finish_overrides(s, *out);
      return out;
    });
    return new_graph_object(graph_type(), std::move(state)).release();
  });
}

}  // namespace graph_methods

}  // namespace qvx::python
