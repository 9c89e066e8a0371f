#pragma once
// Disjoint paths by unit-capacity flow over node indices: arcs paired with their reverses (arc e and
// e ^ 1), shortest augmenting paths by a bidirectional breadth-first search that grows the shorter
// frontier, and a decomposition of the flow into paths in a fixed order. The network is built once
// and serves any number of (s, t) runs: marks are stamps, so no search clears anything, and a run
// only zeroes the flows.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

using IndexArc = std::pair<std::uint64_t, std::uint64_t>;  // (tail, head)
using IndexPath = std::vector<std::uint64_t>;

enum class DisjointPathsFailure : std::uint8_t { None, NodeMissing, NoPath, SameNode };

struct IndexPaths {
  DisjointPathsFailure failure = DisjointPathsFailure::None;
  std::vector<IndexPath> paths;
};

class UnitFlowNetwork {
 public:
  // Arcs over 0..n-1 in input order. A head met k times in a tail's arcs takes the k first pairs that
  // the head's own arcs created towards the tail (their reverse arcs get capacity 1), then new pairs;
  // self-loops count for the bound but join no pair.
  UnitFlowNetwork(std::uint64_t n, std::span<const IndexArc> arcs);

  // The flow paths from s to t, or NoPath (bound 0 or no flow) / SameNode (s == t, bound positive).
  IndexPaths paths(std::uint64_t s, std::uint64_t t);
  // The number of those paths; 0 on either failure.
  std::uint64_t count(std::uint64_t s, std::uint64_t t);

 private:
  // Saturates the flow from s to t up to the bound; its value.
  std::uint64_t run(std::uint64_t s, std::uint64_t t, std::uint64_t bound);
  bool augment(std::uint64_t s, std::uint64_t t);
  std::uint64_t bound(std::uint64_t s, std::uint64_t t) const noexcept {
    return out_degree_[s] < in_degree_[t] ? out_degree_[s] : in_degree_[t];
  }

  std::uint64_t n_ = 0;
  std::vector<std::uint64_t> out_degree_;
  std::vector<std::uint64_t> in_degree_;
  // Per node, its pairs in creation order: the partner and the arc leaving the node (the arc
  // entering it from that partner is arc ^ 1).
  std::vector<std::uint64_t> offsets_;
  std::vector<std::uint64_t> partner_;
  std::vector<std::uint64_t> arc_;
  std::vector<std::uint64_t> arc_head_;
  std::vector<std::int8_t> capacity_;
  std::vector<std::int8_t> flow_;
  bool dirty_ = false;
  // search scratch
  std::vector<std::uint64_t> fwd_mark_, bwd_mark_;
  std::vector<std::uint64_t> pred_arc_, succ_arc_;  // arc into / out of a node on its tree
  std::vector<std::uint64_t> fwd_, bwd_, next_;
  std::vector<std::uint64_t> path_;
  std::uint64_t stamp_ = 0;
};

// The arcs the edge-disjoint paths run on: each edge of an undirected store both ways (a self-loop
// once), each arc of a directed one; a multigraph's every keyed edge. Dense indices.
std::vector<IndexArc> edge_arcs(const qvx_classes::Graph& g);
std::vector<IndexArc> edge_arcs(const qvx_classes::DiGraph& g);
std::vector<IndexArc> edge_arcs(const qvx_classes::MultiGraph& g);
std::vector<IndexArc> edge_arcs(const qvx_classes::MultiDiGraph& g);

// The split network of node-disjoint paths: node x is in-copy 2x and out-copy 2x + 1, the arcs
// 2x -> 2x + 1 first, then each edge u -> v as 2u + 1 -> 2v (undirected: also 2v + 1 -> 2u).
std::vector<IndexArc> split_arcs(std::uint64_t n, std::span<const IndexArc> edge_arcs_once, bool undirected);

using KeyPath = std::vector<std::string>;
struct KeyPaths {
  DisjointPathsFailure failure = DisjointPathsFailure::None;
  std::vector<KeyPath> paths;
};

// Complexity: O(cutoff * (|V| + |E|)) besides the O(|V| + |E|) network.
KeyPaths edge_disjoint_paths_kernel(const qvx_classes::Graph& g, std::string_view s, std::string_view t);
KeyPaths edge_disjoint_paths_directed(const qvx_classes::DiGraph& g, std::string_view s, std::string_view t);
KeyPaths edge_disjoint_paths_kernel(const qvx_classes::MultiGraph& g, std::string_view s, std::string_view t);
KeyPaths edge_disjoint_paths_directed(const qvx_classes::MultiDiGraph& g, std::string_view s, std::string_view t);
KeyPaths node_disjoint_paths_kernel(const qvx_classes::Graph& g, std::string_view s, std::string_view t);
KeyPaths node_disjoint_paths_directed(const qvx_classes::DiGraph& g, std::string_view s, std::string_view t);

}  // namespace qvx::algo
