// The depth-first tree-edge kernels of the four stores, the forests, and the preorder and
// predecessor adaptors.

#include <limits>
#include <type_traits>

#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/dfs.hpp"
#include "algorithms/traversal/dfs_walk.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/witness.hpp"

namespace qvx::algo {

namespace {

using qvx::runtime::ReferenceAlgorithm;
using qvx::runtime::WitnessState;

// The instrumented single-source walk of a simple store: the witness starts before anything else
// and is emitted on every path, a source that is not a node included. `reserve` sizes the result
// at its bound up front (it never grows then).
template <class Index, class MakeRows>
TreeEdges instrumented_dfs(const qvx_classes::NodeTable& nodes, std::string_view source, std::uint64_t depth_limit,
                           std::uint64_t edge_count, bool reserve, MakeRows&& make_rows) {
  // A generic lambda carries the walk because the view type, and so the entry pointer type of the
  // scratch, is known only once make_rows picks the rows.
  WitnessState witness = WitnessState::start(ReferenceAlgorithm::Dfs);
  const std::uint64_t n = nodes.live_count();
  TreeEdges out;
  if (auto s = nodes.index_of(source)) {
    // The source was found, so n is at least 1 and n - 1 cannot wrap. A tree over n nodes has at
    // most n - 1 edges.
    if (reserve) out.reserve(n - 1);
    make_rows([&](const auto& rows) {
      // The visited bytes are allocated only once the source is known to be a node and the rows
      // are chosen, so a missing source costs none of this.
      detail::DfsScratch<Index, detail::RowEntryOf<std::remove_cvref_t<decltype(rows)>>> scratch(n);
      detail::dfs_tree_walk(rows, n, *s, depth_limit, scratch, [&](std::uint64_t u, std::uint64_t v) {
        // The names are looked up only while a witness is collecting, which spares the ordinary
        // run two table lookups per edge. The child goes first although the callback receives the
        // parent first; swapping them would change the witness.
        if (witness.is_active()) witness.record_decision(*nodes.name_at(v), *nodes.name_at(u));
        out.push_back(TreeEdge{u, v});
      });
    });
  }
  // This stays outside the source test so that a source that is not a node still leaves its
  // witness. The witness is moved from here and must not be used afterwards.
  qvx::runtime::emit_complexity_witness(ReferenceAlgorithm::Dfs, n, edge_count, std::move(witness));
  return out;
}

// The uninstrumented counterpart of instrumented_dfs. It needs source < n, since the walk treats a
// root at or past n as an internal failure; its callers check the source first.
template <class Index, class Rows>
TreeEdges plain_dfs(const Rows& rows, std::uint64_t n, std::uint64_t source, std::uint64_t depth_limit) {
  TreeEdges out;
  detail::DfsScratch<Index, detail::RowEntryOf<Rows>> scratch(n);
  detail::dfs_tree_walk(rows, n, source, depth_limit, scratch, [&](std::uint64_t u, std::uint64_t v) {
    out.push_back(TreeEdge{u, v});
  });
  return out;
}

// Each node is either a root or the child of exactly one tree edge, so the preorder ends with n
// entries whatever the limit. For rows 0:[1], 1:[0], 2:[] the roots are 0 and 2, the preorder is
// 0, 1, 2 and the only edge is (0, 1).
template <class Index, class Rows>
DfsForest forest(const Rows& rows, std::uint64_t n, std::uint64_t depth_limit) {
  DfsForest out;
  out.preorder.reserve(n);
  // The test for zero matters because n is unsigned: 0 - 1 would wrap to a huge reservation.
  out.edges.reserve(n == 0 ? 0 : n - 1);
  detail::dfs_forest_walk<Index>(
      rows, n, depth_limit, [&](std::uint64_t r) { out.preorder.push_back(r); },
      [&](std::uint64_t u, std::uint64_t v) {
        out.edges.push_back(TreeEdge{u, v});
        // Roots and children go into the same list as the walk meets them, so a tree's root stands
        // directly before its own descendants.
        out.preorder.push_back(v);
      });
  return out;
}

// Stack entries are held in 32 bits while the indices fit (a third of the memory traffic of 64-bit
// entries), else in 64.
template <class Run>
decltype(auto) with_narrow_index(std::uint64_t n, Run&& run) {
  // The argument passed to run carries only a type, which callers read with decltype(index). Both
  // calls must return the same type, or the deduced return type does not compile.
  if (n < std::numeric_limits<std::uint32_t>::max()) return run(std::uint32_t{});
  return run(std::uint64_t{});
}

// An unlimited walk reads about every row it reaches, so the rows' contiguous copy (IndexRows) pays
// for itself on the first search and is kept for the next ones; a limited walk may read only a few
// rows, so it takes the copy only when one is there.
bool contiguous_rows(const qvx_classes::RowTable& rows, std::uint64_t depth_limit) {
  // Any finite limit counts as limited, even one larger than the graph is deep.
  return depth_limit == kNoDepthLimit || rows.dense_rows_built();
}

// Tree edges come in discovery order and each node is a child at most once, so the children in
// edge order are the preorder. From source 0, the edges (0,1), (1,3), (0,2) give 0, 1, 3, 2.
std::vector<std::uint64_t> preorder_of(std::string_view source, const qvx_classes::NodeTable& nodes,
                                       const TreeEdges& edges) {
  std::vector<std::uint64_t> out;
  auto s = nodes.index_of(source);
  // An empty edge list cannot tell a missing source from a source with no neighbours, so the
  // source is looked up again here: the first gives an empty list, the second the source alone.
  if (!s) return out;
  out.reserve(edges.size() + 1);
  out.push_back(*s);
  for (const TreeEdge& e : edges) out.push_back(e.child);
  return out;
}

}  // namespace

TreeEdges dfs_edge_list(const qvx_classes::Graph& g, std::string_view source, std::uint64_t depth_limit) {
  const auto& nodes = g.node_table();
  return with_narrow_index(g.node_count(), [&](auto index) {
    // Space for n - 1 edges is taken only without a limit, as a limited walk may reach just a few
    // nodes.
    return instrumented_dfs<decltype(index)>(nodes, source, depth_limit, g.edge_count(), depth_limit == kNoDepthLimit,
                                             [&](auto&& walk) {
                                               // The rows are chosen inside the callback, which
                                               // runs only for a known source, so a failed lookup
                                               // never asks for the contiguous copy.
                                               const auto& rows = g.row_table();
                                               walk(detail::IndexRows(nodes, rows, contiguous_rows(rows, depth_limit)));
                                             });
  });
}

TreeEdges dfs_edge_list_directed(const qvx_classes::DiGraph& g, std::string_view source, std::uint64_t depth_limit) {
  return with_narrow_index(g.node_count(), [&](auto index) {
    // With reserve false the result grows as edges are found, whatever the limit.
    return instrumented_dfs<decltype(index)>(g.node_table(), source, depth_limit, g.edge_count(), false,
                                             [&](auto&& walk) {
                                               // The false selects successor rows. The contiguous
                                               // flag counts only when no snapshot is current,
                                               // since the snapshot's rows are used first.
                                               detail::with_directed_rows(
                                                   g, false, walk, contiguous_rows(g.succ_rows(), depth_limit));
                                             });
  });
}

TreeEdges dfs_rows_edge_list(const std::vector<std::vector<std::uint64_t>>& rows, std::uint64_t source,
                             std::uint64_t depth_limit) {
  // The walk would report an out-of-range root as an internal failure, so the position is tested
  // here; this also covers an empty set of rows.
  if (source >= rows.size()) return {};
  return with_narrow_index(rows.size(), [&](auto index) {
    return plain_dfs<decltype(index)>(detail::VectorRows(rows), rows.size(), source, depth_limit);
  });
}

TreeEdges dfs_edge_list_multigraph(const qvx_classes::MultiGraph& g, std::string_view source,
                                   std::uint64_t depth_limit) {
  // The lookup comes before the rows are requested, so an unknown source does not cause them to be
  // built.
  auto s = g.node_index_of(source);
  if (!s) return {};
  // The handle is kept in a local until the walk ends, because the kernel receives only a
  // reference to the rows behind it.
  const auto rows = g.int_adj_rows();
  return dfs_rows_edge_list(*rows, *s, depth_limit);
}

TreeEdges dfs_edge_list_multidigraph(const qvx_classes::MultiDiGraph& g, std::string_view source,
                                     std::uint64_t depth_limit) {
  auto s = g.node_table().index_of(source);
  if (!s) return {};
  // The snapshot is held here for the whole walk, which reads its offset and target arrays
  // directly.
  const auto snapshot = g.csr_snapshot();
  const std::uint64_t n = g.node_count();
  return with_narrow_index(n, [&](auto index) {
    return plain_dfs<decltype(index)>(detail::CsrRows(snapshot->succ_offsets, snapshot->succ_targets), n, *s,
                                      depth_limit);
  });
}

std::vector<std::uint64_t> dfs_preorder_list(const qvx_classes::Graph& g, std::string_view source,
                                             std::uint64_t depth_limit) {
  // The edge-list run inside leaves the one witness of this call; turning its edges into a
  // preorder adds none.
  return preorder_of(source, g.node_table(), dfs_edge_list(g, source, depth_limit));
}

std::vector<std::uint64_t> dfs_preorder_list_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                      std::uint64_t depth_limit) {
  return preorder_of(source, g.node_table(), dfs_edge_list_directed(g, source, depth_limit));
}

