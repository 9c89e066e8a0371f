#pragma once
// Kernels of the structural measures: predicates, neighbourhood and self-loop queries, reciprocity,
// degree summaries and degree-sequence tests. Each reads a simple store (a graph's own or a
// projection) by dense index and returns dense indices, counts or flags; sorted results are in node
// key order (byte-wise, a proper prefix first), got by sorting dense indices once.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/common/node_key_order.hpp"
#include "algorithms/common/pair_count.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::algo {

using DenseIndexPair = std::pair<std::uint64_t, std::uint64_t>;

// ---- node key order: sort_by_node_key and dense_indices_by_node_key (algorithms/common) ----

// ---- predicates ----

// Complexity: O(n + m).
bool is_path_kernel(const qvx_classes::Graph& g);
// Fewer than two nodes: no edge at all. Else n(n - 1)/2 arcs, none a self-loop, none answered by
// its reverse (which, with the count, leaves exactly one arc per pair). Complexity: O(n + m).
bool is_tournament_kernel(const qvx_classes::DiGraph& g);
// Every degree (a self-loop counting twice) equal to the first node's; true without nodes.
// Complexity: O(n), stopping at the first difference.
bool is_regular_undirected(const qvx_classes::Graph& g);
// Every in-degree and out-degree equal to the first node's. Complexity: O(n).
bool is_regular_directed(const qvx_classes::DiGraph& g);
// Every degree equal to k; true without nodes. Complexity: O(n).
bool is_k_regular_kernel(const qvx_classes::Graph& g, std::uint64_t k);
// Whether every stored edge map holds `key`; false without edges. Complexity: O(m) lookups.
bool is_weighted_kernel(const qvx_classes::Graph& g, std::string_view key);

// ---- bipartite sets ----

struct BipartiteSets {
  bool bipartite = true;
  std::vector<std::uint64_t> first;   // colour 0, in node key order; empty when not bipartite
  std::vector<std::uint64_t> second;  // colour 1, likewise
};
// Breadth-first two-colouring, every component started at its node of least key (colour 0).
// Counters: nodes enqueued, row entries examined, largest queue length. Complexity: O(n log n + m).
KernelOutput<BipartiteSets> bipartite_sets_kernel(const qvx_classes::Graph& g);

// ---- neighbourhood and self-loop queries ----

// Every node except `key`'s and its row's, in node key order; every node for an absent key.
// Complexity: O(n log n).
std::vector<std::uint64_t> non_neighbors_kernel(const qvx_classes::Graph& g, std::string_view key);
// The number of pairs non_edges_kernel lists: n(n - 1)/2 less the edges between distinct nodes.
// Complexity: O(n).
std::uint64_t non_edge_count(const qvx_classes::Graph& g);
// (u, v) for u in node order and v after u, v not in u's row; one byte mark per node, set and cleared
// per u. Complexity: O(n^2 + m).
std::vector<DenseIndexPair> non_edges_kernel(const qvx_classes::Graph& g);
// The ordered pairs (u, v), u != v, without the arc u -> v, u-major in node order. Complexity: O(n^2 + m).
std::uint64_t non_arc_count(const qvx_classes::DiGraph& g);
std::vector<DenseIndexPair> non_edges_directed_kernel(const qvx_classes::DiGraph& g);
// The entries of both rows, in node key order; an absent key has an empty row. Complexity:
// O(|row u| + |row v| + k log k).
std::vector<std::uint64_t> common_neighbors_kernel(const qvx_classes::Graph& g, std::string_view u, std::string_view v);
// Successors and predecessors, each once, in node key order; empty for an absent key.
// Complexity: O(n + deg log deg).
std::vector<std::uint64_t> all_neighbors_directed_kernel(const qvx_classes::DiGraph& g, std::string_view key);
// The nodes carrying a self-loop, in node order. Complexity: O(n + m).
std::vector<std::uint64_t> nodes_with_selfloops_kernel(const qvx_classes::Graph& g);
// The same for a directed store. Complexity: O(n + m).
std::vector<std::uint64_t> nodes_with_selfloops_directed(const qvx_classes::DiGraph& g);
// Counts of nodes by degree (a self-loop counting twice), length largest degree + 1. Complexity: O(n + m).
std::vector<std::uint64_t> degree_histogram_kernel(const qvx_classes::Graph& g);

// ---- isolates ----

// Nodes without any incident edge, in node order (a self-loop is an edge). Complexity: O(n).
std::vector<std::uint64_t> isolate_indices(const qvx_classes::Graph& g);
std::vector<std::uint64_t> isolate_indices(const qvx_classes::DiGraph& g);
// Their number, without a list. Complexity: O(n).
std::uint64_t count_isolates(const qvx_classes::Graph& g);
std::uint64_t count_isolates(const qvx_classes::DiGraph& g);
std::uint64_t count_isolates(const qvx_classes::MultiGraph& g);
std::uint64_t count_isolates(const qvx_classes::MultiDiGraph& g);

// ---- reciprocity and degree measures ----

// Share of arcs whose reverse exists (a self-loop is its own reverse); 0.0 without arcs. With
// `count` (the arcs each ordered pair of a multigraph's simple form stands for) every parallel arc
// is one arc of both counts. Complexity: O(n + m).
double overall_reciprocity_kernel(const qvx_classes::DiGraph& g, const PairCount* count = nullptr);
// Per requested key: the share of the node's arcs, in and out, whose reverse exists: 2 * |S ∩ P| /
// (|S| + |P|) when each pair is one arc, parallel arcs apart with `count`; 0.0 for an absent or
// unconnected node; one stamp array for all. Complexity: O(n + the requested nodes' degrees).
std::vector<double> reciprocity_kernel(const qvx_classes::DiGraph& g, const std::vector<std::string>& keys,
                                       const PairCount* count = nullptr);
// (k, 2 e_k / (d_k (d_k - 1))) for k = 0, 1, ... while d_k >= 2 and k <= the largest degree.
// Complexity: O(n + m log m).
std::vector<std::pair<std::uint64_t, double>> rich_club_coefficient_kernel(const qvx_classes::Graph& g);
// Sum over edges (self-loops included, each once) of the endpoint degrees' product, exact in 128
// bits, converted once. Complexity: O(n + m).
double s_metric_kernel(const qvx_classes::Graph& g);

// ---- degree sequences ----

// Erdős–Gallai. Complexity: O(n log n).
bool is_graphical_kernel(const std::vector<std::uint64_t>& degrees);
// Fulkerson–Chen–Anstee over (first, second) pairs. Complexity: O(n^2) at worst.
bool is_digraphical_kernel(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs);
// Even sum and no degree above the sum of the others, summed in 128 bits. Complexity: O(n).
bool is_multigraphical_kernel(const std::vector<std::uint64_t>& degrees);
// Even sum. Complexity: O(n).
bool is_pseudographical_kernel(const std::vector<std::uint64_t>& degrees);

}  // namespace qvx::algo
