// Union, composition, difference, intersection and symmetric difference of two undirected stores.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "algorithms/operators/detail.hpp"
#include "algorithms/operators/operators.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

using qvx::runtime::AttrMap;
using qvx_classes::Graph;
using operators_detail::LiveNodes;
using operators_detail::each_edge_with_attrs;
using operators_detail::result_store;

namespace {

using AttrEdges = std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>;
using NodeItems = std::vector<std::pair<std::string, AttrMap>>;

// Names and slots are read at the same dense index i, but the attribute maps are stored by slot,
// so maps are reached through live.slots[i] and never through i itself.
NodeItems all_nodes(const Graph& g, const LiveNodes& live) {
  NodeItems items;
  items.reserve(live.names.size());
  const auto& maps = g.node_attr_maps();
  for (std::size_t i = 0; i < live.names.size(); ++i) items.emplace_back(std::string(live.names[i]), maps[live.slots[i]]);
  return items;
}

// Drains the filter into owned items before returning, so a caller can filter against a store and
// then insert the result into that same store.
NodeItems filtered(NodeFilter f) {
  NodeItems items;
  while (auto item = f.next()) items.push_back(std::move(*item));
  return items;
}

// Dense index in `target` of each of `from`'s live names, none where `target` lacks it.
std::vector<std::optional<std::uint64_t>> indices_in(const LiveNodes& from, const Graph& target) {
  std::vector<std::optional<std::uint64_t>> out;
  out.reserve(from.names.size());
  for (std::string_view n : from.names) out.push_back(target.node_table().index_of(n));
  return out;
}

// Turns a lookup that the callers' insertions already guarantee into a hard failure naming `what`,
// rather than reading an empty optional.
std::uint64_t required(const std::optional<std::uint64_t>& i, const char* what) {
  if (!i) qvx::internal_failure(what);
  return *i;
}

// Whether the edge (a, b) of one store, read through `at` (its indices in the other store), is an
// edge of `other`.
bool edge_in(const Graph& other, const std::vector<std::optional<std::uint64_t>>& at, std::uint64_t a,
             std::uint64_t b) {
  // Both ends must exist in `other` before either index is dereferenced; an edge with a missing
  // end counts as absent.
  return at[a] && at[b] && other.has_edge_dense(*at[a], *at[b]);
}

}  // namespace

// Only names and slots are taken from the live view; x and y stay references, so both stores must
// outlive the filter.
NodeFilter::NodeFilter(const Graph& x, const Graph& y, Keep keep) : x_(x), y_(y), keep_(keep) {
  LiveNodes live(x);
  names_ = std::move(live.names);
  slots_ = std::move(live.slots);
}

std::optional<std::pair<std::string, AttrMap>> NodeFilter::next() {
  while (at_ < names_.size()) {
    // The cursor moves before the test, so neither a skipped node nor a returned one is visited
    // again by a later call.
    const std::size_t i = at_++;
    const bool held = y_.node_table().slot_of(names_[i]).has_value();
    if (held == (keep_ == Keep::Present)) return std::pair{std::string(names_[i]), x_.node_attr_maps()[slots_[i]]};
  }
  return std::nullopt;
}

NodeFilter nodes_absent_from(const Graph& x, const Graph& y) { return NodeFilter(x, y, NodeFilter::Keep::Absent); }
NodeFilter nodes_present_in(const Graph& x, const Graph& y) { return NodeFilter(x, y, NodeFilter::Keep::Present); }

// Nodes and edges held by both operands keep g's attributes. g's nodes go in first, so its dense
// indices are also r's, while h's need translating: with g nodes a, b and h nodes b, c, h's edge
// (0, 1) becomes (1, 2) in r.
Graph union_kernel(const Graph& g, const Graph& h) {
  Graph r = result_store(g);
  const LiveNodes lg(g), lh(h);
  r.extend_nodes_with_attrs_unrecorded(all_nodes(g, lg));
  // r holds just g's nodes here, so this adds the nodes only h has, after g's and in h's order.
  r.extend_nodes_with_attrs_unrecorded(filtered(nodes_absent_from(h, r)));
  AttrEdges edges;
  each_edge_with_attrs(g, [&](std::uint64_t u, std::uint64_t v, const AttrMap& a) { edges.emplace_back(u, v, a); });
  const auto h_in_r = indices_in(lh, r), h_in_g = indices_in(lh, g);
  each_edge_with_attrs(h, [&](std::uint64_t u, std::uint64_t v, const AttrMap& a) {
    if (!edge_in(g, h_in_g, u, v))
      edges.emplace_back(required(h_in_r[u], "g2 node in result"), required(h_in_r[v], "g2 node in result"), a);
  });
  r.extend_index_attr_edges_unrecorded(std::move(edges));
  return r;
}

