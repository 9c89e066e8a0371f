#pragma once
// Cut structure of undirected stores: articulation points and bridges (one iterative low-link
// search), biconnectivity, local bridges, chain decomposition and biconnected components. Kernels
// read rows by dense index (a simple store's rows in place, or a multigraph's integer rows, where
// parallel edges count once) and return dense indices or names. All O(|V| + |E|) unless said.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/components/components.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

using IndexPair = std::pair<std::uint64_t, std::uint64_t>;
using NamePair = std::pair<std::string, std::string>;

// The articulation points in the order they are first reported (finishing order), and the bridges
// as (tree parent, tree child) in detection order, with nodes discovered and row entries scanned.
struct LowLink {
  std::vector<std::uint64_t> articulation;
  std::vector<IndexPair> bridges;
  std::uint64_t discovered = 0;
  std::uint64_t scanned = 0;
};
LowLink low_link_search(const qvx_classes::Graph& g);
LowLink low_link_search(const IndexRowVectors& rows);

KernelOutput<std::vector<std::string>> tarjan_articulation_points(const qvx_classes::Graph& g);
// Bridges in the store's edge order (each edge once, the earlier node first).
KernelOutput<std::vector<NamePair>> tarjan_bridges(const qvx_classes::Graph& g);
// The same as dense index pairs.
std::vector<IndexPair> bridges_in_edge_order(const qvx_classes::Graph& g);
bool is_biconnected_kernel(const qvx_classes::Graph& g);
std::vector<std::string_view> multigraph_articulation_points(const std::vector<std::string_view>& names,
                                                             const IndexRowVectors& rows);
// The caller guarantees at least two rows.
bool multigraph_is_biconnected(const IndexRowVectors& rows);

// Edges (a, b) in edge order whose endpoints have no neighbour in common (self-loops never).
std::vector<IndexPair> local_bridges_kernel(const qvx_classes::Graph& g);

// Chains of the undirected store from `root` (a name; none: every node in node order); a root that
// is not a node gives none.
std::vector<std::vector<IndexPair>> chain_decomposition_kernel(const qvx_classes::Graph& g,
                                                              std::optional<std::string_view> root);

// Blocks in emission order (deeper first), each its edges in push order; over integer rows, or a
// simple store's rows in place (the same blocks as over their copy).
std::vector<std::vector<IndexPair>> biconnected_edge_search(const IndexRowVectors& rows);
std::vector<std::vector<IndexPair>> biconnected_edge_search(const qvx_classes::Graph& g);
// Each block's distinct nodes in first-appearance order, without the blocks' edge lists.
std::vector<std::vector<std::uint64_t>> biconnected_component_nodes(const IndexRowVectors& rows);
std::vector<std::vector<std::uint64_t>> biconnected_component_nodes(const qvx_classes::Graph& g);
// A simple store's rows as one vector per node in node order.
IndexRowVectors collect_adjacency_index_rows(const qvx_classes::Graph& g);

}  // namespace qvx::algo