PredecessorMap dfs_predecessor_map(const qvx_classes::Graph& g, std::string_view source, std::uint64_t depth_limit) {
  // No child occurs twice in the edges, so no node has two candidate predecessors.
  return predecessor_map(dfs_edge_list(g, source, depth_limit));
}

PredecessorMap dfs_predecessor_map_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                            std::uint64_t depth_limit) {
  return predecessor_map(dfs_edge_list_directed(g, source, depth_limit));
}

DfsForest dfs_forest_walk(const qvx_classes::Graph& g, std::uint64_t depth_limit) {
  return with_narrow_index(g.node_count(), [&](auto index) {
    const auto& rows = g.row_table();
    // An empty graph needs no early return here: the forest then has no roots and reserves
    // nothing.
    return forest<decltype(index)>(detail::IndexRows(g.node_table(), rows, contiguous_rows(rows, depth_limit)),
                                   g.node_count(), depth_limit);
  });
}

DfsForest dfs_forest_walk_directed(const qvx_classes::DiGraph& g, std::uint64_t depth_limit) {
  const std::uint64_t n = g.node_count();
  return with_narrow_index(n, [&](auto index) {
    // The same lambda is instantiated for snapshot rows and for row-table rows, and returns a
    // DfsForest by value from both, as with_directed_rows requires.
    return detail::with_directed_rows(
        g, false, [&](const auto& rows) { return forest<decltype(index)>(rows, n, depth_limit); },
        contiguous_rows(g.succ_rows(), depth_limit));
  });
}

DfsForest dfs_rows_forest_walk(const std::vector<std::vector<std::uint64_t>>& rows, std::uint64_t depth_limit) {
  return with_narrow_index(rows.size(), [&](auto index) {
    return forest<decltype(index)>(detail::VectorRows(rows), rows.size(), depth_limit);
  });
}

DfsForest dfs_forest_walk_multigraph(const qvx_classes::MultiGraph& g, std::uint64_t depth_limit) {
  // Returning first keeps an empty graph from building and caching rows.
  if (g.node_count() == 0) return {};
  const auto rows = g.int_adj_rows();
  return dfs_rows_forest_walk(*rows, depth_limit);
}

DfsForest dfs_forest_walk_multidigraph(const qvx_classes::MultiDiGraph& g, std::uint64_t depth_limit) {
  const std::uint64_t n = g.node_count();
  // An empty graph returns before a snapshot is requested.
  if (n == 0) return {};
  const auto snapshot = g.csr_snapshot();
  return with_narrow_index(n, [&](auto index) {
    return forest<decltype(index)>(detail::CsrRows(snapshot->succ_offsets, snapshot->succ_targets), n, depth_limit);
  });
}

}  // namespace qvx::algo
