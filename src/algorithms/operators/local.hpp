#pragma once
// Operators that rebuild one undirected store from its neighbourhood structure: the ego graph and
// the k-th power, the quotient by a partition, the identification of two nodes, the SNAP summary
// and dedensification. Each reads the store in place by dense index and fills a new store around a
// copy of its policy (records kept), nodes first and edges second. Names are canonical keys; the
// names a kernel makes up itself (supernodes, compressors) are turned into keys by `key_of`, so
// that the caller decides which object they stand for.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/graph_store.hpp"

namespace qvx::algo {

using NameKey = std::function<std::string(std::string_view)>;

// The subgraph induced by the nodes within `radius` hops of `center` (nodes in discovery order,
// edges in g's canonical order with their maps); an empty store when `center` is no node.
// Complexity: O(n + m).
qvx_classes::Graph ego_graph_kernel(const qvx_classes::Graph& g, std::string_view center, std::uint64_t radius);

// g's nodes, and an edge between every two distinct nodes at most k hops apart: grouped by the
// lower endpoint, the higher ones in breadth-first order from it. Complexity: O(n (n + m)) at
// worst, O(n) scratch reset by the entries each search touched.
qvx_classes::Graph power_kernel(const qvx_classes::Graph& g, std::uint64_t k);

// One node per block, named by the block's number in decimal; an edge between two blocks that an
// edge of g joins, in order of first appearance. A member that is no node is skipped; a node in
// several blocks belongs to the last. Complexity: O(n + m + members).
qvx_classes::Graph quotient_graph_kernel(const qvx_classes::Graph& g, const std::vector<std::vector<std::string>>& blocks);

// v merged into u: g's nodes but v (maps copied); each edge mapped onto the merged nodes, the first
// of a repeated pair keeping its map. The u-v edge, which would become a loop, is dropped; g's own
// self-loops are kept (u's and v's become one at u). u equal to v gives a copy of g with its ledger.
// Complexity: O(n + m).
qvx_classes::Graph identified_nodes_kernel(const qvx_classes::Graph& g, std::string_view u, std::string_view v);

// Nodes grouped by the texts of `attrs`, the groups split until every member sees the same
// neighbouring groups; one supernode "Supernode-<number>" per group (key_of of that name), in order
// of the groups' first members, and one edge per joined pair of groups. Complexity: O(steps (n + m
// log d)), each node's refinement key hashed once per step.
qvx_classes::Graph snap_aggregation_kernel(const qvx_classes::Graph& g, const std::vector<std::string>& attrs,
                                           const NameKey& key_of);

struct Dedensified {
  qvx_classes::Graph store;
  std::vector<std::string> compressors;  // "_compressor_<n>" as named, before key_of
};

// g's structure without attributes; then for every node h of degree >= threshold (node order) and
// every group of at least three of its lower-degree neighbours sharing the same set of h's
// high-degree neighbours (h's row order, groups in order of their first member), the group's
// edges to h go to a new compressor node joined to h. Complexity: O(n + m + sum over h of the
// degrees of its low-degree neighbours).
Dedensified dedensify_kernel(const qvx_classes::Graph& g, std::uint64_t threshold, const NameKey& key_of);

}  // namespace qvx::algo
