#pragma once
// The unweighted single-source searches in the forms their callers take them: index paths, source
// path records by name, length entries by name, the lengths toward a target and the length map.
// Each is the breadth-first tree of `unweighted_tree_edges` (or of the multigraph row search)
// read another way, so they all share one search order: the start first, then level by level,
// each level in the discovery order of the parents and each parent's row in row order; a node's
// path runs through the parent that found it first. With a depth limit (cutoff) L exactly the nodes
// at distance at most L are reported. A start that is not a node gives nothing. Pure native code,
// no Python object; every kernel runs with the interpreter lock released.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// One reached node with its path of dense indices, the start first and the node last.
struct IndexPathEntry {
  std::uint64_t node;
  std::vector<std::uint64_t> path;
  friend bool operator==(const IndexPathEntry&, const IndexPathEntry&) = default;
};

// One reached node by name with its path of names from the start (owned copies).
struct SourcePathRecord {
  std::string node;
  std::vector<std::string> path;
  friend bool operator==(const SourcePathRecord&, const SourcePathRecord&) = default;
};

// One reached node by name with its hop count and the name of the node that found it (none for
// the start).
struct BfsLengthEntry {
  std::string node;
  std::uint64_t distance;
  std::optional<std::string> parent;
  friend bool operator==(const BfsLengthEntry&, const BfsLengthEntry&) = default;
};

// One reached node by dense index: its hop count and, unless it is the start, its parent.
struct BfsSearchRecord {
  std::uint64_t node;
  std::uint64_t distance;
  bool has_parent;
  std::uint64_t parent;  // meaningful when has_parent
  friend bool operator==(const BfsSearchRecord&, const BfsSearchRecord&) = default;
};

// Every path of a breadth-first tree from `start`, in entry order (the start's own [start] first),
// each made by one walk up the parent links and a reversal. Complexity: O(sum of path lengths).
std::vector<IndexPathEntry> index_paths_of_tree(std::uint64_t n, std::uint64_t start, const TreeEdges& edges);

// Index paths along adjacency rows (successor rows in the directed form).
// Complexity: O(n + m + sum of path lengths).
std::vector<IndexPathEntry> bfs_paths_from_source(const qvx_classes::Graph& g, std::string_view start,
                                                  std::optional<std::uint64_t> depth_limit);
std::vector<IndexPathEntry> bfs_paths_from_source_directed(const qvx_classes::DiGraph& g, std::string_view start,
                                                           std::optional<std::uint64_t> depth_limit);

// The same paths as source path records by name.
std::vector<SourcePathRecord> single_source_shortest_paths_unweighted(const qvx_classes::Graph& g,
                                                                      std::string_view start,
                                                                      std::optional<std::uint64_t> depth_limit);
std::vector<SourcePathRecord> single_source_shortest_paths_unweighted_directed(
    const qvx_classes::DiGraph& g, std::string_view start, std::optional<std::uint64_t> depth_limit);

// Hop counts by name in discovery order, the start first with 0 and no parent.
// Complexity: O(n + m) and one name copy per reached node.
std::vector<BfsLengthEntry> bfs_lengths_from_source(const qvx_classes::Graph& g, std::string_view start,
                                                    std::optional<std::uint64_t> cutoff);
std::vector<BfsLengthEntry> bfs_lengths_from_source_directed(const qvx_classes::DiGraph& g, std::string_view start,
                                                             std::optional<std::uint64_t> cutoff);

// A queue search over rows held one vector of dense neighbour indices per node (a multigraph's
// integer rows): the records in discovery order. The table must hold n rows, the start and every
// row entry must be below n (else an internal failure).
std::vector<BfsSearchRecord> bfs_lengths_from_source_rows(std::uint64_t n, std::uint64_t start,
                                                          std::optional<std::uint64_t> cutoff,
                                                          const std::vector<std::vector<std::uint64_t>>& rows);

// (name, hop count) of every node that reaches `target` along edge directions, walked over
// predecessor rows, in discovery order, the target first with 0.
std::vector<std::pair<std::string, std::uint64_t>> bfs_lengths_to_target_directed(const qvx_classes::DiGraph& g,
                                                                                  std::string_view target,
                                                                                  std::optional<std::uint64_t> cutoff);

// The hop counts of bfs_lengths_from_source as a map by owned name (no order).
std::unordered_map<std::string, std::uint64_t> bfs_length_map(const qvx_classes::Graph& g, std::string_view start,
                                                              std::optional<std::uint64_t> cutoff);

}  // namespace qvx::algo
