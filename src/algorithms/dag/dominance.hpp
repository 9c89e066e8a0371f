#pragma once
// Dominance and the cycle-structure measures of a simple directed store: immediate dominators and
// dominance frontiers from a start node, the d-separation test, the moral graph, antichains,
// aperiodicity and the flow hierarchy. Every search keeps its own stack or queue over flat
// per-node arrays; results are node positions unless said otherwise.

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

inline constexpr std::uint64_t kNoDominator = std::numeric_limits<std::uint64_t>::max();

// ---- dominators ----
// Per position, the position of its immediate dominator (the start its own), kNoDominator for the
// positions the start does not reach; empty when `start` names no node. The iterative pass over
// reverse-postorder numbers, the depth-first search exploring each row's last successor first.
// Complexity: O(n + m) per pass plus the intersect walks; few passes in reverse postorder.
std::vector<std::uint64_t> immediate_dominators_kernel(const qvx_classes::DiGraph& g, std::string_view start);
// Per position, its dominance frontier as ascending positions; empty for the unreached, and
// nothing at all when `start` names no node. Every predecessor counts towards the two a join needs;
// only reached predecessors start a walk up the dominator tree. The start is a join with one
// reached predecessor already (nothing strictly dominates it), and its walks end at the start.
// Complexity: the dominator pass plus one walk per predecessor of every join.
struct DominanceFrontiers {
  std::vector<std::uint64_t> idom;
  // Position v's frontier is members[offsets[v] .. offsets[v + 1]); no offsets without a start.
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> members;
  std::span<const std::uint64_t> frontier(std::uint64_t v) const {
    return std::span<const std::uint64_t>(members).subspan(offsets[v], offsets[v + 1] - offsets[v]);
  }
};
DominanceFrontiers dominance_frontiers_kernel(const qvx_classes::DiGraph& g, std::string_view start);

// ---- d-separation and the moral graph ----
using KeySet = std::unordered_set<std::string>;
// Whether x and y are d-separated by z: a key shared by x and y that z does not hold answers false
// before the graph is looked at; keys naming no node are ignored afterwards. The ancestral set of
// x, y and z, married and undirected, z deleted, searched from x for y.
// Complexity: linear in the ancestral set plus the married pairs (quadratic in each node's parents).
bool is_d_separator_kernel(const qvx_classes::DiGraph& g, const KeySet& x, const KeySet& y, const KeySet& z);
// A new undirected store with a copy of g's policy, g's nodes in position order, every arc as an
// edge (sources in node order, targets in row order) and then every two parents of each node
// joined, pairs already joined skipped. Nothing is recorded. Complexity: O(n + m + married pairs).
qvx_classes::Graph moral_graph_kernel(const qvx_classes::DiGraph& g);

// ---- antichains, aperiodicity, flow hierarchy ----
// Every antichain as ascending positions, in the pre-order of the tree of antichains (the empty one
// first). The n x n reachability bytes are checked to fit before they are allocated (MemoryError).
// Complexity: O(n (n + m)) for the reachability, then O(size) per candidate; the output can grow
// exponentially with n.
std::vector<std::vector<std::uint64_t>> antichains_kernel(const qvx_classes::DiGraph& g);
// Whether every strong component of two or more nodes has cycle lengths of gcd 1 (true for the null
// graph). Complexity: O(n + m).
bool is_aperiodic_kernel(const qvx_classes::DiGraph& g);
// 1 - (arcs inside a strong component) / (all arcs); 1.0 without arcs. Complexity: O(n + m).
double flow_hierarchy_kernel(const qvx_classes::DiGraph& g);

}  // namespace qvx::algo