// The order is reversed from the union: h's nodes and edges come first, and g's attributes are
// then laid over them. A shared edge is listed twice, h's entry before g's.
Graph compose_kernel(const Graph& g, const Graph& h) {
  Graph r = result_store(g);
  const LiveNodes lg(g), lh(h);
  r.extend_nodes_with_attrs_unrecorded(all_nodes(h, lh));
  AttrEdges edges;
  each_edge_with_attrs(h, [&](std::uint64_t u, std::uint64_t v, const AttrMap& a) { edges.emplace_back(u, v, a); });
  NodeItems fresh;
  const auto& g_maps = g.node_attr_maps();
  for (std::size_t i = 0; i < lg.names.size(); ++i) {
    if (const AttrMap* held = r.node_attrs(lg.names[i])) {
      // The merge works on a copy, because the held map belongs to r and is replaced as a whole.
      AttrMap merged = *held;
      merged.extend(AttrMap(g_maps[lg.slots[i]]));
      r.replace_node_attrs(lg.names[i], std::move(merged));
    } else {
      // Nodes only g has are set aside and inserted in one batch after the loop, following h's
      // nodes in g's order.
      fresh.emplace_back(std::string(lg.names[i]), g_maps[lg.slots[i]]);
    }
  }
  r.extend_nodes_with_attrs_unrecorded(std::move(fresh));
  // Must follow the insertion of the fresh nodes; before it, nodes only g has would have no index
  // and required would fail.
  const auto g_in_r = indices_in(lg, r);
  each_edge_with_attrs(g, [&](std::uint64_t u, std::uint64_t v, const AttrMap& a) {
    edges.emplace_back(required(g_in_r[u], "g1 node in result"), required(g_in_r[v], "g1 node in result"), a);
  });
  r.extend_index_attr_edges_unrecorded(std::move(edges));
  return r;
}

// Every node of g stays, even one left without edges, so g's dense indices are valid in r
// untranslated.
Graph difference_kernel(const Graph& g, const Graph& h) {
  Graph r = result_store(g);
  const LiveNodes lg(g);
  r.extend_nodes_with_attrs_unrecorded(all_nodes(g, lg));
  const auto g_in_h = indices_in(lg, h);
  AttrEdges edges;
  each_edge_with_attrs(g, [&](std::uint64_t u, std::uint64_t v, const AttrMap& a) {
    if (!edge_in(h, g_in_h, u, v)) edges.emplace_back(u, v, a);
  });
  r.extend_index_attr_edges_unrecorded(std::move(edges));
  return r;
}

// Dropping nodes shifts the indices: with g nodes a, b, c and h holding b and c, g's edge (1, 2)
// becomes (0, 1). Attributes come from g alone.
Graph intersection_kernel(const Graph& g, const Graph& h) {
  Graph r = result_store(g);
  const LiveNodes lg(g);
  r.extend_nodes_with_attrs_unrecorded(filtered(nodes_present_in(g, h)));
  const auto g_in_r = indices_in(lg, r), g_in_h = indices_in(lg, h);
  AttrEdges edges;
  each_edge_with_attrs(g, [&](std::uint64_t u, std::uint64_t v, const AttrMap& a) {
    // A shared edge has both ends in h, so both passed the node filter and required finds them in
    // r.
    if (edge_in(h, g_in_h, u, v))
      edges.emplace_back(required(g_in_r[u], "left node in intersection"),
                         required(g_in_r[v], "right node in intersection"), a);
  });
  r.extend_index_attr_edges_unrecorded(std::move(edges));
  return r;
}

// Each operand's edges are tested against the other, so a shared edge is dropped by both passes,
// though its end nodes remain.
Graph symmetric_difference_kernel(const Graph& g, const Graph& h) {
  Graph r = result_store(g);
  const LiveNodes lg(g), lh(h);
  r.extend_nodes_with_attrs_unrecorded(all_nodes(g, lg));
  r.extend_nodes_with_attrs_unrecorded(filtered(nodes_absent_from(h, r)));
  const auto g_in_h = indices_in(lg, h);
  AttrEdges edges;
  each_edge_with_attrs(g, [&](std::uint64_t u, std::uint64_t v, const AttrMap& a) {
    if (!edge_in(h, g_in_h, u, v)) edges.emplace_back(u, v, a);
  });
  // Two translations of h's nodes are needed: h_in_g to test membership, where nodes only h has
  // are empty, and h_in_r to place the edge, where every node has an index.
  const auto h_in_g = indices_in(lh, g), h_in_r = indices_in(lh, r);
  each_edge_with_attrs(h, [&](std::uint64_t u, std::uint64_t v, const AttrMap& a) {
    if (!edge_in(g, h_in_g, u, v))
      edges.emplace_back(required(h_in_r[u], "g2 node in result"), required(h_in_r[v], "g2 node in result"), a);
  });
  r.extend_index_attr_edges_unrecorded(std::move(edges));
  return r;
}

}  // namespace qvx::algo
