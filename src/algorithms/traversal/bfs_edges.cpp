// The breadth-first tree-edge kernels of the four stores and their naming.

#include "algorithms/traversal/bfs_edges.hpp"

#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multi_node_table.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/witness.hpp"

namespace qvx::algo {

namespace {

using qvx::runtime::ReferenceAlgorithm;
using qvx::runtime::WitnessState;

// The instrumented walk over the rows of a simple store, from `rows()` once the source is found: the
// witness starts before anything else and is emitted on every path, a source that is not a node
// included.
template <class MakeRows>
TreeEdges instrumented_walk(const qvx_classes::NodeTable& nodes, std::string_view source, std::uint64_t depth_limit,
                            std::uint64_t edge_count, MakeRows&& make_rows) {
  WitnessState witness = WitnessState::start(ReferenceAlgorithm::Bfs);
  const std::uint64_t n = nodes.live_count();
  TreeEdges out;
  if (auto s = nodes.index_of(source)) {
    // The row view arrives through a callback because its type is chosen by make_rows and may
    // differ between stores; the walk is compiled for whichever one comes in. Nothing is built
    // when the source lookup fails.
    make_rows([&](const auto& rows) {
      detail::bfs_walk(rows, n, *s, depth_limit, [&](std::uint64_t u, std::uint64_t v) {
        // The witness takes the child first and then the parent, the reverse of the TreeEdge
        // stored below. Names are looked up only while a witness is collecting. Both indices are
        // below n here, since bfs_walk rejects larger row entries before it reports a pair.
        if (witness.is_active()) witness.record_decision(*nodes.name_at(v), *nodes.name_at(u));
        out.push_back(TreeEdge{u, v});
      });
    });
  }
  // Has to stay last: the witness is moved away here, so no decision can be recorded afterwards.
  // The edge count passed is that of the whole store, not the number of tree edges found.
  qvx::runtime::emit_complexity_witness(ReferenceAlgorithm::Bfs, n, edge_count, std::move(witness));
  return out;
}

TreeEdges directed_walk(const qvx_classes::DiGraph& g, std::string_view source, std::uint64_t depth_limit,
                        bool predecessors) {
  return instrumented_walk(g.node_table(), source, depth_limit, g.edge_count(),
                           [&](auto&& walk) { detail::with_directed_rows(g, predecessors, walk); });
}

// Requires source < n, because bfs_walk marks visited[source] without a range check; both callers
// settle that first.
template <class Rows>
TreeEdges plain_walk(const Rows& rows, std::uint64_t n, std::uint64_t source, std::uint64_t depth_limit) {
  TreeEdges out;
  detail::bfs_walk(rows, n, source, depth_limit, [&](std::uint64_t u, std::uint64_t v) {
    out.push_back(TreeEdge{u, v});
  });
  return out;
}

template <class Table>
NamePairs names_of(const Table& nodes, std::span<const TreeEdge> edges) {
  NamePairs out;
  out.reserve(edges.size());
  for (const TreeEdge& e : edges) {
    auto p = nodes.name_at(e.parent);
    auto c = nodes.name_at(e.child);
    // Both lookups are tested before either is dereferenced. A miss means the edges came from
    // another table or from an earlier state of this one.
    if (!p || !c) qvx::internal_failure("tree edge names a node the table lacks");
    out.emplace_back(*p, *c);
  }
  return out;
}

}  // namespace

TreeEdges bfs_edge_list(const qvx_classes::Graph& g, std::string_view source, std::uint64_t depth_limit) {
  // IndexRows holds only pointers into the store, and the temporary lives until the walk returns.
  return instrumented_walk(g.node_table(), source, depth_limit, g.edge_count(),
                           [&](auto&& walk) { walk(detail::IndexRows(g.node_table(), g.row_table())); });
}

TreeEdges bfs_edge_list_directed(const qvx_classes::DiGraph& g, std::string_view source, std::uint64_t depth_limit) {
  return directed_walk(g, source, depth_limit, false);
}

TreeEdges bfs_edge_list_reverse(const qvx_classes::DiGraph& g, std::string_view source, std::uint64_t depth_limit) {
  // With a stored edge a -> b, a search from b reports (b, a): the parent is the node nearer the
  // source.
  return directed_walk(g, source, depth_limit, true);
}

TreeEdges bfs_edge_list_multidigraph(const qvx_classes::MultiDiGraph& g, std::string_view source, bool predecessors,
                                     std::uint64_t depth_limit) {
  // The name index finds the source's position in node order, the snapshot's row numbering.
  auto s = g.node_table().index_of(source);
  // Leaves before a snapshot is asked for, so an unknown source costs one lookup.
  if (!s) return {};
  // Kept in a local for the whole walk, because CsrRows stores pointers to the snapshot's vectors
  // and owns nothing.
  const auto snapshot = g.csr_snapshot();
  const detail::CsrRows rows = predecessors ? detail::CsrRows(snapshot->pred_offsets, snapshot->pred_targets)
                                            : detail::CsrRows(snapshot->succ_offsets, snapshot->succ_targets);
  return plain_walk(rows, g.node_count(), *s, depth_limit);
}

TreeEdges bfs_edge_list_multigraph(const std::vector<std::vector<std::uint64_t>>& rows, std::uint64_t source,
                                   std::uint64_t depth_limit) {
  // Keeps the walk's precondition: with 3 rows, positions 0 to 2 are searched and 3 gives no
  // edges.
  if (source >= rows.size()) return {};
  return plain_walk(detail::VectorRows(rows), rows.size(), source, depth_limit);
}

TreeEdges bfs_edge_list_multigraph(const qvx_classes::MultiGraph& g, std::string_view source,
                                   std::uint64_t depth_limit) {
  auto s = g.node_index_of(source);
  if (!s) return {};
  // Held until the call below returns, since VectorRows only points at these rows.
  const auto rows = g.int_adj_rows();
  return bfs_edge_list_multigraph(*rows, *s, depth_limit);
}

// Only the two fields change places; order and length stay. Children are unique only if the edges
// are, as they are when one walk produced them.
PredecessorMap predecessor_map(std::span<const TreeEdge> edges) {
  PredecessorMap out;
  out.reserve(edges.size());
  for (const TreeEdge& e : edges) out.push_back(Predecessor{e.child, e.parent});
  return out;
}

NamePairs tree_edge_names(const qvx_classes::NodeTable& nodes, std::span<const TreeEdge> edges) {
  return names_of(nodes, edges);
}

NamePairs tree_edge_names(const qvx_classes::MultiNodeTable& nodes, std::span<const TreeEdge> edges) {
  return names_of(nodes, edges);
}

}  // namespace qvx::algo
