#pragma once
// Kernels of the planarity family. Every kernel reads a simple undirected store by dense index
// (a graph's own or its undirected simple projection), ignores self-loops unless it says so, and
// answers with plain values by dense index.

#include <cstdint>
#include <optional>
#include <vector>

#include "algorithms/planarity/lr_planarity.hpp"
#include "classes/dense_edge.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

// Distinct pairs of two different nodes: the edge count less the self-loops. One pass over the rows,
// nothing allocated. Complexity: O(n + m).
std::uint64_t simple_pair_count(const qvx_classes::Graph& g);

// Euler's bound only, a necessary test: true when n < 5, else exactly when the distinct non-loop
// pairs are at most 3n - 6. Complexity: O(n).
bool is_planar_kernel(const qvx_classes::Graph& g);

// Fills `state` with the store's simple adjacency (pairs in the canonical edge order) and resets it.
// Complexity: O(n + m).
void load_simple_adjacency(const qvx_classes::Graph& g, LrPlanarityState& state,
                           std::vector<qvx_classes::DensePair>& pairs);

// The exact test: n < 5 true, the Euler bound next, then the left-right test. The form with a
// state reuses its buffers. Complexity: O(n + m).
bool is_planar_lr_kernel(const qvx_classes::Graph& g);
bool is_planar_lr_kernel(const qvx_classes::Graph& g, LrPlanarityState& state,
                         std::vector<qvx_classes::DensePair>& pairs);

// One clockwise neighbour list per node in dense order: node v's neighbours are
// neighbors[start[v] .. start[v + 1]).
struct PlanarEmbeddingData {
  std::vector<std::uint64_t> start;
  std::vector<std::uint64_t> neighbors;
};

// Sign resolution of a planar state's sides and the signed nesting depths (embedding phase 1).
// Complexity: O(m).
void resolve_lr_signs(LrPlanarityState& state);

// None when the graph is not planar. Complexity: O(n + m).
std::optional<PlanarEmbeddingData> planar_embedding_data_kernel(const qvx_classes::Graph& g);

// None when planar; otherwise an edge-minimal non-planar subgraph (a subdivision of K5 or K3,3)
// found by deleting the edges of a working copy one by one (nodes in node order, each row in its
// order at that moment) and keeping those whose deletion would leave it planar. Nodes in the order
// of first use, no attributes, the store's mode. Complexity: O(t (n + m)) for t left-right tests:
// about one per branch path of the result plus a logarithm per run of removals between kept
// edges.
std::optional<qvx_classes::Graph> kuratowski_subgraph_kernel(const qvx_classes::Graph& g);
// The same result by the deletion itself, one left-right test per tried edge; the reference the
// tests compare against. Complexity: O(m (n + m)).
std::optional<qvx_classes::Graph> kuratowski_subgraph_retest_kernel(const qvx_classes::Graph& g);

}  // namespace qvx::algo
