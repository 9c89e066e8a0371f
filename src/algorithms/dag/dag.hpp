#pragma once
// Kernels of directed acyclic graphs: the depth-first topological sort the other kernels start from,
// the acyclicity test, the lexicographic and the exhaustive topological orders, topological
// generations with their decrement log, longest paths, transitive closure and reduction. Every
// search keeps its own stack or queue over flat per-node arrays, so long chains never exhaust the
// thread's stack; results are dense indices (node positions) unless said otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "classes/store_fwd.hpp"

namespace qvx_classes {
struct CsrSnapshot;
}

namespace qvx::algo {

using Positions = std::vector<std::uint64_t>;
using PositionPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// ---- depth-first topological sort ----
// Roots in position order, successors explored in row order; the reversed postorder, or none when a
// cycle is met anywhere. With the thread's witness flag on, every finished node feeds its key and
// "postorder", and one topological-sort witness is emitted (also at a cycle).
// Counters: nodes visited, successor entries scanned, 0.
// Complexity: O(n + m).
KernelOutput<std::optional<Positions>> dfs_topological_order(const qvx_classes::DiGraph& g);
// The same order as canonical keys.
KernelOutput<std::optional<std::vector<std::string>>> dfs_topological_sort(const qvx_classes::DiGraph& g);

// ---- acyclicity and orders ----
// Kahn's count over the store, or over a multidigraph's snapshot of n nodes. True for n = 0.
// Complexity: O(n + m).
bool is_directed_acyclic_graph_kernel(const qvx_classes::DiGraph& g);
bool is_directed_acyclic_graph_kernel(const qvx_classes::CsrSnapshot& s, std::uint64_t n);
// Kahn's order with a heap keyed by canonical key bytes (then position); none on a cycle.
// Complexity: O(n log n) key comparisons + O(n + m).
std::optional<Positions> lexicographic_topological_sort_kernel(const qvx_classes::DiGraph& g);
// Every topological order, in lexicographic order of their position sequences; one empty order
// for n = 0, none at all on a cycle. Depth is held on an explicit stack.
// Complexity: O(number of orders * n * (n + m)) worst case.
std::vector<Positions> all_topological_sorts_kernel(const qvx_classes::DiGraph& g);

// ---- topological generations ----
struct GenerationEntry {
  std::uint64_t position;
  std::optional<std::uint64_t> via;  // the predecessor whose scan freed it; none in generation 0
};
struct GenerationsResult {
  std::vector<std::vector<GenerationEntry>> generations;
  Positions left_over;                 // never processed, ascending
  std::vector<std::uint64_t> base_in_degrees;  // distinct predecessors, before any processing
  PositionPairs decrements;            // every successor scan (u, v), in scan order
  std::vector<std::uint64_t> boundaries;  // decrements made before each generation
};
// Generations of the store, with the "processed" witness of each processed node.
// Complexity: O(n + m).
GenerationsResult topological_generations_kernel(const qvx_classes::DiGraph& g);
// The same pass over a multidigraph's snapshot of n nodes (distinct pairs); no witness.
GenerationsResult topological_generations_csr(const qvx_classes::CsrSnapshot& s, std::uint64_t n);

// ---- longest paths ----
struct LongestPath {
  bool cycle = false;
  Positions path;                               // first node first
  std::optional<std::pair<std::uint64_t, std::uint64_t>> unusable;  // an edge whose weight is refused
};
// Hop counts over the depth-first order; ties keep the earlier predecessor and end node.
// Complexity: O(n + m).
LongestPath dag_longest_path_kernel(const qvx_classes::DiGraph& g);
// Weights of `weight`: a missing attribute weighs `default_weight`; a value that is not a finite
// number is refused (`unusable`, the first met in the scan order). Complexity: O(n + m).
LongestPath dag_longest_path_weighted(const qvx_classes::DiGraph& g, std::string_view weight, double default_weight);
// The path's weights summed from 0.0 in path order (0.0 below two nodes).
// Complexity: O(path length) edge lookups.
double dag_path_weight(const qvx_classes::DiGraph& g, const Positions& path, std::string_view weight,
                       double default_weight);

// ---- closure and reduction ----
// Per source in position order, its reach in breadth-first discovery order (itself only through a
// cycle, or last with `reflexive`): a new store with a copy of g's policy, nodes and edges each
// added in one batch. Complexity: O(n * (n + m)).
qvx_classes::DiGraph transitive_closure_kernel(const qvx_classes::DiGraph& g, bool reflexive);
// The edges no longer path implies, by source in topological order, children by rank; none on a
// cycle. Complexity: O(n + m) for the sort plus one search per kept edge but each source's last,
// each bounded by the rank of that source's last child (linear on a chain or a tree).
std::optional<PositionPairs> transitive_reduction_edges(const qvx_classes::DiGraph& g);
// The same as a new store (nodes and edges in one batch each, a copy of g's policy).
std::optional<qvx_classes::DiGraph> transitive_reduction_kernel(const qvx_classes::DiGraph& g);
// The pairs a multidigraph's closure adds over its snapshot of n nodes: per source in position
// order, each target once in breadth-first discovery order over distinct successors, skipping
// joined pairs (a source reaches itself only through a cycle). Complexity: O(n * (n + p)).
PositionPairs multidigraph_closure_new_pairs(const qvx_classes::CsrSnapshot& s, std::uint64_t n);

}  // namespace qvx::algo
