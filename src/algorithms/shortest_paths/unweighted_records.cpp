// The single-source unweighted searches read off one breadth-first tree.

#include "algorithms/shortest_paths/unweighted_records.hpp"

#include <algorithm>

#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Marks a node whose parent link is not set yet. It cannot be mistaken for an index, since indices
// are checked to be below n.
constexpr std::uint64_t kNoParent = ~std::uint64_t{0};

// An absent cutoff becomes the no-limit value, while a cutoff of 0 stays a real limit that leaves
// only the start.
std::uint64_t limit_of(std::optional<std::uint64_t> cutoff) { return cutoff.value_or(kNoDepthLimit); }

// Returns an owned copy, so results do not depend on the table afterwards. A missing name means
// that the search and the table disagree, which is an internal failure and not a caller's mistake.
std::string name_of(const qvx_classes::NodeTable& nodes, std::uint64_t i) {
  auto name = nodes.name_at(i);
  if (!name) qvx::internal_failure("search reached a node the table lacks");
  return std::string(*name);
}

// The tree of a start that is a node: the start's index and its tree edges; none otherwise.
template <class Store, class Tree>
std::optional<std::pair<std::uint64_t, TreeEdges>> tree_at(const Store& g, std::string_view start, Tree&& tree) {
  // The lookup comes first so that `tree` runs only for a start that exists. Callers can then tell
  // an unknown start (no value) from a start with no reachable neighbours (an empty edge list).
  auto s = g.node_table().index_of(start);
  if (!s) return std::nullopt;
  return std::pair<std::uint64_t, TreeEdges>{*s, tree()};
}

// Keeps the entry order and copies a name for every path position, so a node lying on many paths
// is copied once for each of them.
std::vector<SourcePathRecord> named_paths(const qvx_classes::NodeTable& nodes, std::vector<IndexPathEntry> entries) {
  std::vector<SourcePathRecord> out;
  out.reserve(entries.size());
  for (const IndexPathEntry& e : entries) {
    SourcePathRecord r{name_of(nodes, e.node), {}};
    r.path.reserve(e.path.size());
    for (const std::uint64_t i : e.path) r.path.push_back(name_of(nodes, i));
    out.push_back(std::move(r));
  }
  return out;
}

// Turns tree edges into hop counts in one pass. The edges must come in discovery order: a parent's
// distance is read as soon as its pair comes up, and an unset one would read as 0.
std::vector<BfsSearchRecord> records_of_tree(std::uint64_t n, std::uint64_t start, const TreeEdges& edges) {
  std::vector<BfsSearchRecord> out;
  out.reserve(edges.size() + 1);
  std::vector<std::uint64_t> dist(n, 0);
  out.push_back({start, 0, false, 0});
  for (const TreeEdge& e : edges) {
    if (e.parent >= n || e.child >= n) qvx::internal_failure("index out of bounds");
    // With start 0 and edges (0, 2), (2, 3), node 2 gets 0 + 1 = 1 and node 3 gets 1 + 1 = 2. The
    // start needs no entry of its own because the table is filled with 0.
    dist[e.child] = dist[e.parent] + 1;
    out.push_back({e.child, dist[e.child], true, e.parent});
  }
  return out;
}

std::vector<BfsLengthEntry> named_lengths(const qvx_classes::NodeTable& nodes,
                                          const std::vector<BfsSearchRecord>& records) {
  std::vector<BfsLengthEntry> out;
  out.reserve(records.size());
  for (const BfsSearchRecord& r : records) {
    // The start's record carries parent 0 as a mere filler, which is also a valid index, so
    // `has_parent` must be tested before the parent is named.
    out.push_back({name_of(nodes, r.node), r.distance,
                   r.has_parent ? std::optional<std::string>(name_of(nodes, r.parent)) : std::nullopt});
  }
  return out;
}

// The live node count sizes the distance table, so the indices in the tree must be dense ones
// below that count.
template <class Store, class Tree>
std::vector<BfsLengthEntry> lengths_by_name(const Store& g, std::string_view start, Tree&& tree) {
  auto t = tree_at(g, start, tree);
  if (!t) return {};
  return named_lengths(g.node_table(), records_of_tree(g.node_table().live_count(), t->first, t->second));
}

template <class Store, class Tree>
std::vector<IndexPathEntry> paths_by_index(const Store& g, std::string_view start, Tree&& tree) {
  auto t = tree_at(g, start, tree);
  if (!t) return {};
  return index_paths_of_tree(g.node_table().live_count(), t->first, t->second);
}

}  // namespace

