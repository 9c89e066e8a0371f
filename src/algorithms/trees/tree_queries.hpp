#pragma once
// Queries on trees by dense index: the Prüfer coding of trees labelled 0..n-1, lowest common
// ancestors in directed graphs (ancestor sets, and Tarjan's offline method from a root), and
// broadcast times. All of them only read the store and run without the interpreter lock.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

// ---- Prüfer coding ----

// `error` set: the text the caller raises; `value` is then empty.
template <class T>
struct CodingResult {
  T value;
  std::optional<std::string> error;
};

// The n - 2 labels of a tree whose node names are the decimal texts of 0..n-1 (in any node order).
// Smallest leaf first, with a forward-only leaf pointer. Complexity: O(n).
CodingResult<std::vector<std::uint64_t>> to_prufer_sequence_kernel(const qvx_classes::Graph& g);
// The same for a store already known to be a tree of at least two nodes (only the labels are checked).
CodingResult<std::vector<std::uint64_t>> prufer_sequence_of_tree(const qvx_classes::Graph& g);
// The L + 1 edges (smaller, larger) of the tree on 0..L+1 that the sequence codes. Complexity: O(L).
CodingResult<std::vector<std::pair<std::uint64_t, std::uint64_t>>> from_prufer_sequence_kernel(
    const std::vector<std::uint64_t>& sequence);

// ---- lowest common ancestors ----

// (first node, second node, lowest common ancestor) by dense index.
using LcaEntry = std::array<std::uint64_t, 3>;
using KeyPair = std::pair<std::string, std::string>;

// Per requested pair, in order: the lowest common ancestor by explicit ancestor sets (memoised per
// node). Among several lowest ones the one with the largest ancestor set, the first in node order on
// equal sizes. Pairs naming a missing node or without a common ancestor are left out.
std::vector<LcaEntry> all_pairs_lca_kernel(const qvx_classes::DiGraph& g, const std::vector<KeyPair>& pairs);
// Tarjan's offline method over the nodes reachable from `root` (iterative search and find, so a deep
// tree does not exhaust the stack). `pairs` absent: every pair of reachable nodes. Empty when the
// root names no node. Complexity: near-linear in n + m plus the entries.
std::vector<LcaEntry> tree_all_pairs_lca_kernel(const qvx_classes::DiGraph& g, std::string_view root,
                                                const std::vector<KeyPair>* pairs);

// ---- broadcasting ----

struct BroadcastCenter {
  std::uint64_t time = 0;
  std::vector<std::uint64_t> centers;  // dense indices, by the nodes' name bytes
};
// Leaf elimination; none for an empty store or one that is not a tree. Frontier ties are broken by
// the nodes' name bytes.
std::optional<BroadcastCenter> tree_broadcast_center_kernel(const qvx_classes::Graph& g);
// The center's time plus the largest distance to the center (node absent) or the node's own
// distance; none when the node is missing or the store is no tree.
std::optional<std::uint64_t> tree_broadcast_time_kernel(const qvx_classes::Graph& g,
                                                       std::optional<std::string_view> node);

}  // namespace qvx::algo
