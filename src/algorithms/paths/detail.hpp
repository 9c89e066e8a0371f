#pragma once
// What the path-enumeration kernels share: the forward rows of a simple store by dense index.

#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::detail {

// Calls walk(rows) with the adjacency rows of an undirected store or the successor rows of a
// directed one.
template <class Walk>
decltype(auto) with_forward_rows(const qvx_classes::Graph& g, Walk&& walk) {
  return walk(IndexRows(g.node_table(), g.row_table()));
}
template <class Walk>
decltype(auto) with_forward_rows(const qvx_classes::DiGraph& g, Walk&& walk) {
  return with_directed_rows(g, false, walk);
}

}  // namespace qvx::algo::detail
