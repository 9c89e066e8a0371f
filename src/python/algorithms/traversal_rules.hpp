#pragma once
// What the traversal entry points need to know of each graph class: which search kernel serves it
// (forward or reverse; depth-first on its own rows, and on the simple store whose witnessed kernels
// give its preorders and predecessor maps), its node table, and which object a row shows for its member, since a row
// may show a node by another object than the node's own display object. A class joins the
// traversal functions by specialising TraversalRules for its binding state.

#include <cstdint>
#include <string_view>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "algorithms/traversal/dfs.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

template <class S>
struct TraversalRules;

// What every class shares: the store's node table names the dense indices.
template <class S>
struct TraversalRulesBase {
  static const auto& nodes(const S& s) { return s.inner.node_table(); }
  // ---- depth-first: tree edges and postorders on the class's own rows ----
  static algo::TreeEdges dfs(const S& s, std::string_view source, std::uint64_t depth_limit) {
    return algo::dfs_edges_of(s.inner, source, depth_limit);
  }
  static algo::DfsForest dfs_forest(const S& s, std::uint64_t depth_limit) {
    return algo::dfs_forest_of(s.inner, depth_limit);
  }
  // From the source, or over every node when `forest`.
  static std::vector<std::uint64_t> dfs_postorder(const S& s, std::string_view source, bool forest,
                                                  std::uint64_t depth_limit) {
    return algo::dfs_postorder_of(s.inner, source, forest, depth_limit);
  }
  // (end of depth-first)
};

// The undirected classes: one row per node, its overrides in adj_py_keys; `reverse` has no meaning.
template <class S>
struct UndirectedTraversalRules : TraversalRulesBase<S> {
  // The simple store whose witnessed depth-first kernels give preorders and predecessor maps from a
  // source: the graph's own, or its undirected simple projection (a multigraph's).
  static const qvx_classes::Graph& simple_store(GraphRef& g, const S&) { return g.undirected(); }
  static bool has_row_overrides(const S& s, bool) { return !s.adj_py_keys.empty(); }
  static py::Ref row_key_object(const S& s, bool, std::string_view owner, std::string_view member) {
    return s.adj_row_key_object(owner, member);
  }
};

template <>
struct TraversalRules<PyGraph> : UndirectedTraversalRules<PyGraph> {
  static algo::TreeEdges bfs(const PyGraph& s, std::string_view source, bool, std::uint64_t depth_limit) {
    return algo::bfs_edge_list(s.inner, source, depth_limit);
  }
};

template <>
struct TraversalRules<PyMultiGraph> : UndirectedTraversalRules<PyMultiGraph> {
  // Over the integer rows the store keeps for its revision: one entry per neighbour, so parallel
  // edges give one tree edge.
  static algo::TreeEdges bfs(const PyMultiGraph& s, std::string_view source, bool, std::uint64_t depth_limit) {
    return algo::bfs_edge_list_multigraph(s.inner, source, depth_limit);
  }
};

// The directed classes: a reverse search reaches a node through the predecessor row of its parent.
template <class S>
struct DirectedTraversalRules : TraversalRulesBase<S> {
  // The simple directed store of the witnessed depth-first kernels: the graph's own, or its simple
  // projection (a multidigraph's).
  static const qvx_classes::DiGraph& simple_store(GraphRef& g, const S&) { return *g.directed(); }
  static bool has_row_overrides(const S& s, bool reverse) {
    return reverse ? !s.pred_py_keys.empty() : !s.succ_py_keys.empty();
  }
  static py::Ref row_key_object(const S& s, bool reverse, std::string_view owner, std::string_view member) {
    return reverse ? s.pred_row_key_object(owner, member) : s.succ_row_key_object(owner, member);
  }
};

template <>
struct TraversalRules<PyDiGraph> : DirectedTraversalRules<PyDiGraph> {
  static algo::TreeEdges bfs(const PyDiGraph& s, std::string_view source, bool reverse, std::uint64_t depth_limit) {
    return reverse ? algo::bfs_edge_list_reverse(s.inner, source, depth_limit)
                   : algo::bfs_edge_list_directed(s.inner, source, depth_limit);
  }
};

template <>
struct TraversalRules<PyMultiDiGraph> : DirectedTraversalRules<PyMultiDiGraph> {
  // Parallel edges give one tree edge: each neighbour is one row entry.
  static algo::TreeEdges bfs(const PyMultiDiGraph& s, std::string_view source, bool reverse,
                             std::uint64_t depth_limit) {
    return algo::bfs_edge_list_multidigraph(s.inner, source, reverse, depth_limit);
  }
};

}  // namespace qvx::python
