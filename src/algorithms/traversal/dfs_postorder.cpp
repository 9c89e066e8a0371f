// The depth-first postorder kernels of the four stores, from one source and over the whole node set.

#include <initializer_list>
#include <optional>

#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/dfs.hpp"
#include "algorithms/traversal/dfs_walk.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::algo {

namespace {

// Collects nodes in the order the walk finishes them, each at most once. For rows 0:[1,2], 1:[2],
// 2:[] from root 0 without a limit, 2 is reached through 1 first and the result is 2, 1, 0. With a
// limit of 1, nodes 1 and 2 are marked but not reported, leaving just 0.
template <class Rows, class Roots>
std::vector<std::uint64_t> postorder(const Rows& rows, std::uint64_t n, const Roots& roots, std::uint64_t depth_limit) {
  std::vector<std::uint64_t> out;
  detail::dfs_postorder_walk(rows, n, roots, depth_limit, [&](std::uint64_t x) { out.push_back(x); });
  return out;
}

// From the source when it is a node (else empty), or over every node when `source` is null.
template <class Rows>
std::vector<std::uint64_t> postorder_from(const Rows& rows, std::uint64_t n, std::optional<std::uint64_t> source,
                                          bool forest, std::uint64_t depth_limit) {
  // The flag is tested before the source, so a forest call may pass an empty source without being
  // taken for a failed lookup.
  if (forest) return postorder(rows, n, detail::AllRoots{n}, depth_limit);
  if (!source) return {};
  return postorder(rows, n, std::initializer_list<std::uint64_t>{*source}, depth_limit);
}

std::vector<std::uint64_t> on_graph(const qvx_classes::Graph& g, std::optional<std::uint64_t> source, bool forest,
                                    std::uint64_t depth_limit) {
  // Unlike the tree-edge kernels, this passes no contiguous argument, whatever the depth limit. An
  // empty graph gives an empty root range, and a missing source returns before any row is read.
  return postorder_from(detail::IndexRows(g.node_table(), g.row_table()), g.node_count(), source, forest, depth_limit);
}

std::vector<std::uint64_t> on_digraph(const qvx_classes::DiGraph& g, std::optional<std::uint64_t> source, bool forest,
                                      std::uint64_t depth_limit) {
  // The contiguous argument keeps its default of false, so without a current snapshot the row
  // table's dense copy is not asked for.
  return detail::with_directed_rows(
      g, false, [&](const auto& rows) { return postorder_from(rows, g.node_count(), source, forest, depth_limit); });
}

std::vector<std::uint64_t> on_multigraph(const qvx_classes::MultiGraph& g, std::optional<std::uint64_t> source,
                                         bool forest, std::uint64_t depth_limit) {
  // Both cases have an empty answer, so they leave before the integer rows are requested and
  // possibly built.
  if (g.node_count() == 0 || (!forest && !source)) return {};
  const auto rows = g.int_adj_rows();
  // The node count is taken from the rows being walked, so the visited bytes and the bounds checks
  // match them exactly.
  return postorder_from(detail::VectorRows(*rows), rows->size(), source, forest, depth_limit);
}

std::vector<std::uint64_t> on_multidigraph(const qvx_classes::MultiDiGraph& g, std::optional<std::uint64_t> source,
                                           bool forest, std::uint64_t depth_limit) {
  if (g.node_count() == 0 || (!forest && !source)) return {};
  // Kept in a local so that the arrays outlive the walk over them.
  const auto snapshot = g.csr_snapshot();
  return postorder_from(detail::CsrRows(snapshot->succ_offsets, snapshot->succ_targets), g.node_count(), source, forest,
                        depth_limit);
}

}  // namespace

std::vector<std::uint64_t> dfs_postorder_list(const qvx_classes::Graph& g, std::string_view source,
                                              std::uint64_t depth_limit) {
  // A name that is not a node arrives as an empty optional, which together with the false flag
  // yields an empty list.
  return on_graph(g, g.node_table().index_of(source), false, depth_limit);
}

std::vector<std::uint64_t> dfs_postorder_list_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                       std::uint64_t depth_limit) {
  return on_digraph(g, g.node_table().index_of(source), false, depth_limit);
}

std::vector<std::uint64_t> dfs_postorder_list_multigraph(const qvx_classes::MultiGraph& g, std::string_view source,
                                                         std::uint64_t depth_limit) {
  // The multigraph store resolves names itself rather than through a node table; the index must be
  // a position in its integer rows.
  return on_multigraph(g, g.node_index_of(source), false, depth_limit);
}

std::vector<std::uint64_t> dfs_postorder_list_multidigraph(const qvx_classes::MultiDiGraph& g, std::string_view source,
                                                           std::uint64_t depth_limit) {
  return on_multidigraph(g, g.node_table().index_of(source), false, depth_limit);
}

std::vector<std::uint64_t> dfs_postorder_forest(const qvx_classes::Graph& g, std::uint64_t depth_limit) {
  // With a finite limit the result may lack nodes. On the path 0-1-2 with limit 1, the tree from 0
  // marks 1 without reporting it, 1 is then skipped as a root, and 2 starts its own tree: the
  // result is 0, 2.
  return on_graph(g, std::nullopt, true, depth_limit);
}

std::vector<std::uint64_t> dfs_postorder_forest_directed(const qvx_classes::DiGraph& g, std::uint64_t depth_limit) {
  return on_digraph(g, std::nullopt, true, depth_limit);
}

std::vector<std::uint64_t> dfs_postorder_forest_multigraph(const qvx_classes::MultiGraph& g,
                                                           std::uint64_t depth_limit) {
  return on_multigraph(g, std::nullopt, true, depth_limit);
}

std::vector<std::uint64_t> dfs_postorder_forest_multidigraph(const qvx_classes::MultiDiGraph& g,
                                                             std::uint64_t depth_limit) {
  // The true flag is what selects the whole node set; the empty source alone would give an empty
  // list.
  return on_multidigraph(g, std::nullopt, true, depth_limit);
}

}  // namespace qvx::algo