// Parent links are filled in while the edges are read, so each path is built from the links of
// earlier edges plus the current one.
std::vector<IndexPathEntry> index_paths_of_tree(std::uint64_t n, std::uint64_t start, const TreeEdges& edges) {
  if (start >= n) qvx::internal_failure("index out of bounds");
  std::vector<std::uint64_t> parent(n, kNoParent);
  std::vector<IndexPathEntry> out;
  out.reserve(edges.size() + 1);
  out.push_back({start, {start}});
  for (const TreeEdge& e : edges) {
    if (e.parent >= n || e.child >= n) qvx::internal_failure("index out of bounds");
    parent[e.child] = e.parent;
    IndexPathEntry entry{e.child, {}};
    // Walks from the child up to the start, which is left out of the loop and appended after it.
    // For start 0 and edges (0, 2), (2, 3), node 3 collects 3, 2, then 0, and the reversal gives
    // 0, 2, 3.
    for (std::uint64_t v = e.child; v != start; v = parent[v]) {
      // The sentinel test must come before the loop step uses v as an index; it fires when a
      // parent has no link yet. The size test ends a walk caught in a cycle of links, which would
      // otherwise never meet the start.
      if (v == kNoParent || entry.path.size() > n) qvx::internal_failure("tree edge before its parent");
      entry.path.push_back(v);
    }
    entry.path.push_back(start);
    std::reverse(entry.path.begin(), entry.path.end());
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<IndexPathEntry> bfs_paths_from_source(const qvx_classes::Graph& g, std::string_view start,
                                                  std::optional<std::uint64_t> depth_limit) {
  return paths_by_index(g, start, [&] { return unweighted_tree_edges(g, start, limit_of(depth_limit)); });
}

std::vector<IndexPathEntry> bfs_paths_from_source_directed(const qvx_classes::DiGraph& g, std::string_view start,
                                                           std::optional<std::uint64_t> depth_limit) {
  // The `false` selects successor rows, so paths follow the edge directions.
  return paths_by_index(g, start, [&] { return unweighted_tree_edges(g, start, false, limit_of(depth_limit)); });
}

std::vector<SourcePathRecord> single_source_shortest_paths_unweighted(const qvx_classes::Graph& g,
                                                                      std::string_view start,
                                                                      std::optional<std::uint64_t> depth_limit) {
  return named_paths(g.node_table(), bfs_paths_from_source(g, start, depth_limit));
}

std::vector<SourcePathRecord> single_source_shortest_paths_unweighted_directed(
    const qvx_classes::DiGraph& g, std::string_view start, std::optional<std::uint64_t> depth_limit) {
  return named_paths(g.node_table(), bfs_paths_from_source_directed(g, start, depth_limit));
}

std::vector<BfsLengthEntry> bfs_lengths_from_source(const qvx_classes::Graph& g, std::string_view start,
                                                    std::optional<std::uint64_t> cutoff) {
  return lengths_by_name(g, start, [&] { return unweighted_tree_edges(g, start, limit_of(cutoff)); });
}

std::vector<BfsLengthEntry> bfs_lengths_from_source_directed(const qvx_classes::DiGraph& g, std::string_view start,
                                                             std::optional<std::uint64_t> cutoff) {
  return lengths_by_name(g, start, [&] { return unweighted_tree_edges(g, start, false, limit_of(cutoff)); });
}

std::vector<BfsSearchRecord> bfs_lengths_from_source_rows(std::uint64_t n, std::uint64_t start,
                                                          std::optional<std::uint64_t> cutoff,
                                                          const std::vector<std::vector<std::uint64_t>>& rows) {
  // These rows come straight from the caller and not from a store, so the start and the row count
  // are checked before the search runs on them.
  if (start >= n || rows.size() != n) qvx::internal_failure("index out of bounds");
  return records_of_tree(n, start, bfs_edge_list_multigraph(rows, start, limit_of(cutoff)));
}

std::vector<std::pair<std::string, std::uint64_t>> bfs_lengths_to_target_directed(const qvx_classes::DiGraph& g,
                                                                                  std::string_view target,
                                                                                  std::optional<std::uint64_t> cutoff) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  // The search starts at the target and passes `true` for predecessor rows, so each distance is
  // the hop count toward the target. For edges a to b and b to c with target c, the result is c 0,
  // b 1, a 2.
  auto t = tree_at(g, target, [&] { return unweighted_tree_edges(g, target, true, limit_of(cutoff)); });
  if (!t) return out;
  const auto& nodes = g.node_table();
  const std::vector<BfsSearchRecord> records = records_of_tree(nodes.live_count(), t->first, t->second);
  out.reserve(records.size());
  for (const BfsSearchRecord& r : records) out.emplace_back(name_of(nodes, r.node), r.distance);
  return out;
}

std::unordered_map<std::string, std::uint64_t> bfs_length_map(const qvx_classes::Graph& g, std::string_view start,
                                                              std::optional<std::uint64_t> cutoff) {
  std::vector<BfsLengthEntry> entries = bfs_lengths_from_source(g, start, cutoff);
  std::unordered_map<std::string, std::uint64_t> out;
  out.reserve(entries.size());
  // The names can be moved out because the entries are local. Each reached node occurs once in the
  // tree, so no insertion is dropped as a duplicate.
  for (BfsLengthEntry& e : entries) out.emplace(std::move(e.node), e.distance);
  return out;
}

}  // namespace qvx::algo
