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
#include "python/graph_ref/graph_ref.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

template <class S>
struct TraversalRules;

// What every class shares: the store's node table names the dense indices.
template <class S>
struct TraversalRulesBase {
  static const auto& nodes(const S& s) { return s.inner.node_table(); }
};

// The undirected classes: one row per node, its overrides in adj_py_keys; `reverse` has no meaning.
template <class S>
struct UndirectedTraversalRules : TraversalRulesBase<S> {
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
  // ---- depth-first ----
  static const qvx_classes::Graph& simple_store(GraphRef& g, const PyGraph&) { return g.undirected(); }
  static algo::TreeEdges dfs(const PyGraph& s, std::string_view source, std::uint64_t depth_limit) {
    return algo::dfs_edge_list(s.inner, source, depth_limit);
  }
  static algo::DfsForest dfs_forest(const PyGraph& s, std::uint64_t depth_limit) {
    return algo::dfs_forest_walk(s.inner, depth_limit);
  }
  static std::vector<std::uint64_t> dfs_postorder(const PyGraph& s, std::string_view source,
                                                  std::uint64_t depth_limit) {
    return algo::dfs_postorder_list(s.inner, source, depth_limit);
  }
  static std::vector<std::uint64_t> dfs_postorder_forest(const PyGraph& s, std::uint64_t depth_limit) {
    return algo::dfs_postorder_forest(s.inner, depth_limit);
  }
  // (end of depth-first)
};

template <>
struct TraversalRules<PyMultiGraph> : UndirectedTraversalRules<PyMultiGraph> {
  // Over the integer rows the store keeps for its revision: one entry per neighbour, so parallel
  // edges give one tree edge.
  static algo::TreeEdges bfs(const PyMultiGraph& s, std::string_view source, bool, std::uint64_t depth_limit) {
    return algo::bfs_edge_list_multigraph(s.inner, source, depth_limit);
  }
  // ---- depth-first ----
  // Tree edges and postorders walk the multigraph's own integer rows; preorders and predecessor
  // maps with a source run the witnessed kernel on its undirected simple projection.
  static const qvx_classes::Graph& simple_store(GraphRef& g, const PyMultiGraph&) { return g.undirected(); }
  static algo::TreeEdges dfs(const PyMultiGraph& s, std::string_view source, std::uint64_t depth_limit) {
    return algo::dfs_edge_list_multigraph(s.inner, source, depth_limit);
  }
  static algo::DfsForest dfs_forest(const PyMultiGraph& s, std::uint64_t depth_limit) {
    return algo::dfs_forest_walk_multigraph(s.inner, depth_limit);
  }
  static std::vector<std::uint64_t> dfs_postorder(const PyMultiGraph& s, std::string_view source,
                                                  std::uint64_t depth_limit) {
    return algo::dfs_postorder_list_multigraph(s.inner, source, depth_limit);
  }
  static std::vector<std::uint64_t> dfs_postorder_forest(const PyMultiGraph& s, std::uint64_t depth_limit) {
    return algo::dfs_postorder_forest_multigraph(s.inner, depth_limit);
  }
  // (end of depth-first)
};

template <>
struct TraversalRules<PyDiGraph> : TraversalRulesBase<PyDiGraph> {
  static algo::TreeEdges bfs(const PyDiGraph& s, std::string_view source, bool reverse, std::uint64_t depth_limit) {
    return reverse ? algo::bfs_edge_list_reverse(s.inner, source, depth_limit)
                   : algo::bfs_edge_list_directed(s.inner, source, depth_limit);
  }
  // A reverse search reaches a node through the predecessor row of its parent.
  static bool has_row_overrides(const PyDiGraph& s, bool reverse) {
    return reverse ? !s.pred_py_keys.empty() : !s.succ_py_keys.empty();
  }
  static py::Ref row_key_object(const PyDiGraph& s, bool reverse, std::string_view owner, std::string_view member) {
    return reverse ? s.pred_row_key_object(owner, member) : s.succ_row_key_object(owner, member);
  }
  // ---- depth-first ----
  static const qvx_classes::DiGraph& simple_store(GraphRef& g, const PyDiGraph&) { return *g.directed(); }
  static algo::TreeEdges dfs(const PyDiGraph& s, std::string_view source, std::uint64_t depth_limit) {
    return algo::dfs_edge_list_directed(s.inner, source, depth_limit);
  }
  static algo::DfsForest dfs_forest(const PyDiGraph& s, std::uint64_t depth_limit) {
    return algo::dfs_forest_walk_directed(s.inner, depth_limit);
  }
  static std::vector<std::uint64_t> dfs_postorder(const PyDiGraph& s, std::string_view source,
                                                  std::uint64_t depth_limit) {
    return algo::dfs_postorder_list_directed(s.inner, source, depth_limit);
  }
  static std::vector<std::uint64_t> dfs_postorder_forest(const PyDiGraph& s, std::uint64_t depth_limit) {
    return algo::dfs_postorder_forest_directed(s.inner, depth_limit);
  }
  // (end of depth-first)
};

}  // namespace qvx::python
